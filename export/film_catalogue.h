// The film catalogue: one row per record of tbFilm, in file order, with what
// the other tables say of the film, by the rules of the SQLite view
// film_catalogue (store/catalogue.h, kFilmCatalogueSql), which it agrees with
// row for row: the same values, NULLs and texts. It is built from the records
// of its 16 tables as the other exports read them, without SQLite.
//
// What is kept of each table is what the rows need: of a table of names the
// text of each ID's first record, of a link table its (owner, position,
// file order, target) tuples, sorted for lookup; a row's texts are made when
// the row is visited.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export/output.h"
#include "export/table_rows.h"
#include "store/catalogue.h"
#include "store/tabelle.h"

// The catalogue's name as an output: the command line chooses it by this
// name, its files are catalogue.csv and catalogue.json, and the outcome
// names it so.
inline constexpr const char* kCatalogueName = "catalogue";

// One cell of a row: NULL, an integer, or a UTF-8 text.
struct CatalogueCell {
    enum class Kind : std::uint8_t { null, integer, text };
    Kind kind = Kind::null;
    std::int64_t integer = 0;
    std::string_view text;  // valid during the visit of its row only
};

// The columns of a row, those of kFilmCatalogueColumns, in their order.
inline constexpr std::size_t kCatalogueColumnCount = std::size(kFilmCatalogueColumns);
using CatalogueRow = std::span<const CatalogueCell, kCatalogueColumnCount>;

// How the reading of one of the catalogue's tables ended.
struct CatalogueInput {
    ListedTable table{};
    TableScan scan;
};

class FilmCatalogue {
  public:
    // The tables the catalogue is made of: those of the view film_catalogue.
    static std::span<const ListedTable> tables();

    // Reads every table of tables() from the object tableOf gives for it (a
    // table object as the exporter holds them). A table that cannot be read
    // (missing, or not opened) adds nothing: its items are left out of the
    // rows, as links to no record are. Throws std::bad_alloc when memory runs
    // out. With jobs above 1 the tables are read on that many threads at
    // once (each table object by one of them).
    explicit FilmCatalogue(const std::function<Tabelle&(ListedTable)>& tableOf, unsigned jobs = 1);

    // How each table's reading ended, in the order of tables().
    const std::vector<CatalogueInput>& inputs() const { return inputs_; }

    // The number of rows: the records of tbFilm.
    std::size_t rows() const { return films_.size(); }

    // Calls visit with each row in tbFilm's file order; a visit that returns
    // false ends the visits. The cells' texts are valid during their visit.
    void visitRows(const std::function<bool(CatalogueRow)>& visit) const;

    // What is kept of a link table's record: whom it belongs to (a film or
    // a DVD), its group (a title's kind, a person's function; else 0), Pos,
    // what it names (a, and b for a second link) and its place in the file.
    // The link fields are 32-bit, Pos 16-bit: every value fits.
    struct Link {
        std::int32_t owner;
        std::int32_t group;
        std::int32_t pos;
        std::int32_t a;
        std::int32_t b;
        std::uint32_t order;
    };
    // The first record of an ID in a table of names: its text in the
    // table's texts, and for a DVD its year and region code.
    struct Named {
        std::int64_t id;
        std::size_t offset;
        std::size_t length;
        std::int64_t year;
        std::int64_t region;
    };
    // A table of names as kept: each ID's first record, sorted by ID, and the
    // texts (UTF-8) one after the other. Of tbTitel: every record's text,
    // in file order.
    struct Names {
        std::vector<Named> named;
        std::string texts;
        // By ID, when the IDs are few enough for it (IDs are slot numbers):
        // each one's place in named, plus 1; 0 for an ID of no record.
        std::vector<std::uint32_t> byId;
    };
    struct Film {
        std::int64_t id;
        std::int64_t year;
        std::int64_t rating;
        std::int64_t length;
    };

  private:
    // Reads the table at index of tables().
    void read(std::size_t index, const std::function<Tabelle&(ListedTable)>& tableOf);

    std::vector<CatalogueInput> inputs_;
    std::vector<Film> films_;
    std::vector<Link> titles_, genres_, people_, languages_, pictures_, dvdFilms_, dvdBoxes_;
    Names titleTexts_, genreNames_, functionNames_, languageNames_, soundNames_, pictureNames_,
        personNames_, eans_, dvds_;
};

// The catalogue as CSV (the header row of the column names, then a row per
// film; the table CSVs' quoting; NULL as an empty field; CR LF) and as JSON
// (an array of objects keyed by column name; null for NULL, integers as
// numbers), always UTF-8, to out, in chunks. False once out failed.
bool writeCatalogueCsv(const FilmCatalogue& catalogue, Output& out);
bool writeCatalogueJson(const FilmCatalogue& catalogue, Output& out);
