/*
 * Turns a requested record count and a seed into table files under Daten/. makePlan first fixes
 * the number of live records per table and, through SlotPlan, the ID of each; SampleWriter then
 * generates the fields and writes the files. References are computed from the plan, not from
 * records already written, so a record can point to one that comes later or lies in another table.
 * Every table draws from its own random stream, and Spread splits the planned count of a child
 * table over its parents so that the counts come out exactly. planSampleInstallation stops after
 * the planning step.
 */
#include "tools/sampledb/sample_db.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "tools/sampledb/catalogue.h"
#include "tools/sampledb/rng.h"
#include "tools/sampledb/sample_texts.h"
#include "tools/sampledb/table_file.h"

using namespace sampledb;

namespace {

// The largest ID that fits bits 0-30 of the record header.
constexpr std::uint64_t kMaxId = 0x7fffffff;
constexpr std::uint64_t kSevenDigitRecords = 1'000'000;  // samples this large get 7-digit IDs
constexpr std::uint64_t kSevenDigitId = 1'000'000;
// Caps each fixed list at records / 25 entries: a sample of 1,000 records keeps at most 40 entries
// of a list. The cap does not fall below 1.
constexpr std::uint64_t kRecordsPerReferenceEntry = 25;  // small samples shorten the lists

// How a table grows and where its removed slots lie.
struct Shape {
    Table table;
    // The rate is relative to films, not to the sample size: 2200 gives 2.2 records per film. The
    // rates add up to 21,190, so 1,000 films bring 21,190 records besides the fixed ones.
    std::uint32_t perThousandFilms;  // live records per 1000 films; 0: fixed entries
    std::uint32_t firstFree;         // SlotPlan fields
    std::uint32_t gap;
    std::uint32_t trailingFree;
};

// All tables but DatenVersion. The link tables hold most records; the largest,
// Film_Person, stays near a tenth of the whole.
constexpr Shape kShapes[] = {
    {kTable<tbAlias>, 0, 3, 6, 0},
    {kTable<tbBildformate>, 0, 4, 7, 0},
    {kTable<tbBox>, 800, 5, 67, 0},
    {kTable<tbBox_Extras>, 500, 2, 83, 0},
    {kTable<tbDVD>, 1000, 3, 59, 2},
    {kTable<tbDVD_Box>, 1000, 4, 101, 0},
    {kTable<tbDVD_Extras>, 1500, 2, 97, 0},
    {kTable<tbDVD_Film>, 1150, 6, 89, 0},
    {kTable<tbExtras>, 0, 6, 8, 0},
    {kTable<tbFilm>, 1000, 2, 61, 0},
    {kTable<tbFilm_Alias>, 300, 3, 41, 0},
    {kTable<tbFilm_Bildformat>, 1200, 2, 103, 0},
    {kTable<tbFilm_Fkt>, 1400, 3, 107, 0},
    {kTable<tbFilm_Genre>, 1800, 2, 109, 1},
    {kTable<tbFilm_Person>, 2200, 4, 113, 0},
    {kTable<tbFilm_Sprachen>, 2000, 3, 127, 0},
    {kTable<tbFilm_Untertitel>, 2000, 5, 131, 0},
    {kTable<tbFilter>, 0, 4, 5, 1},
    {kTable<tbFilterName>, 0, 0, 0, 0},
    {kTable<tbFormate>, 0, 0, 0, 0},
    {kTable<tbFunktion>, 0, 6, 9, 0},
    {kTable<tbGenre>, 0, 2, 9, 1},
    {kTable<tbPerson>, 1000, 3, 53, 0},
    {kTable<tbSprachen>, 0, 5, 11, 0},
    {kTable<tbTagStempel>, 0, 3, 5, 0},
    {kTable<tbTitel>, 2000, 2, 71, 0},
    {kTable<tbTonformate>, 0, 4, 7, 0},
    {kTable<tbVerpackung>, 0, 3, 8, 0},
    {kTable<tbVormerk>, 40, 2, 13, 0},
    {kTable<tbVormerk2>, 300, 3, 37, 0},
    {kTable<tbVormerkName>, 0, 2, 5, 0},
};
// Counts how often each table is named. DatenVersion starts at 1, so giving it a shape fails the
// check just as a missing or a doubled table does. Without a shape, a table would get no live
// count from makePlan.
static_assert(
    [] {
        std::array<int, kTableCount> shapes{};
        ++shapes[static_cast<std::size_t>(kTable<tbDatenVersion>)];
        for (const Shape& s : kShapes) {
            ++shapes[static_cast<std::size_t>(s.table)];
        }
        return std::ranges::all_of(shapes, [](int n) { return n == 1; });
    }(),
    "one shape for every table but DatenVersion");

// The full length of a table's fixed list, before makePlan caps it. Two tables have entry types of
// their own; the others share the plain description lists.
std::size_t fixedEntries(Table t) {
    switch (t) {
        case kTable<tbTagStempel>:
            return tagStempelEntries().size();
        case kTable<tbFilter>:
            return filterEntries().size();
        default:
            return descriptionEntries(t).size();
    }
}

// One SlotPlan per table, indexed by the table's place in NamedTables. It answers both how many
// live records a table has and which ID the k-th of them gets.
struct Plan {
    std::array<SlotPlan, kTableCount> tables;

