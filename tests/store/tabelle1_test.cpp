// The family of table operations on the layout of an ID and a text.
#include <cstring>

#include "shell/log.h"
#include "store/tabellen.h"
#include "tests/store/store_fixture.h"

namespace {

// Four header bytes and 128 text bytes give the 132 bytes per record that the offsets below count
// with.
std::string aliasRecord(std::uint32_t header, std::string_view value) {
    return record(header, {text(value, 128)});
}

// The pattern is copied with its NUL and must fit into Beschreibung, since strcpy checks no
// length.
Objekt1 example(std::int32_t id, const char* pattern) {
    Objekt1 e;
    e.nId = id;
    std::strcpy(e.Beschreibung, pattern);
    return e;
}

class Tabelle1Test : public StoreTest {
  protected:
    // The name has to match the one given to writeTable, which puts the records into Alias.dat.
    Tabelle1Test() { alias.strName = "Alias"; }

    // Five records; slots 2 and 4 free.
    void writeFiveRecords() {
        writeTable("Alias", aliasRecord(live(1), "Action") + aliasRecord(freed(2), "") +
                                aliasRecord(live(3), "Drama") + aliasRecord(freed(4), "") +
                                aliasRecord(live(5), "Abenteuer"));
    }

    // IDs and texts of a result list, which is then released.
    std::vector<std::pair<std::int32_t, std::string>> take(ListenElement* list) {
        // The texts are copied into strings before delListe releases the records they come from.
        std::vector<std::pair<std::int32_t, std::string>> found;
        for (ListenElement* node = list; node != nullptr; node = node->pNext) {
            const auto* rec = static_cast<const Objekt1*>(node->pObjekt);
            found.emplace_back(rec->nId, rec->Beschreibung);
        }
        alias.delListe(list);
        return found;
    }

