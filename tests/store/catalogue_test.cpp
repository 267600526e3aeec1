// The named tables: each reads the file its table name names, with its
// layout's record size, and the database object holds 31 of them in order.
#include <cstdint>

#include "store/datenbank.h"
#include "tests/store/store_fixture.h"

namespace {

// Pins the table classes to literal file names and record sizes, so that a change to either in the
// store fails here. expectReads works through the Tabelle base, which lets one template serve
// classes with different layouts. The data-version table has its own test because it is read with
// getVersion instead of selectAll. The last test compares the names and addresses of the tables
// inside a Datenbank with a written-out list, while the data directory it is given does not exist.
class CatalogueTest : public StoreTest {
  protected:
    // A fresh named table finds exactly one live record in the file of the
    // expected name, in a data directory holding nothing else.
    template <class T>
    void expectReads(const char* tableName, std::int32_t recordSize) {
        TempDir dir;
        getApp()->setDataDir(dir.path());
        // The path ends in a separator, as the name is appended directly. The file is exactly one
        // record long: a 4-byte header and recordSize - 4 zero bytes, for Film 4 + 5 = 9.
        writeFile(dir.path() + tableName + ".dat",
                  record(live(1), {std::string(static_cast<std::size_t>(recordSize) - 4, '\0')}));
        T table;
        // The checks use the base alone, so name and size must come from what T's default
        // constructor set up.
        Tabelle& base = table;
        EXPECT_EQ(base.strName, tableName);
        EXPECT_EQ(base.recordSize(), recordSize) << tableName;
        EXPECT_EQ(base.count(), 1) << tableName;
        ListenElement* list = base.selectAll();
        EXPECT_NE(list, nullptr) << tableName;
        base.delListe(list);
    }
};

TEST_F(CatalogueTest, EachNamedTableReadsTheFileOfItsName) {
    expectReads<tbAlias>("Alias", 132);
    expectReads<tbBildformate>("Bildformate", 132);
    expectReads<tbBox>("Box", 92);
    expectReads<tbBox_Extras>("Box_Extras", 14);
    expectReads<tbDVD>("DVD", 90);
    expectReads<tbDVD_Box>("DVD_Box", 18);
    expectReads<tbDVD_Extras>("DVD_Extras", 14);
    expectReads<tbDVD_Film>("DVD_Film", 14);
    expectReads<tbExtras>("Extras", 132);
    // Record sizes are sums of unpadded fields, here 4 + 1 + 2 + 2 = 9. The same fields in an
    // ordinary struct would normally take 12 bytes.
    expectReads<tbFilm>("Film", 9);
    expectReads<tbFilm_Alias>("Film_Alias", 14);
    expectReads<tbFilm_Bildformat>("Film_Bildformat", 14);
    expectReads<tbFilm_Fkt>("Film_Fkt", 14);
    expectReads<tbFilm_Genre>("Film_Genre", 14);
    expectReads<tbFilm_Person>("Film_Person", 18);
    expectReads<tbFilm_Sprachen>("Film_Sprachen", 18);
    expectReads<tbFilm_Untertitel>("Film_Untertitel", 14);
    expectReads<tbFilter>("Filter", 141);
    expectReads<tbFilterName>("FilterName", 132);
    expectReads<tbFormate>("Formate", 132);
    expectReads<tbFunktion>("Funktion", 132);
    expectReads<tbGenre>("Genre", 132);
    expectReads<tbPerson>("Person", 134);
    expectReads<tbSprachen>("Sprachen", 132);
    expectReads<tbTagStempel>("TagStempel", 133);
    expectReads<tbTitel>("Titel", 75);
    expectReads<tbTonformate>("Tonformate", 132);
    expectReads<tbVerpackung>("Verpackung", 132);
    expectReads<tbVormerk>("Vormerk", 16);
    expectReads<tbVormerk2>("Vormerk2", 18);
    expectReads<tbVormerkName>("VormerkName", 132);
}

TEST_F(CatalogueTest, DataVersionTableReadsItsFile) {
    // Built before the file is written, so it is getVersion and not the constructor that has to
    // find the file.
    tbDatenVersion version;
    EXPECT_EQ(version.strName, "DatenVersion");
    writeTable("DatenVersion", record(live(1), {le32(7), le32(6), le32(5), le32(4), "20010203"}));
    std::int32_t n[4] = {};
    char datum[9] = {};
    EXPECT_TRUE(version.getVersion(&n[0], &n[1], &n[2], &n[3], datum));
    EXPECT_EQ(n[0], 7);
    EXPECT_STREQ(datum, "20010203");
}

template <class D>
concept HoldsVormerk2 = requires(D& d) {
    // Inside a concept, naming a member that D lacks gives false instead of a compile error, so
    // its absence can be tested.
    d.tbVormerk2;
};
template <class D>
concept HoldsVormerk = requires(D& d) {
    d.tbVormerk;
};

TEST_F(CatalogueTest, DatabaseHoldsAllButVormerk2InDeclaredOrder) {
    // The positive half is a control: if members could not be reached this way at all, the
    // negative half would hold for the wrong reason.
    static_assert(HoldsVormerk<Datenbank> && !HoldsVormerk2<Datenbank>);
    getApp()->setDataDir(data_.path() + "missing/");  // construction needs no directory
    Datenbank db;
    const Tabelle* members[] = {
        &db.tbVormerkName,   &db.tbVormerk,     &db.tbTagStempel,   &db.tbFilterName,
        &db.tbFilter,        &db.tbBox_Extras,  &db.tbVerpackung,   &db.tbTonformate,
        &db.tbTitel,         &db.tbSprachen,    &db.tbPerson,       &db.tbGenre,
        &db.tbFunktion,      &db.tbFormate,     &db.tbFilm_Fkt,     &db.tbFilm_Untertitel,
        &db.tbFilm_Sprachen, &db.tbFilm_Person, &db.tbFilm_Genre,   &db.tbFilm_Bildformat,
        &db.tbFilm,          &db.tbFilm_Alias,  &db.tbExtras,       &db.tbDVD_Film,
        &db.tbDVD_Extras,    &db.tbDVD,         &db.tbDVD_Box,      &db.tbBox,
        &db.tbBildformate,   &db.tbAlias,       &db.tbDatenVersion,
    };
    const char* names[] = {
        "VormerkName",   "Vormerk",     "TagStempel",   "FilterName",
        "Filter",        "Box_Extras",  "Verpackung",   "Tonformate",
        "Titel",         "Sprachen",    "Person",       "Genre",
        "Funktion",      "Formate",     "Film_Fkt",     "Film_Untertitel",
        "Film_Sprachen", "Film_Person", "Film_Genre",   "Film_Bildformat",
        "Film",          "Film_Alias",  "Extras",       "DVD_Film",
        "DVD_Extras",    "DVD",         "DVD_Box",      "Box",
        "Bildformate",   "Alias",       "DatenVersion",
    };
    static_assert(std::size(members) == 31 && std::size(names) == 31);
    for (std::size_t i = 0; i < std::size(members); ++i) {
        EXPECT_EQ(members[i]->strName, names[i]);
        EXPECT_EQ(members[i]->nCount, 0);
        if (i > 0) {
            // Members are laid out at rising addresses in declared order, so a swap of two
            // declarations shows as a falling address. The casts are there because < on pointers
            // to separate objects has no specified result.
            EXPECT_LT(reinterpret_cast<std::uintptr_t>(members[i - 1]),
                      reinterpret_cast<std::uintptr_t>(members[i]))
                << names[i] << " is declared after " << names[i - 1];
        }
    }
    EXPECT_EQ(db.getStoredVersionText(), "");  // only an operation looks for the file
}

}  // namespace