    const SlotPlan& operator[](Table t) const { return tables[static_cast<std::size_t>(t)]; }
    SlotPlan& operator[](Table t) { return tables[static_cast<std::size_t>(t)]; }
    std::uint64_t live(Table t) const { return (*this)[t].live; }
    // ID of live record k of table t, k taken modulo the live count.
    std::int32_t id(Table t, std::uint64_t k) const {
        // The wrap lets callers use fixed or running indexes on a list that a small sample has
        // shortened: index 12 in a list of 10 gives entry 2. The live count is the divisor, so it
        // must not be 0. The cast fits because makePlan rejects plans with more than kMaxId slots.
        const SlotPlan& p = (*this)[t];
        return static_cast<std::int32_t>(p.idOf(k % p.live));
    }
};

// Sizes the fixed lists first, then divides what is left of the requested count among the other
// tables by their rates. The result only approximates options.records, because the divisions round
// down and small counts are raised to 1. The seed has no influence on it.
Plan makePlan(const SampleOptions& options) {
    Plan plan;
    const std::uint64_t cap =
        std::max<std::uint64_t>(1, options.records / kRecordsPerReferenceEntry);
    std::uint64_t fixed = 1;  // the version record
    std::uint64_t perThousand = 0;
    for (const Shape& s : kShapes) {
        if (s.perThousandFilms == 0) {
            // Capped lists keep their first entries, so live stays within the list and can be used
            // as a loop bound over it.
            plan[s.table].live = std::min<std::uint64_t>(fixedEntries(s.table), cap);
            fixed += plan[s.table].live;
        } else {
            perThousand += s.perThousandFilms;
        }
    }
    // The counts are unsigned, so a request smaller than the fixed records must be caught before
    // the subtraction; it gives a budget of 0.
    const std::uint64_t budget = options.records > fixed ? options.records - fixed : 0;
    // With a budget of 99,000 and the rates' sum of 21,190 this gives 99,000,000 / 21,190 = 4,672
    // films, and from them 9,344 titles and 3,737 boxes. At least one film is planned even when
    // the budget is 0.
    const std::uint64_t films = std::max<std::uint64_t>(1, budget * 1000 / perThousand);
    for (const Shape& s : kShapes) {
        SlotPlan& p = plan[s.table];
        if (s.perThousandFilms != 0) {
            // A low rate can round to 0 in a small sample, such as 10 films at 40 per thousand.
            // One record is kept, since Plan::id and Spread divide by these counts.
            p.live = std::max<std::uint64_t>(1, films * s.perThousandFilms / 1000);
        }
        p.firstFree = s.firstFree;
        p.gap = s.gap;
        p.trailingFree = s.trailingFree;
    }
    plan[kTable<tbFilm>].live = films;
    // Every box holds at least one DVD, and every DVD lies in one box.
    plan[kTable<tbBox>].live = std::min(plan.live(kTable<tbBox>), plan.live(kTable<tbDVD>));
    // writeBoxes takes the next DVD for every DVD_Box record, so the two counts must be equal for
    // each DVD to be used exactly once.
    plan[kTable<tbDVD_Box>].live = plan.live(kTable<tbDVD>);
    plan[kTable<tbDatenVersion>].live = 1;

    // The last hundredth of the films continue at ID 1,000,000 in a large sample.
    SlotPlan& film = plan[kTable<tbFilm>];
    // The index of the first film after the jump: 47,000 films give 47,000 - 470 = 46,530. A
    // single film gives 0, which the next condition excludes, so at least one film keeps its
    // ordinary ID.
    const std::uint64_t jumpAt = film.live - std::max<std::uint64_t>(1, film.live / 100);
    // The jump may only go forward. If the film at jumpAt already has an ID of 1,000,000 or more,
    // the sample has seven-digit IDs anyway and the plan stays as it is.
    if (options.records >= kSevenDigitRecords && jumpAt > 0 && film.idOf(jumpAt) < kSevenDigitId) {
        film.jumpAt = jumpAt;
        film.jumpTo = kSevenDigitId;
    }
    // Checked last, because the jump above also changes the film table's plan. The limit applies
    // to slots, not live records, since an ID is a slot number and free slots use up numbers too.
    for (const SlotPlan& p : plan.tables) {
        if (p.slots() > kMaxId) {
            throw std::length_error("sample too large: IDs beyond 31 bits");
        }
    }
    return plan;
}

// Hands out per-parent counts that add up to exactly total over parents, each
// within [minEach, maxEach] where the total allows, scattered around the mean.
class Spread {
  public:
    // parents must not be 0. The limits give way where the total demands it: the minimum drops to
    // the rounded-down mean and the maximum rises to the rounded-up mean. Thus parents * min <=
    // total <= parents * max holds from the start.
    Spread(std::uint64_t total, std::uint64_t parents, std::uint64_t minEach, std::uint64_t maxEach)
        : remaining_(total),
          parents_(parents),
          min_(std::min(minEach, total / parents)),
          max_(std::max(maxEach, (total + parents - 1) / parents)) {}

