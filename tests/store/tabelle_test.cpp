// The result lists of the base table, and the base behaviour of a layout
// without table operations of its own.
#include <cstdlib>
#include <new>

#include "shell/log.h"
#include "store/objekte.h"
#include "store/tabelle_daten_version.h"
#include "tests/store/store_fixture.h"

namespace {

// Works on the base class Tabelle directly, since the list functions need no table file.
class ListTest : public StoreTest {
  protected:
    // A result record as the selects make them: a zeroed C block made live.
    static Objekt1* newRecord(std::int32_t id) {
        // The block comes from calloc because records are given back with std::free, as a test
        // below does itself; memory from a plain new must not be released that way. The placement
        // new then constructs the object inside it.
        void* block = std::calloc(1, sizeof(Objekt1));
        auto* record = new (block) Objekt1();
        record->nId = id;
        return record;
    }

    Tabelle table;
};

TEST_F(ListTest, NewElementIsAZeroedNodeAndLogsItsAddress) {
    logLevels(kLevelMemory);
    Objekt1* record = newRecord(1);
    ListenElement* node = table.newElement(record);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->pObjekt, record);
    EXPECT_EQ(node->pPrev, nullptr);
    EXPECT_EQ(node->pNext, nullptr);
    EXPECT_EQ(node->bReserved, 0);
    EXPECT_EQ(node->nPos, 0);
    EXPECT_EQ(node->lReserved, 0u);
    // The log is read before delListe, so that only the line of the allocation is in it.
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"[malloc] p = [" + hex(node) + "] {Tabelle::newElement}"});
    logLevels(0);
    table.delListe(node);
}

TEST_F(ListTest, AppendingNoRecordAllocatesNothing) {
    logLevels(kLevelMemory);
    EXPECT_EQ(table.appendElement(nullptr, nullptr), nullptr);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(ListTest, ListIsLinkedInOrderAndReachableFromAnyNode) {
    ListenElement* first = table.appendElement(newRecord(1), nullptr);
    // Each append returns the new node, not the head of the list, so first has to be kept from the
    // first call.
    ListenElement* second = table.appendElement(newRecord(2), first);
    // Appending through the first node still appends at the end.
    ListenElement* third = table.appendElement(newRecord(3), first);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->pNext, second);
    EXPECT_EQ(second->pPrev, first);
    EXPECT_EQ(second->pNext, third);
    EXPECT_EQ(third->pPrev, second);
    for (ListenElement* node : {first, second, third}) {
        EXPECT_EQ(table.firstElement(node), first);
        EXPECT_EQ(table.lastElement(node), third);
    }
    EXPECT_EQ(table.firstElement(nullptr), nullptr);
    EXPECT_EQ(table.lastElement(nullptr), nullptr);
    // Starting from the middle node still releases all three.
    table.delListe(second);
}

TEST_F(ListTest, DelListeFreesFromTheFirstNodeWhicheverItIsGiven) {
    // These pointers are kept because the expected lines need the addresses after the records are
    // gone; hex prints the address and does not read what it points to.
    Objekt1* one = newRecord(1);
    Objekt1* three = newRecord(3);
    ListenElement* first = table.appendElement(one, nullptr);
    ListenElement* second = table.appendElement(newRecord(2), first);
    ListenElement* last = table.appendElement(three, second);
    // A node whose record was taken away logs one line instead of two.
    std::free(dynamic_cast<void*>(second->pObjekt));
    // Without the null, delListe would free the same record a second time.
    second->pObjekt = nullptr;

    // Logging starts only here, so the allocations above stay out of the expected lines. Three
    // full nodes would give six lines; the second has no record left, which makes five.
    logLevels(kLevelMemory);
    table.delListe(last);
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "[free] p->pObjekt = [" + hex(one) + "] {Tabelle::delListe}",
                              "[free] p = [" + hex(first) + "] {Tabelle::delListe}",
                              "[free] p = [" + hex(second) + "] {Tabelle::delListe}",
                              "[free] p->pObjekt = [" + hex(three) + "] {Tabelle::delListe}",
                              "[free] p = [" + hex(last) + "] {Tabelle::delListe}",
                          }));
}

TEST_F(ListTest, DelListeOfNoListDoesNothing) {
    logLevels(kLevelMemory | kLevelTable);
    table.delListe(nullptr);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(ListTest, LayoutWithoutTableOperationsKeepsTheBaseBehaviour) {
    TabelleDatenVersion version;
    version.strName = "DatenVersion";
    // One live record of 4 + 4 * 4 + 8 = 28 bytes. Because the file exists and holds data, the
    // zeros and nulls below come from the base class and not from a missing or empty table. The
    // empty log shows that no call reported an error or an allocation.
    writeTable("DatenVersion", record(live(1), {le32(4), le32(0), le32(0), le32(1), "20070406"}));
    logLevels(kLevelTable | kLevelMemory);
    EXPECT_EQ(version.recordSize(), 28);
    EXPECT_EQ(version.count(), 0);
    EXPECT_EQ(version.init(), 0);
    EXPECT_EQ(version.select(1), nullptr);
    EXPECT_EQ(version.selectAll(), nullptr);
    EXPECT_FALSE(version.remove(1, true));
    EXPECT_TRUE(version.aFreeIds.empty());
    EXPECT_TRUE(logLines().empty());
}

}  // namespace