    Tabelle1 alias;
};

using Found = std::vector<std::pair<std::int32_t, std::string>>;

TEST_F(Tabelle1Test, InitCountsLiveRecordsAndCollectsFreeSlots) {
    writeFiveRecords();
    logLevels(kLevelTable);
    // Slots 2 and 4 are both free, and init answers with the last of them, not the first.
    EXPECT_EQ(alias.init(), 4);
    EXPECT_EQ(alias.nCount, 3);
    EXPECT_EQ(alias.aFreeIds, (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(logLines(), std::vector<std::string>{"init() \"Alias\""});
    EXPECT_EQ(alias.recordSize(), 132);
    EXPECT_EQ(alias.count(), 3);
}

TEST_F(Tabelle1Test, InitReturnsTheSlotAfterTheLastWithoutAUsableFreeSlot) {
    struct Case {
        const char* what;
        std::uint32_t secondHeader;
        std::int32_t next;
    };
    // Only the header of slot 2 changes. A free header counts as reusable when it carries an ID:
    // freed(2) gives 2, while freed(0) is passed over and gives 3 + 1 = 4, the same as a file
    // without free slots.
    for (const Case& c :
         {Case{"no free slot", live(2), 4}, Case{"free slot with ID 0", freed(0), 4},
          Case{"free slot with its ID", freed(2), 2}}) {
        writeTable("Alias", aliasRecord(live(1), "a") + aliasRecord(c.secondHeader, "") +
                                aliasRecord(live(3), "c"));
        EXPECT_EQ(alias.init(), c.next) << c.what;
    }
    // With no records at all, the slot after the last is slot 1.
    writeTable("Alias", "");
    EXPECT_EQ(alias.init(), 1);
    EXPECT_EQ(alias.nCount, 0);
}

TEST_F(Tabelle1Test, RemoveWritesTheSlotFreeAndReinitRefreshesTheCounts) {
    writeFiveRecords();
    ASSERT_EQ(alias.init(), 4);
    const std::string before = readTable("Alias");
    logLevels(kLevelTable);

    EXPECT_TRUE(alias.remove(3, true));
    std::string expected = before;
    // Record 3 starts at byte 2 * 132 = 264. Its header loses the top bit but keeps the ID, and
    // its text becomes all zeros; the bytes around it must stay as they were.
    expected.replace(2 * 132, 132, le32(3) + std::string(128, '\0'));
    EXPECT_EQ(readTable("Alias"), expected);
    EXPECT_EQ(logLines(), (std::vector<std::string>{"deleted <3> from Alias", "init() \"Alias\""}));
    EXPECT_EQ(alias.nCount, 2);
    // The list comes from a fresh scan in file order, so 3 stands between 2 and 4 and not at the
    // end.
    EXPECT_EQ(alias.aFreeIds, (std::vector<std::uint32_t>{2, 3, 4}));
}

TEST_F(Tabelle1Test, RemoveWithoutReinitLeavesTheCounts) {
    writeFiveRecords();
    ASSERT_EQ(alias.init(), 4);
    EXPECT_TRUE(alias.remove(5, false));
    // The file now holds two live records, but nCount keeps the 3 of the last init until init runs
    // again.
    EXPECT_EQ(alias.nCount, 3);
    EXPECT_EQ(readTable("Alias").substr(4 * 132), le32(5) + std::string(128, '\0'));
}

TEST_F(Tabelle1Test, RemoveWritesNothingForKnownFreeInvalidOrMissingSlots) {
    writeFiveRecords();
    ASSERT_EQ(alias.init(), 4);
    const std::string before = readTable("Alias");
    logLevels(kLevelTable);

    // The init above put slot 2 into aFreeIds, so removing it counts as success although nothing
    // is written. The other IDs fail, and even with reinit requested they leave no init line in
    // the log.
    EXPECT_TRUE(alias.remove(2, false));  // listed as free
    EXPECT_FALSE(alias.remove(0, true));  // no such ID: no init either
    EXPECT_FALSE(alias.remove(-3, true));
    EXPECT_FALSE(alias.remove(6, true));  // beyond the last slot
    EXPECT_EQ(readTable("Alias"), before);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(alias.nCount, 3);
}

TEST_F(Tabelle1Test, SelectByIdReturnsOneLiveRecordAndLogsOnlyAllocations) {
    writeFiveRecords();
    // The memory level is on as well, so the empty log below also shows that a select without a
    // result reports no allocation.
    logLevels(kLevelTable | kLevelMemory);
    EXPECT_EQ(alias.select(0), nullptr);
    EXPECT_EQ(alias.select(-5), nullptr);
    EXPECT_EQ(alias.select(6), nullptr);
    EXPECT_EQ(alias.select(2), nullptr);
    EXPECT_TRUE(logLines().empty());

    ListenElement* node = alias.select(3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->pNext, nullptr);
    EXPECT_EQ(node->nPos, 0);
    // The record is allocated before the node that carries it, and the order of the two lines
    // shows it.
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "[malloc] pNew = [" + hex(node->pObjekt) + "] {Tabelle1::select(Id)}",
                              "[malloc] p = [" + hex(node) + "] {Tabelle::newElement}",
                          }));
    logLevels(0);
    EXPECT_EQ(take(node), (Found{{3, "Drama"}}));
}

TEST_F(Tabelle1Test, SelectByIdOfAMissingFileOpensNothingForInvalidIds) {
    logLevels(kLevelTable);
    // Alias.dat was never written, so an attempt to open it would log an error. The empty log
    // shows that ID 0 is turned away before that, while ID 1 gets as far as the file.
    EXPECT_EQ(alias.select(0), nullptr);
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(alias.select(1), nullptr);
    EXPECT_EQ(logLines(), std::vector<std::string>{"Error [2]"});
}