    // May be called once per parent, since parents_ is the divisor. lo leaves no more than the
    // remaining parents can take, hi leaves them at least their minimum. With 10 left for 4
    // parents and limits 1 to 3, lo is max(1, 10 - 9) = 1 and hi is min(3, 10 - 3) = 3. For the
    // last parent both equal the remainder, which makes the sum exact.
    std::uint64_t next(Rng& rng) {
        const std::uint64_t restParents = parents_ - 1;
        const std::uint64_t restMax = restParents * max_;
        const std::uint64_t lo = std::max(min_, remaining_ > restMax ? remaining_ - restMax : 0);
        const std::uint64_t hi = std::min(max_, remaining_ - restParents * min_);
        std::int64_t c = static_cast<std::int64_t>(remaining_ / parents_);
        // Rounds the mean up with the probability of its fraction: 10 over 4 parents gives 2, and
        // in two of four cases 3.
        if (rng.next() % parents_ < remaining_ % parents_) {
            ++c;
        }
        // A third of the parents get a shift of up to 2 either way. c is signed because a mean of
        // 0 can go negative here before the clamp brings it back.
        if (rng.chance(1, 3)) {
            c += rng.between(-2, 2);
        }
        const auto count = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
            c, static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi)));
        remaining_ -= count;
        --parents_;
        return count;
    }

  private:
    std::uint64_t remaining_;
    std::uint64_t parents_;
    std::uint64_t min_;
    std::uint64_t max_;
};

// One table file being written, with its own random stream.
struct Output : sampledb::TableFile {
    // The path is a plain concatenation, so dataDir must end with a slash. The table's number
    // selects the random stream: extra draws for one table do not change the content of another,
    // but a different place in NamedTables does.
    Output(const std::string& dataDir, Table t, const Plan& plan, std::uint32_t seed)
        : sampledb::TableFile(dataDir + std::string(info(t).name) + ".dat", info(t).recordSize,
                              plan[t]),
          table(t),
          rng(seed, static_cast<std::uint64_t>(t)) {}

    Table table;
    Rng rng;
};

// Writes all tables of one plan. The steps of writeAll do not read each other's results, as IDs
// come from the plan and titles and names from the seed and an index. Within a table, however, the
// order of the random draws decides the content for a given seed.
class SampleWriter {
  public:
    // Keeps a reference to the plan, which must outlive the writer.
    SampleWriter(std::string dataDir, const Plan& plan, std::uint32_t seed)
        : dir_(std::move(dataDir)), plan_(plan), seed_(seed) {}

    void writeAll() {
        writeVersion();
        writeReferenceTables();
        writeFilms();
        writePersons();
        writeDvds();
        writeBoxes();
        writeVormerk();
    }

    // Meaningful only after writeAll, since close() fills in a table's entry when its file is
    // finished.
    SampleSummary summary() const {
        SampleSummary s;
        for (std::size_t i = 0; i < kTableCount; ++i) {
            s.tables.push_back(summary_[i]);
        }
        return s;
    }

