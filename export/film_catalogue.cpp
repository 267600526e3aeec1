#include "export/film_catalogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "export/scheduler.h"
#include "export/windows1252.h"
#include "export/writer_support.h"
#include "shell/applikation.h"

namespace {

using T = ListedTable;

// The separators of the catalogue's lists (see kFilmCatalogueSql).
constexpr std::string_view kItems = " \u2016 ";   // between the items of a list
constexpr std::string_view kParts = " \u2192 ";   // between the parts of an item
constexpr std::string_view kValues = " \u205d ";  // between several values of one part

const DatabaseView& catalogueView() {
    return kDatabaseViews[0];
}
static_assert(std::string_view(kDatabaseViews[0].name) == "film_catalogue");

// The place of a column in the values a table's scan hands on.
std::size_t valueOf(ListedTable table, std::string_view column) {
    for (const Column& c : tableColumns(table)) {
        if (c.name == column) {
            return c.value;
        }
    }
    throw std::logic_error(std::string(listEntry(table)) + " has no column " + std::string(column));
}

// About how many records table's file holds (free slots too): what to
// reserve for them.
std::size_t recordsExpected(Tabelle& table) {
    struct stat st {};
    const std::int32_t size = table.recordSize();
    const std::string path = getApp()->getDataDir() + table.strName + ".dat";
    if (size <= 0 || ::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return static_cast<std::size_t>(st.st_size) / static_cast<std::size_t>(size);
}

// A link field's value (32 bits, or Pos and a title's kind: fewer).
std::int32_t field(std::span<const FormatArg> values, std::size_t at) {
    return static_cast<std::int32_t>(values[at].integer);
}

// Hands each record's values to a function.
template <class Each>
TableScan scanTable(ListedTable listed, Tabelle& table, Each each) {
    class Visitor : public RowVisitor {
      public:
        explicit Visitor(Each& each) : each_(each) {}
        void row(std::span<const FormatArg> values) override { each_(values); }

      private:
        Each& each_;
    } visitor(each);
    return tableRow(listed).scan(table, visitor);
}

using Link = FilmCatalogue::Link;

// The links of one owner after another, out of links sorted by owner. Each
// lookup goes on from where the last ended, galloping forward (the owners
// come mostly in rising order: tbFilm's file order), and searches the whole
// anew for an owner below the last.
class LinkCursor {
  public:
    explicit LinkCursor(const std::vector<Link>& links)
        : begin_(links.data()), end_(links.data() + links.size()), at_(begin_) {}

    std::span<const Link> of(std::int64_t owner) {
        const auto below = [](const Link& link, std::int64_t value) { return link.owner < value; };
        const Link* from = at_;
        if (from != begin_ && (from - 1)->owner >= owner) {
            from = std::lower_bound(begin_, end_, owner, below);
        } else {
            std::size_t step = 1;
            const Link* last = from;
            while (from != end_ && from->owner < owner) {
                last = from;
                from = static_cast<std::size_t>(end_ - from) > step ? from + step : end_;
                step *= 2;
            }
            from = std::lower_bound(last, from, owner, below);
        }
        const Link* to = from;
        while (to != end_ && to->owner == owner) {
            ++to;
        }
        at_ = to;
        return {from, to};
    }

  private:
    const Link* begin_;
    const Link* end_;
    const Link* at_;
};

// The first record of id, or null.
const FilmCatalogue::Named* named(const FilmCatalogue::Names& names, std::int64_t id) {
    if (!names.byId.empty()) {
        if (id < 0 || static_cast<std::uint64_t>(id) >= names.byId.size()) {
            return nullptr;
        }
        const std::uint32_t slot = names.byId[static_cast<std::size_t>(id)];
        return slot == 0 ? nullptr : &names.named[slot - 1];
    }
    const auto at = std::lower_bound(
        names.named.begin(), names.named.end(), id,
        [](const FilmCatalogue::Named& n, std::int64_t value) { return n.id < value; });
    return at != names.named.end() && at->id == id ? &*at : nullptr;
}

// A list being made: its items, each after the separator.
class List {
  public:
    explicit List(std::string& text) : text_(text) { text_.clear(); }
    // Starts an item; its parts follow with append.
    std::string& item() {
        if (items_++ > 0) {
            text_ += kItems;
        }
        return text_;
    }
    CatalogueCell cell() const {
        CatalogueCell cell;
        if (items_ > 0) {
            cell.kind = CatalogueCell::Kind::text;
            cell.text = text_;
        }
        return cell;
    }

  private:
    std::string& text_;
    std::size_t items_ = 0;
};

CatalogueCell integerCell(std::int64_t value) {
    CatalogueCell cell;
    cell.kind = CatalogueCell::Kind::integer;
    cell.integer = value;
    return cell;
}

void appendNumber(std::string& text, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
}

}  // namespace

std::span<const ListedTable> FilmCatalogue::tables() {
    return std::span(catalogueView().tables).first(catalogueView().tableCount);
}

FilmCatalogue::FilmCatalogue(const std::function<Tabelle&(ListedTable)>& tableOf, unsigned jobs) {
    const std::size_t count = tables().size();
    inputs_.resize(count);
    // The largest table files first, so that no thread is left with a large
    // one at the end.
    std::vector<std::pair<std::size_t, std::size_t>> sizes;  // (records, index)
    for (std::size_t i = 0; i < count; ++i) {
        sizes.emplace_back(recordsExpected(tableOf(tables()[i])), i);
    }
    std::sort(sizes.rbegin(), sizes.rend());
    std::vector<std::size_t> order;
    for (const auto& [records, i] : sizes) {
        order.push_back(i);
    }
    runInOrder(
        order, scansTraced() ? 1 : std::max(1u, jobs), [&](std::size_t i) { read(i, tableOf); },
        [](std::size_t) {});
    // Links by owner, group, Pos and file order; names by ID, the first
    // record of each kept.
    for (std::vector<Link>* links :
         {&titles_, &genres_, &people_, &languages_, &pictures_, &dvdFilms_, &dvdBoxes_}) {
        const auto before = [](const Link& a, const Link& b) {
            return std::tie(a.owner, a.group, a.pos, a.order) <
                   std::tie(b.owner, b.group, b.pos, b.order);
        };
        if (!std::is_sorted(links->begin(), links->end(), before)) {
            std::sort(links->begin(), links->end(), before);
        }
    }
    for (Names* names : {&genreNames_, &functionNames_, &languageNames_, &soundNames_,
                         &pictureNames_, &personNames_, &eans_, &dvds_}) {
        std::vector<Named>& named = names->named;
        // Mostly in order already: the IDs are the records' slots.
        const auto byId = [](const Named& a, const Named& b) { return a.id < b.id; };
        if (!std::is_sorted(named.begin(), named.end(), byId)) {
            std::stable_sort(named.begin(), named.end(), byId);
        }
        named.erase(std::unique(named.begin(), named.end(),
                                [](const Named& a, const Named& b) { return a.id == b.id; }),
                    named.end());
        // IDs from 0 to about the number of records: found by their slot.
        if (!named.empty() && named.front().id >= 0 &&
            named.back().id < static_cast<std::int64_t>(4 * named.size() + 1024) &&
            named.size() < std::numeric_limits<std::uint32_t>::max()) {
            names->byId.assign(static_cast<std::size_t>(named.back().id) + 1, 0);
            for (std::size_t i = 0; i < named.size(); ++i) {
                names->byId[static_cast<std::size_t>(named[i].id)] =
                    static_cast<std::uint32_t>(i + 1);
            }
        }
    }
}

void FilmCatalogue::read(std::size_t index, const std::function<Tabelle&(ListedTable)>& tableOf) {
    const ListedTable listed = tables()[index];
    Tabelle& table = tableOf(listed);
    const std::size_t expected = recordsExpected(table);
    // Reads the table, each record through add (given its values and its
    // place in the file).
    const auto scan = [&](auto& kept, auto add) {
        kept.reserve(expected);
        std::uint32_t order = 0;
        inputs_[index] = {listed, scanTable(listed, table, [&](std::span<const FormatArg> values) {
                              add(values, order++);
                          })};
    };
    // Room for the texts of names: most are far shorter than their field,
    // and what is reserved but not written takes no memory.
    const auto reserveTexts = [&](Names& names) { names.texts.reserve(expected * 32); };
    // Appends texts to names' texts as one; returns the record kept.
    const auto keep = [](Names& names, std::int64_t id, auto... texts) -> Named& {
        Named& n = names.named.emplace_back(Named{id, names.texts.size(), 0, 0, 0});
        (appendUtf8(names.texts, texts), ...);
        n.length = names.texts.size() - n.offset;
        return n;
    };
    // A table of names: each ID's text, the first record's.
    const auto readNames = [&](std::string_view column, Names& names) {
        const std::size_t id = valueOf(listed, "ID");
        const std::size_t at = valueOf(listed, column);
        reserveTexts(names);
        scan(names.named, [&](std::span<const FormatArg> v, std::uint32_t) {
            keep(names, v[id].integer, v[at].text);
        });
    };
    // A link table: owner, group (none: 0), a and b (none: 0) by column.
    const auto readLinks = [&](std::string_view owner, std::string_view group, std::string_view a,
                               std::string_view b, std::vector<Link>& links) {
        const std::size_t o = valueOf(listed, owner);
        const std::size_t p = valueOf(listed, "Pos");
        const std::size_t x = valueOf(listed, a);
        const std::ptrdiff_t g =
            group.empty() ? -1 : static_cast<std::ptrdiff_t>(valueOf(listed, group));
        const std::ptrdiff_t y = b.empty() ? -1 : static_cast<std::ptrdiff_t>(valueOf(listed, b));
        scan(links, [&](std::span<const FormatArg> v, std::uint32_t order) {
            links.push_back(Link{field(v, o), g < 0 ? 0 : field(v, static_cast<std::size_t>(g)),
                                 field(v, p), field(v, x),
                                 y < 0 ? 0 : field(v, static_cast<std::size_t>(y)), order});
        });
    };

    switch (listed) {
        case T::tbFilm: {
            const std::size_t id = valueOf(listed, "ID");
            const std::size_t year = valueOf(listed, "Jahr");
            const std::size_t rating = valueOf(listed, "FSK");
            const std::size_t length = valueOf(listed, "Len");
            scan(films_, [&](std::span<const FormatArg> v, std::uint32_t) {
                films_.push_back(
                    Film{v[id].integer, v[year].integer, v[rating].integer, v[length].integer});
            });
            break;
        }
        case T::tbTitel: {
            const std::size_t owner = valueOf(listed, "Obj_Id");
            const std::size_t kind = valueOf(listed, "Typ");
            const std::size_t pos = valueOf(listed, "Pos");
            const std::size_t title = valueOf(listed, "Titel");
            titleTexts_.named.reserve(expected);
            reserveTexts(titleTexts_);
            scan(titles_, [&](std::span<const FormatArg> v, std::uint32_t order) {
                keep(titleTexts_, 0, v[title].text);
                titles_.push_back(
                    Link{field(v, owner), field(v, kind), field(v, pos), 0, 0, order});
            });
            break;
        }
        case T::tbFilm_Genre:
            readLinks("FilmId", {}, "ObjID", {}, genres_);
            break;
        case T::tbGenre:
            readNames("Beschreibung", genreNames_);
            break;
        case T::tbFilm_Person:
            readLinks("FilmId", "Fkt_Id", "Obj1ID", {}, people_);
            break;
        case T::tbPerson: {
            // "Name, Vorname", or the name alone without a first name.
            const std::size_t id = valueOf(listed, "ID");
            const std::size_t name = valueOf(listed, "Name");
            const std::size_t first = valueOf(listed, "Vorname");
            reserveTexts(personNames_);
            scan(personNames_.named, [&](std::span<const FormatArg> v, std::uint32_t) {
                if (*v[first].text == '\0') {
                    keep(personNames_, v[id].integer, v[name].text);
                } else {
                    keep(personNames_, v[id].integer, v[name].text, ", ", v[first].text);
                }
            });
            break;
        }
        case T::tbFunktion:
            readNames("Text", functionNames_);
            break;
        case T::tbFilm_Sprachen:
            readLinks("FilmId", {}, "Spr_Id", "Ton_Id", languages_);
            break;
        case T::tbSprachen:
            readNames("Beschreibung", languageNames_);
            break;
        case T::tbTonformate:
            readNames("Beschreibung", soundNames_);
            break;
        case T::tbFilm_Bildformat:
            readLinks("FilmId", {}, "ObjID", {}, pictures_);
            break;
        case T::tbBildformate:
            readNames("Beschreibung", pictureNames_);
            break;
        case T::tbDVD_Film:
            readLinks("Obj_Id", {}, "DVD_Id", {}, dvdFilms_);
            break;
        case T::tbDVD: {
            const std::size_t id = valueOf(listed, "ID");
            const std::size_t label = valueOf(listed, "LABEL");
            const std::size_t year = valueOf(listed, "Jahr");
            const std::size_t region = valueOf(listed, "RC");
            reserveTexts(dvds_);
            scan(dvds_.named, [&](std::span<const FormatArg> v, std::uint32_t) {
                Named& n = keep(dvds_, v[id].integer, v[label].text);
                n.year = v[year].integer;
                n.region = v[region].integer;
            });
            break;
        }
        case T::tbDVD_Box:
            readLinks("DVD_Id", {}, "Box_Id", {}, dvdBoxes_);
            break;
        case T::tbBox:
            readNames("EAN", eans_);
            break;
        default:
            throw std::logic_error(std::string("the catalogue does not read ") + listEntry(listed));
    }
}

void FilmCatalogue::visitRows(const std::function<bool(CatalogueRow)>& visit) const {
    const auto textOf = [](const Names& names, const Named& n) {
        return std::string_view(names.texts).substr(n.offset, n.length);
    };
    const auto titleOf = [&](const Link& title) {
        return textOf(titleTexts_, titleTexts_.named[title.order]);
    };
    LinkCursor titles(titles_), genres(genres_), people(people_), languages(languages_),
        pictures(pictures_), dvdFilms(dvdFilms_), dvdBoxes(dvdBoxes_);
    // One text per list column, made anew for each row.
    std::array<std::string, kCatalogueColumnCount> texts;
    std::array<CatalogueCell, kCatalogueColumnCount> cells;
    const auto listOf = [&](std::size_t column, std::span<const Link> links, const Names& names) {
        List list(texts[column]);
        for (const Link& link : links) {
            if (const Named* n = named(names, link.a)) {
                list.item() += textOf(names, *n);
            }
        }
        return list.cell();
    };
    for (const Film& film : films_) {
        cells[0] = integerCell(film.id);

        const std::span<const Link> own = titles.of(film.id);
        cells[1] = {};
        if (!own.empty()) {
            cells[1].kind = CatalogueCell::Kind::text;
            cells[1].text = titleOf(own[0]);
        }
        List others(texts[2]);
        for (const Link& title : own.subspan(own.empty() ? 0 : 1)) {
            others.item() += titleOf(title);
        }
        cells[2] = others.cell();

        cells[3] = integerCell(film.year);
        cells[4] = integerCell(film.rating);
        cells[5] = integerCell(film.length);
        cells[6] = listOf(6, genres.of(film.id), genreNames_);

        // One item per function that names a person, by the function's ID.
        List functions(texts[7]);
        const std::span<const Link> persons = people.of(film.id);
        for (std::size_t i = 0; i < persons.size();) {
            const std::int64_t function = persons[i].group;
            bool first = true;
            std::string* item = nullptr;
            for (; i < persons.size() && persons[i].group == function; ++i) {
                const Named* person = named(personNames_, persons[i].a);
                if (person == nullptr) {
                    continue;
                }
                if (first) {
                    item = &functions.item();
                    if (const Named* f = named(functionNames_, function)) {
                        *item += textOf(functionNames_, *f);
                    }
                    *item += kParts;
                } else {
                    *item += kValues;
                }
                *item += textOf(personNames_, *person);
                first = false;
            }
        }
        cells[7] = functions.cell();

        // Language → sound format: a language that is gone leaves its item out.
        List spoken(texts[8]);
        for (const Link& link : languages.of(film.id)) {
            if (const Named* language = named(languageNames_, link.a)) {
                std::string& item = spoken.item();
                item += textOf(languageNames_, *language);
                item += kParts;
                if (const Named* sound = named(soundNames_, link.b)) {
                    item += textOf(soundNames_, *sound);
                }
            }
        }
        cells[8] = spoken.cell();

        cells[9] = listOf(9, pictures.of(film.id), pictureNames_);

        // LABEL → Jahr → RC → the EANs of the boxes holding the DVD.
        List dvds(texts[10]);
        for (const Link& link : dvdFilms.of(film.id)) {
            const Named* dvd = named(dvds_, link.a);
            if (dvd == nullptr) {
                continue;
            }
            std::string& item = dvds.item();
            item += textOf(dvds_, *dvd);
            item += kParts;
            appendNumber(item, dvd->year);
            item += kParts;
            appendNumber(item, dvd->region);
            item += kParts;
            bool first = true;
            for (const Link& box : dvdBoxes.of(dvd->id)) {
                if (const Named* ean = named(eans_, box.a)) {
                    if (!first) {
                        item += kValues;
                    }
                    item += textOf(eans_, *ean);
                    first = false;
                }
            }
        }
        cells[10] = dvds.cell();

        if (!visit(CatalogueRow(cells))) {
            return;
        }
    }
}

namespace {

// Writes the catalogue's rows to out in chunks: head, then each row by
// writeRow (which appends to the chunk), then tail (given whether there
// were rows).
template <class WriteRow, class Tail>
bool writeRows(const FilmCatalogue& catalogue, Output& out, std::string head, WriteRow writeRow,
               Tail tail) {
    std::string chunk = std::move(head);
    chunk.reserve(writer::kChunkSize * 2);
    bool ok = true;
    bool any = false;
    catalogue.visitRows([&](CatalogueRow row) {
        writeRow(chunk, row, any);
        any = true;
        if (chunk.size() >= writer::kChunkSize) {
            ok = out.write(chunk);
            chunk.clear();
        }
        return ok;
    });
    if (!ok) {
        return false;
    }
    chunk += tail(any);
    return out.write(chunk);
}

// Room at the chunk's end for at most bytes; write returns where it ended.
template <class Write>
void append(std::string& chunk, std::size_t bytes, Write write) {
    const std::size_t at = chunk.size();
    chunk.resize(at + bytes);
    char* end = write(chunk.data() + at);
    chunk.resize(static_cast<std::size_t>(end - chunk.data()));
}

char* writeInteger(char* p, std::int64_t value) {
    return std::to_chars(p, p + 24, value).ptr;
}

}  // namespace

bool writeCatalogueCsv(const FilmCatalogue& catalogue, Output& out) {
    // A UTF-8 text goes through the CSV quoting as stored bytes: the bytes
    // that make a field quoted are ASCII, which no other character of UTF-8
    // holds.
    const auto field = [](std::string& chunk, std::string_view text) {
        append(chunk, 2 * text.size() + 2,
               [&](char* p) { return writer::writeCsvField(p, text, false); });
    };
    std::string head;
    for (const ViewColumn& column : kFilmCatalogueColumns) {
        if (!head.empty()) {
            head += ',';
        }
        field(head, column.column);
    }
    head += "\r\n";
    return writeRows(
        catalogue, out, std::move(head),
        [&](std::string& chunk, CatalogueRow row, bool) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i > 0) {
                    chunk += ',';
                }
                if (row[i].kind == CatalogueCell::Kind::text) {
                    field(chunk, row[i].text);
                } else if (row[i].kind == CatalogueCell::Kind::integer) {
                    append(chunk, 24, [&](char* p) { return writeInteger(p, row[i].integer); });
                }
            }
            chunk += "\r\n";
        },
        [](bool) { return std::string(); });
}

bool writeCatalogueJson(const FilmCatalogue& catalogue, Output& out) {
    // The keys with what comes before each: {"film_id": for the first,
    // ,"title": for the next.
    std::array<std::string, kCatalogueColumnCount> keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = std::string(i == 0 ? "{\"" : ",\"") + kFilmCatalogueColumns[i].column + "\":";
    }
    return writeRows(
        catalogue, out, "[",
        [&](std::string& chunk, CatalogueRow row, bool any) {
            chunk += any ? ",\n" : "\n";
            for (std::size_t i = 0; i < row.size(); ++i) {
                chunk += keys[i];
                switch (row[i].kind) {
                    case CatalogueCell::Kind::null:
                        chunk += "null";
                        break;
                    case CatalogueCell::Kind::integer:
                        append(chunk, 24, [&](char* p) { return writeInteger(p, row[i].integer); });
                        break;
                    case CatalogueCell::Kind::text:
                        chunk += '"';
                        append(chunk, 6 * row[i].text.size(), [&](char* p) {
                            return writer::writeJsonString(p, row[i].text, true);
                        });
                        chunk += '"';
                        break;
                }
            }
            chunk += '}';
        },
        [](bool any) { return std::string(any ? "\n]\n" : "]\n"); });
}