TEST_F(Tabelle1Test, SelectAllLogsEntryAndThreeLinesPerRecord) {
    writeFiveRecords();
    logLevels(kLevelTable | kLevelMemory);
    ListenElement* list = alias.selectAll();
    // The addresses are known only after the call, so the expected lines are built from the
    // returned list: two entry lines, then three for each of the three live records, 11 in all.
    std::vector<std::string> expected{"-> selectAll from Alias", "-> select <0, []> from Alias"};
    for (ListenElement* node = list; node != nullptr; node = node->pNext) {
        const auto* rec = static_cast<const Objekt1*>(node->pObjekt);
        const std::string value = rec->Beschreibung;
        expected.push_back("[malloc] pNew = [" + hex(rec) + "] {Tabelle1::select(obj) [hint:[" +
                           value + "]]}");
        expected.push_back("[malloc] p = [" + hex(node) + "] {Tabelle::newElement}");
        expected.push_back("<- selected <" + std::to_string(rec->nId) + ", [" + value +
                           "]> from Alias");
    }
    EXPECT_EQ(logLines(), expected);
    logLevels(0);
    EXPECT_EQ(take(list), (Found{{1, "Action"}, {3, "Drama"}, {5, "Abenteuer"}}));
}

TEST_F(Tabelle1Test, SelectByExampleNarrowsByIdAndTextPattern) {
    // "Action" and "action" differ only in case, and the free slot 3 holds a text that would match
    // "A*", so a wrong hit on either shows up in the results.
    writeTable("Alias", aliasRecord(live(1), "Action") + aliasRecord(live(2), "action") +
                            aliasRecord(freed(3), "Abgelegt") + aliasRecord(live(4), "Drama") +
                            aliasRecord(live(5), "") + aliasRecord(live(6), "   ") +
                            aliasRecord(live(7), "Abenteuer"));
    struct Case {
        std::int32_t id;
        const char* pattern;
        Found found;
    };
    // An ID of 0 or below does not narrow, nor does an empty pattern. With -1 and "A*", records 1
    // and 7 match; record 2 fails on its small letter and slot 3 because it is free. With 2 and
    // "A*", the ID fits but the text does not, so nothing is found.
    const Case cases[] = {
        {0,
         "",
         {{1, "Action"}, {2, "action"}, {4, "Drama"}, {5, ""}, {6, "   "}, {7, "Abenteuer"}}},
        {4, "", {{4, "Drama"}}},
        {3, "", {}},  // a free slot is never selected
        {-1, "A*", {{1, "Action"}, {7, "Abenteuer"}}},
        {2, "A*", {}},  // both tests must pass
        {0, "?rama", {{4, "Drama"}}},
        {0, "  ", {{5, ""}, {6, "   "}}},  // blanks only: not empty, matches blank texts
    };
    // take releases each result list, so no case leaves records behind for the next.
    for (const Case& c : cases) {
        EXPECT_EQ(take(alias.select(example(c.id, c.pattern))), c.found)
            << "example " << c.id << " '" << c.pattern << "'";
    }
}

TEST_F(Tabelle1Test, FullWidthTextComesBackWholeAndTerminated) {
    // 128 characters fill the field completely, so the file holds no NUL between this text and the
    // next record's header. The terminator has to come from the select; without it the text would
    // run on past its end.
    const std::string full(128, 'x');
    writeTable("Alias", aliasRecord(live(1), full) + aliasRecord(live(2), "next"));
    EXPECT_EQ(take(alias.select(1)), (Found{{1, full}}));
    EXPECT_EQ(take(alias.select(example(0, "x*"))), (Found{{1, full}}));

    // An example whose text fills its whole array is cut to the field width.
    Objekt1 overfull;
    // This fills the array to its last byte and leaves no terminator. The select must therefore
    // stop at the field width by itself, and still finds record 1 with its 128 characters.
    std::memset(overfull.Beschreibung, 'x', sizeof overfull.Beschreibung);
    EXPECT_EQ(take(alias.select(overfull)), (Found{{1, full}}));
}

TEST_F(Tabelle1Test, AssignmentCopiesIdAndTextUpToItsEnd) {
    Objekt1 source = example(9, "Drama");
    // The target starts with the longer text, so "Drama" can only compare equal if its terminator
    // is copied too; otherwise the rest of "Abenteuerfilm" would follow it.
    Objekt1 target = example(1, "Abenteuerfilm");
    target = source;
    EXPECT_EQ(target.nId, 9);
    EXPECT_STREQ(target.Beschreibung, "Drama");
}

}  // namespace