  private:
    // A table by its named class, or by its Table where that is data.
    Output open(Table t) { return Output(dir_, t, plan_, seed_); }
    template <class T>
    Output open() {
        return open(kTable<T>);
    }
    // Finishes the file and records its counts as actually written, under the table's place in
    // NamedTables.
    void close(Output& out) {
        out.close();
        summary_[static_cast<std::size_t>(out.table)] = {std::string(info(out.table).name),
                                                         info(out.table).recordSize,
                                                         out.slotsWritten(), out.liveWritten()};
    }
    std::uint64_t live(Table t) const { return plan_.live(t); }
    template <class T>
    std::uint64_t live() const {
        return live(kTable<T>);
    }
    std::int32_t id(Table t, std::uint64_t k) const { return plan_.id(t, k); }
    template <class T>
    std::int32_t id(std::uint64_t k) const {
        return id(kTable<T>, k);
    }
    // Draws a random live record, so the table must have at least one. The minimum keeps the count
    // within the 32-bit argument of below().
    std::int32_t anyId(Table t, Rng& rng) const {
        return id(t,
                  rng.below(static_cast<std::uint32_t>(std::min<std::uint64_t>(live(t), kMaxId))));
    }
    template <class T>
    std::int32_t anyId(Rng& rng) const {
        return anyId(kTable<T>, rng);
    }

    // Writes n records of a 14-byte link layout: parent, the ID of the entry
    // entry(j) of table Target, Pos j + 1.
    template <class Target, typename Entry>
    void writeLinks(Output& out, std::int32_t parent, std::uint64_t n, Entry entry) {
        // record() starts a new record and the field calls then fill it in layout order: after the
        // 4-byte header come two 4-byte IDs and a 2-byte position, 14 bytes in all. Indexes from
        // entry() past the end of Target wrap around in id().
        for (std::uint64_t j = 0; j < n; ++j) {
            out.record();
            out.i32(parent).i32(id<Target>(entry(j))).u16(static_cast<std::uint16_t>(j + 1));
        }
    }

    void writeVersion();
    void writeReferenceTables();
    void writeFilms();
    void writePersons();
    void writeDvds();
    void writeBoxes();
    void writeVormerk();

    std::string dir_;
    const Plan& plan_;
    std::uint32_t seed_;
    std::array<TableSummary, kTableCount> summary_;
};

void SampleWriter::writeVersion() {
    Output out = open<tbDatenVersion>();
    out.record();
    // The date fills its 8 bytes completely, so it is stored without a NUL.
    out.i32(4).i32(0).i32(0).i32(1).text("20070406", kDateWidth);
    close(out);
}

void SampleWriter::writeReferenceTables() {
    for (const Shape& s : kShapes) {
        // Tables without description entries are skipped here. The two fixed lists that have
        // further columns follow after the loop.
        const std::span<const std::string_view> entries = descriptionEntries(s.table);
        if (entries.empty()) {
            continue;
        }
        Output out = open(s.table);
        // live is at most entries.size(), because makePlan took the smaller of the list length and
        // the cap.
        for (std::uint64_t k = 0; k < live(s.table); ++k) {
            out.record();
            out.text(entries[k], kLongTextWidth);
        }
        close(out);
    }

    Output tags = open<tbTagStempel>();
    for (std::uint64_t k = 0; k < live<tbTagStempel>(); ++k) {
        const TagStempelEntry& e = tagStempelEntries()[k];
        tags.record();
        tags.u8(e.T).text(e.Beschreibung, kLongTextWidth);
    }
    close(tags);

    Output filter = open<tbFilter>();
    for (std::uint64_t k = 0; k < live<tbFilter>(); ++k) {
        const FilterEntry& e = filterEntries()[k];
        filter.record();
        // filterName is an index into the FilterName entries, not an ID. id() turns it into one
        // and wraps it when a small sample has shortened that list.
        filter.i32(id<tbFilterName>(e.filterName)).u8(e.Tp);
        // With internTable set, intern is an index into that table and is stored as the ID found
        // there; free slots make the two differ. Otherwise the number itself is stored.
        filter.i32(e.internTable ? id(*e.internTable, static_cast<std::uint64_t>(e.intern))
                                 : e.intern);
        filter.text(e.Extern, kLongTextWidth);
    }
    close(filter);
}

// Film with its titles and its links to persons, functions, genres, picture
// formats, languages and subtitles.
void SampleWriter::writeFilms() {
    // Repeated values act as weights for a uniform draw: 16 comes up in three of eight cases, 12
    // in two, and the others in one each.
    constexpr std::uint8_t kFsk[] = {0, 6, 12, 12, 16, 16, 16, 18};
    constexpr std::uint64_t kRegie = 0, kDarsteller = 1;  // Funktion entries
    constexpr std::uint64_t kDeutsch = 0, kEnglisch = 1;  // Sprachen entries
    const std::uint64_t films = live<tbFilm>();
    // The film and its child tables are written side by side, so the records belonging to one film
    // follow each other in each file.
    Output film = open<tbFilm>();
    Output titel = open<tbTitel>();
    Output person = open<tbFilm_Person>();
    Output fkt = open<tbFilm_Fkt>();
    Output genre = open<tbFilm_Genre>();
    Output bild = open<tbFilm_Bildformat>();
    Output sprachen = open<tbFilm_Sprachen>();
    Output untertitel = open<tbFilm_Untertitel>();
    // Two titles per film are planned, so the limits of 1 and 3 hold: every film has a title, and
    // no film has more than the three kinds of text below.
    Spread titelSpread(live<tbTitel>(), films, 1, 3);
    Spread personSpread(live<tbFilm_Person>(), films, 0, 10);
    Spread fktSpread(live<tbFilm_Fkt>(), films, 0, 5);
    Spread genreSpread(live<tbFilm_Genre>(), films, 0, 4);
    Spread bildSpread(live<tbFilm_Bildformat>(), films, 0, 3);
    Spread sprachenSpread(live<tbFilm_Sprachen>(), films, 0, 5);
    Spread untertitelSpread(live<tbFilm_Untertitel>(), films, 0, 6);

    for (std::uint64_t k = 0; k < films; ++k) {
        const std::int32_t filmId = static_cast<std::int32_t>(film.record());
        // The later of two draws favours recent years. The order in which the two arguments are
        // evaluated does not affect the maximum.
        const auto newest = std::max(film.rng.between(1930, 2007), film.rng.between(1930, 2007));
        film.u8(kFsk[film.rng.below(std::size(kFsk))])
            .u16(static_cast<std::uint16_t>(film.rng.between(75, 180)))
            .u16(static_cast<std::uint16_t>(newest));

        if (const std::uint64_t n = titelSpread.next(titel.rng); n > 0) {
            // The titles depend on the seed and the film's index alone, which lets writeDvds
            // produce them again for its labels instead of keeping them in memory.
            const FilmTitles t = filmTitles(seed_, k);
            const std::string* texts[] = {&t.german, &t.original, &t.alternative};
            for (std::uint64_t j = 0; j < n; ++j) {
                // The type follows the position: the German title is type 1 at position 1, the
                // original type 2 at 2, the alternative type 3 at 3.
                const std::uint64_t typ = std::min<std::uint64_t>(j, 2);
                titel.record();
                titel.i32(filmId)
                    .u8(static_cast<std::uint8_t>(typ + 1))
                    .text(*texts[typ], kTextWidth);
                titel.u16(static_cast<std::uint16_t>(j + 1));
            }
        }
        // The first person of a film is linked as kRegie. Of the others, three quarters are
        // kDarsteller, and the rest take one of the first 13 functions at random.
        for (std::uint64_t j = 0, n = personSpread.next(person.rng); j < n; ++j) {
            const std::uint64_t f = j == 0                    ? kRegie
                                    : person.rng.chance(3, 4) ? kDarsteller
                                                              : person.rng.below(13);
            person.record();
            person.i32(filmId).i32(anyId<tbPerson>(person.rng)).i32(id<tbFunktion>(f));
            person.u16(static_cast<std::uint16_t>(j + 1));
        }
        // The functions of a film are the first n entries of the list, in list order.
        writeLinks<tbFunktion>(fkt, filmId, fktSpread.next(fkt.rng),
                               [](std::uint64_t j) { return j; });
        const std::uint64_t firstGenre = genre.rng.below(32);  // the first ten most often
        writeLinks<tbGenre>(genre, filmId, genreSpread.next(genre.rng),
                            [=](std::uint64_t j) { return firstGenre + j; });
        // A random start followed by consecutive entries gives different formats without a check
        // for repeats, as long as the list has at least n entries. Start 4 with three links gives
        // 4, 5 and 0 in a list of six.
        const std::uint64_t firstBild = bild.rng.below(6);
        writeLinks<tbBildformate>(bild, filmId, bildSpread.next(bild.rng),
                                  [=](std::uint64_t j) { return firstBild + j; });
        for (std::uint64_t j = 0, n = sprachenSpread.next(sprachen.rng); j < n; ++j) {
            // Four languages give the indexes 0, 1, 4 and 5. The first language draws its sound
            // format from the first four entries, the others from the first eleven.
            const std::uint64_t spr = j == 0 ? kDeutsch : j == 1 ? kEnglisch : 2 + j;
            const std::uint64_t ton = sprachen.rng.below(j == 0 ? 4 : 11);
            sprachen.record();
            sprachen.i32(filmId).i32(id<tbSprachen>(spr)).i32(id<tbTonformate>(ton));
            sprachen.u16(static_cast<std::uint16_t>(j + 1));
        }
        const std::uint64_t firstUntertitel = untertitel.rng.below(24);
        writeLinks<tbSprachen>(
            untertitel, filmId, untertitelSpread.next(untertitel.rng), [=](std::uint64_t j) {
                // From the third subtitle on the index is at least 2, so German and English come
                // again only if the index wraps past the end of the list.
                return j == 0 ? kDeutsch : j == 1 ? kEnglisch : firstUntertitel + j;
            });
    }
    for (Output* out : {&film, &titel, &person, &fkt, &genre, &bild, &sprachen, &untertitel}) {
        close(*out);
    }
}

// Person with the aliases under which the person worked.
void SampleWriter::writePersons() {
    const std::uint64_t persons = live<tbPerson>();
    Output person = open<tbPerson>();
    Output alias = open<tbFilm_Alias>();
    // In Film_Alias the parent column takes the person's ID, so the count is spread over persons,
    // not films. At 300 aliases per 1,000 persons most get none.
    Spread aliasSpread(live<tbFilm_Alias>(), persons, 0, 3);
    for (std::uint64_t k = 0; k < persons; ++k) {
        const PersonName n = personName(seed_, k);
        // The name must not be empty. The cast matters where char is signed: 0xc4 would be
        // negative there and fail the comparison below.
        const auto first = static_cast<unsigned char>(n.Name.front());
        // I: the index tab of the family name, 1 to 26 for A to Z.
        std::uint16_t index = first >= 'A' && first <= 'Z' ? first - 'A' + 1 : 0;
        // Ä, Ö and Ü in Latin-1 go under A, O and U. Any other first character outside A to Z
        // keeps index 0; M gives 13.
        index = first == 0xc4 ? 1 : first == 0xd6 ? 15 : first == 0xdc ? 21 : index;
        const std::int32_t personId = static_cast<std::int32_t>(person.record());
        person.u16(index).text(n.Name, kTextWidth).text(n.Vorname, kTextWidth);

        const std::uint64_t firstAlias = alias.rng.below(16);
        writeLinks<tbAlias>(alias, personId, aliasSpread.next(alias.rng),
                            [=](std::uint64_t j) { return firstAlias + j; });
    }
    close(person);
    close(alias);
}

// DVD with the films on it and its extras. A DVD's label comes from the
// original title of its first film.
void SampleWriter::writeDvds() {
    // A weighted list again: 2 comes up in seven of eleven cases.
    constexpr std::uint8_t kRc[] = {2, 2, 2, 2, 2, 2, 2, 0, 0, 1, 4};
    constexpr std::uint64_t kGb = 1'000'000'000;
    const std::uint64_t dvds = live<tbDVD>();
    const std::uint64_t films = live<tbFilm>();
    Output dvd = open<tbDVD>();
    Output dvdFilm = open<tbDVD_Film>();
    Output extras = open<tbDVD_Extras>();
    Spread filmSpread(live<tbDVD_Film>(), dvds, 1, 6);
    Spread extrasSpread(live<tbDVD_Extras>(), dvds, 0, 6);
    for (std::uint64_t k = 0; k < dvds; ++k) {
        // Spreads the starting films evenly over the DVDs. With the equal rates of kShapes this is
        // simply k, so every film is the first on one DVD.
        const std::uint64_t firstFilm = k * films / dvds;
        // The second DVD gets a fixed label, so a sample with two or more DVDs has it at a known
        // record.
        const std::string label =
            k == 1 ? std::string(kFullLabel) : volumeLabel(filmTitles(seed_, firstFilm).original);
        // FORMAT: mostly DVD-5 or DVD-9; the size in bytes follows it.
        const std::uint64_t format = dvd.rng.chance(9, 10) ? dvd.rng.below(2) : dvd.rng.below(9);
        // Format 0 draws 2 to 4.7 billion bytes, the others 4 to 8.5 billion. The upper ranges
        // exceed 32 bits, so the size is kept in 64.
        const auto bytes =
            static_cast<std::uint64_t>(format == 0 ? dvd.rng.between(2 * kGb, 4'700'000'000)
                                                   : dvd.rng.between(4 * kGb, 8'500'000'000));
        auto sn = static_cast<std::uint32_t>(dvd.rng.next());
        if (k == 0) {
            sn |= 0x80000000u;  // a serial number above 2^31 in every sample
        }
        const std::int32_t dvdId = static_cast<std::int32_t>(dvd.record());
        // The last two fields are the size as two 32-bit words, low word first: 4,700,000,000 is
        // stored as 405,032,704 and 1.
        dvd.u16(static_cast<std::uint16_t>(dvd.rng.between(1997, 2007)))
            .u8(kRc[dvd.rng.below(std::size(kRc))])
            .u8(static_cast<std::uint8_t>(dvd.rng.below(4)))
            .text(label, kTextWidth)
            .i32(id<tbFormate>(format))
            .u32(sn)
            .u16(static_cast<std::uint16_t>(dvd.rng.between(80, 240)))
            .u32(static_cast<std::uint32_t>(bytes))
            .u32(static_cast<std::uint32_t>(bytes >> 32));

        // The films of a DVD follow its first one, and past the last film the index wraps to film
        // 0. DVDs with several films therefore share some with the next DVD.
        writeLinks<tbFilm>(dvdFilm, dvdId, filmSpread.next(dvdFilm.rng),
                           [=](std::uint64_t j) { return firstFilm + j; });
        const std::uint64_t firstExtra = extras.rng.below(20);
        writeLinks<tbExtras>(extras, dvdId, extrasSpread.next(extras.rng),
                             [=](std::uint64_t j) { return firstExtra + j; });
    }
    close(dvd);
    close(dvdFilm);
    close(extras);
}

// Box with the DVDs in it, in DVD order, and its extras.
void SampleWriter::writeBoxes() {
    const std::uint64_t boxes = live<tbBox>();
    Output box = open<tbBox>();
    Output dvdBox = open<tbDVD_Box>();
    Output extras = open<tbBox_Extras>();
    Spread dvdSpread(live<tbDVD_Box>(), boxes, 1, 6);
    Spread extrasSpread(live<tbBox_Extras>(), boxes, 0, 4);
    // Runs on across all boxes. The spread hands out exactly as many places as there are DVDs, at
    // least one per box, so it ends at the DVD count.
    std::uint64_t nextDvd = 0;
    for (std::uint64_t k = 0; k < boxes; ++k) {
        const std::string ean = boxEan(box.rng, k);
        // The second box takes a fixed text and makes no draw for it.
        const std::string_view text =
            k == 1 ? kFullBoxText
                   : boxTexts()[box.rng.below(static_cast<std::uint32_t>(boxTexts().size()))];
        const std::uint64_t verpackung =
            box.rng.chance(3, 5) ? 0 : box.rng.below(11);  // mostly Amaray
        // One box in twenty lies in another. Only boxes with a smaller index are chosen, so the
        // nesting cannot form a cycle, and the test for k > 0 keeps below() from getting 0. IDs
        // start at 1, which leaves 0 for no outer box.
        const std::int32_t outer = k > 0 && box.rng.chance(1, 20)
                                       ? id<tbBox>(box.rng.below(static_cast<std::uint32_t>(k)))
                                       : 0;
        const std::int32_t boxId = static_cast<std::int32_t>(box.record());
        box.text(ean, kEanWidth)
            .text(text, kTextWidth)
            .i32(id<tbVerpackung>(verpackung))
            .i32(outer);

        for (std::uint64_t j = 0, n = dvdSpread.next(dvdBox.rng); j < n; ++j) {
            // Set for about one DVD in 25; 0 means none. The box may come later in the file, as
            // its ID is already known from the plan.
            const std::int32_t slipcase = dvdBox.rng.chance(1, 25) ? anyId<tbBox>(dvdBox.rng) : 0;
            dvdBox.record();
            dvdBox.i32(boxId).i32(id<tbDVD>(nextDvd++)).i32(slipcase);
            dvdBox.u16(static_cast<std::uint16_t>(j + 1));
        }
        const std::uint64_t firstExtra = extras.rng.below(20);
        writeLinks<tbExtras>(extras, boxId, extrasSpread.next(extras.rng),
                             [=](std::uint64_t j) { return firstExtra + j; });
    }
    close(box);
    close(dvdBox);
    close(extras);
}

// Vormerk with its entries: films, DVDs and boxes.
void SampleWriter::writeVormerk() {
    // The order is part of the format: the place in this array plus 1 is stored as the object
    // type, so typ 2 picks a box and is written as 3.
    constexpr Table kObjects[] = {kTable<tbFilm>, kTable<tbDVD>, kTable<tbBox>};  // Obj_Typ 1, 2, 3
    const std::uint64_t lists = live<tbVormerk>();
    Output vormerk = open<tbVormerk>();
    Output entries = open<tbVormerk2>();
    Spread entrySpread(live<tbVormerk2>(), lists, 0, 20);
    for (std::uint64_t k = 0; k < lists; ++k) {
        // Drawn before the list's record is written, because that record stores the number of its
        // entries.
        const std::uint64_t n = entrySpread.next(entries.rng);
        // Packs the date into one decimal number, yyyymmdd: 2006, 3 and 9 give 20060309. Days stop
        // at 28 so that the date exists in every month.
        const auto date = 10000 * vormerk.rng.between(2005, 2007) +
                          100 * vormerk.rng.between(1, 12) + vormerk.rng.between(1, 28);
        const std::int32_t vormId = static_cast<std::int32_t>(vormerk.record());
        vormerk.i32(anyId<tbVormerkName>(vormerk.rng))
            .i32(static_cast<std::int32_t>(date))
            .i32(static_cast<std::int32_t>(n));

        for (std::uint64_t j = 0; j < n; ++j) {
            const std::uint32_t typ = entries.rng.below(3);
            // The last entry of all sits at the end of its list, position 65535.
            const bool last = entries.liveWritten() + 1 == live<tbVormerk2>();
            entries.record();
            entries.i32(vormId)
                .i32(static_cast<std::int32_t>(typ + 1))
                .i32(anyId(kObjects[typ], entries.rng));
            entries.u16(last ? std::uint16_t{0xffff} : static_cast<std::uint16_t>(j + 1));
        }
    }
    close(vormerk);
    close(entries);
}

}  // namespace

std::uint64_t SampleSummary::totalLive() const {
    std::uint64_t total = 0;
    for (const TableSummary& t : tables) {
        total += t.live;
    }
    return total;
}

// Returns nullptr for an unknown name. The pointer refers into tables and holds only while the
// summary exists and its list is unchanged.
const TableSummary* SampleSummary::find(std::string_view name) const {
    for (const TableSummary& t : tables) {
        if (t.name == name) {
            return &t;
        }
    }
    return nullptr;
}

// The views refer to the names in the constant kTables, so they stay valid for the whole run.
std::vector<std::string_view> sampleTableNames() {
    std::vector<std::string_view> names;
    for (const TableInfo& t : kTables) {
        names.push_back(t.name);
    }
    return names;
}

// Returns 0 for a name that is no table.
std::size_t sampleRecordSize(std::string_view tableName) {
    for (const TableInfo& t : kTables) {
        if (t.name == tableName) {
            return t.recordSize;
        }
    }
    return 0;
}

// Gives the counts that writing with the same options would produce, without touching the disk. It
// throws std::length_error for a sample that is too large, just as writing does.
SampleSummary planSampleInstallation(const SampleOptions& options) {
    const Plan plan = makePlan(options);
    SampleSummary s;
    for (std::size_t i = 0; i < kTableCount; ++i) {
        s.tables.push_back({std::string(kTables[i].name), kTables[i].recordSize,
                            plan.tables[i].slots(), plan.tables[i].live});
    }
    return s;
}

// Plans first, so a sample that is too large is refused before any directory is created. An empty
// installDir gets no slash and leads to Daten/ in the current directory, not in the root. An
// existing Daten/ is no error.
SampleSummary writeSampleInstallation(const std::string& installDir, const SampleOptions& options) {
    const Plan plan = makePlan(options);
    std::string dataDir = installDir;
    if (!dataDir.empty() && dataDir.back() != '/') {
        dataDir += '/';
    }
    dataDir += "Daten/";
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        throw std::system_error(ec, "cannot create " + dataDir);
    }
    // The writer refers to plan, which lives until this function returns.
    SampleWriter writer(dataDir, plan, options.seed);
    writer.writeAll();
    return writer.summary();
}
