/*
 * Implements what the table classes share: opening the data file, scanning and freeing slots, and
 * building and releasing the linked result lists. The virtual operations answer here with 0, false
 * or null; a layout class overrides them with calls to scanSlots, freeSlot and readLiveSlot,
 * passing its record size. File access goes through open(), which leaves its outcome in openCause
 * and openRefusal. The scans refill nCount, and scanSlots also aFreeIds, which freeSlot consults
 * before it touches the file.
 */
#include "store/tabelle.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

#include "shell/applikation.h"
#include "shell/case_match.h"
#include "shell/log.h"
#include "store/byte_order.h"

// Every bit of level must be set in the mask: level 6 against mask 2 gives 2, not 6, so the answer
// is false.
bool logEnabled(std::uint32_t level) {
    return (level & logSettings().nLogMask) == level;
}

// init() returns an ID, not a count, hence the separate read of nCount. A class that keeps the
// base init() gets nCount unrefreshed.
std::int32_t Tabelle::count() {
    init();
    return nCount;
}

std::int32_t Tabelle::recordSize() {
    return 0;
}

ListenElement* Tabelle::selectAll() {
    return nullptr;
}

bool Tabelle::remove(std::int32_t, bool) {
    return false;
}

std::int32_t Tabelle::init() {
    return 0;
}

ListenElement* Tabelle::select(std::int32_t) {
    return nullptr;
}

bool Tabelle::open(TableFile& file, FileAccess access) {
    // A database copied from Windows may spell the file name in another case;
    // when several files match it that way, none of them is the table's file.
    const std::string dir = getApp()->getDataDir();
    const NameMatch match = matchNameIgnoringCase(dir, strName + ".dat");
    // An ambiguous match never reaches file.open(), so this file has no refusal to report and
    // openRefusal is reset to none.
    const int cause = match.ambiguous() ? kCauseGeneric : file.open(dir + match.name, access);
    openCause = cause;
    openRefusal = match.ambiguous() ? Refusal::none : file.refusal();
    if (cause == kCauseNone) {
        return true;
    }
    strError = std::to_string(cause);
    writeLog(kLevelTable, "Error [%s]", strError.c_str());
    return false;
}

ListenElement* Tabelle::newElement(Objekt* pObjekt) {
    auto* node = static_cast<ListenElement*>(std::malloc(sizeof(ListenElement)));
    if (node == nullptr) {
        return nullptr;
    }
    if (logEnabled(kLevelMemory)) {
        writeLog(kLevelMemory, "[malloc] p = [%08" PRIxPTR "] {Tabelle::newElement}",
                 reinterpret_cast<std::uintptr_t>(node));
    }
    // The values follow the member order: both links start null and nPos starts at 0.
    return new (node) ListenElement{pObjekt, nullptr, nullptr, 0, 0, 0};
}

// When this returns null the list is unchanged and pObjekt still belongs to the caller, who has to
// free it.
ListenElement* Tabelle::appendElement(Objekt* pObjekt, ListenElement* pList) {
    if (pObjekt == nullptr) {
        return nullptr;
    }
    // Passing the tail, as select by example does, ends this walk at once; passing the head walks
    // the whole list on each append.
    ListenElement* last = lastElement(pList);
    ListenElement* node = newElement(pObjekt);
    if (node == nullptr) {
        return nullptr;
    }
    node->pPrev = last;
    if (last != nullptr) {
        last->pNext = node;
    }
    return node;
}

ListenElement* Tabelle::firstElement(ListenElement* pNode) {
    while (pNode != nullptr && pNode->pPrev != nullptr) {
        pNode = pNode->pPrev;
    }
    return pNode;
}

ListenElement* Tabelle::lastElement(ListenElement* pNode) {
    while (pNode != nullptr && pNode->pNext != nullptr) {
        pNode = pNode->pNext;
    }
    return pNode;
}

void Tabelle::delListe(ListenElement* pList) {
    const bool trace = logEnabled(kLevelMemory);
    for (ListenElement* node = firstElement(pList); node != nullptr;) {
        if (node->pObjekt != nullptr) {
            // The block starts at the most derived record; no destructor runs.
            void* record = dynamic_cast<void*>(node->pObjekt);
            if (trace) {
                writeLog(kLevelMemory, "[free] p->pObjekt = [%08" PRIxPTR "] {Tabelle::delListe}",
                         reinterpret_cast<std::uintptr_t>(record));
            }
            std::free(record);
            node->pObjekt = nullptr;
        }
        if (trace) {
            writeLog(kLevelMemory, "[free] p = [%08" PRIxPTR "] {Tabelle::delListe}",
                     reinterpret_cast<std::uintptr_t>(node));
        }
        // The link has to be read before the node is freed.
        ListenElement* next = node->pNext;
        std::free(node);
        node = next;
    }
}

std::int32_t Tabelle::scanSlots(std::size_t recordSize) {
    writeLog(kLevelTable, "init() \"%s\"", strName.c_str());
    aFreeIds.clear();
    nCount = 0;
    std::int32_t next = 0;
    std::int64_t slots = 0;
    const bool opened = scanRecords(recordSize, [&](const std::uint8_t* record) {
        ++slots;
        const auto header = loadLittleEndian<std::uint32_t>(record);
        if ((header & kInUseBit) == 0) {
            aFreeIds.push_back(header & kIdMask);
            next = static_cast<std::int32_t>(header & kIdMask);
        } else {
            ++nCount;
        }
    });
    if (!opened) {
        return 0;
    }
    // The last free slot in file order wins: with slots 2 and 4 of five free the result is 4, with
    // none free it is 5 + 1 = 6.
    if (next < 1) {
        next = static_cast<std::int32_t>(slots + 1);
    }
    return next;
}

bool Tabelle::countSlots(std::size_t& freeSlots) {
    nCount = 0;
    freeSlots = 0;
    const std::int32_t size = recordSize();
    if (size <= 0) {
        return false;
    }
    return scanRecords(static_cast<std::size_t>(size), [&](const std::uint8_t* record) {
        if ((loadLittleEndian<std::uint32_t>(record) & kInUseBit) == 0) {
            ++freeSlots;
        } else {
            ++nCount;
        }
    });
}

bool Tabelle::freeSlot(std::int32_t id, bool reinit, std::uint8_t* buffer, std::size_t recordSize) {
    bool done = false;
    if (id >= 1) {
        // A slot the last scan found free counts as deleted without opening the file; reinit still
        // rescans.
        if (std::find(aFreeIds.begin(), aFreeIds.end(), static_cast<std::uint32_t>(id)) !=
            aFreeIds.end()) {
            done = true;
        } else if (TableFile file; open(file, FileAccess::readWrite)) {
            const auto size = static_cast<std::int64_t>(recordSize);
            // Widened before multiplying, since an ID times the record size can exceed 32 bits. ID
            // 3 at 14 bytes starts at byte 28.
            const std::int64_t offset = (static_cast<std::int64_t>(id) - 1) * size;
            // A slot beyond the last whole record is refused: writing there
            // would extend the file with a record of no defined ID.
            if (id <= file.length() / size && file.readAt(offset, buffer, recordSize)) {
                const auto header = loadLittleEndian<std::uint32_t>(buffer);
                // Clearing only bit 31 keeps the ID in the free slot, 0x80000003 becoming
                // 0x00000003; scanSlots later reads it into aFreeIds.
                storeLittleEndian<std::uint32_t>(buffer, header & kIdMask);
                std::memset(buffer + kHeaderSize, 0, recordSize - kHeaderSize);
                done = file.writeAt(offset, buffer, recordSize);
            }
            file.close();
            if (done) {
                writeLog(kLevelTable, "deleted <%ld> from %s", static_cast<long>(id),
                         strName.c_str());
            }
        }
    }
    if (reinit && done) {
        init();
    }
    return done;
}

bool Tabelle::readLiveSlot(std::int32_t id, std::uint8_t* buffer, std::size_t recordSize) {
    if (id < 1) {
        return false;
    }
    TableFile file;
    if (!open(file, FileAccess::readOnly)) {
        return false;
    }
    const auto size = static_cast<std::int64_t>(recordSize);
    // The division drops a partial last record: 30 bytes at 14 each hold 2 records, so ID 3 is
    // refused.
    if (id > file.length() / size ||
        !file.readAt((static_cast<std::int64_t>(id) - 1) * size, buffer, recordSize)) {
        return false;
    }
    // For a free slot the buffer has been overwritten even though the result is false.
    return (loadLittleEndian<std::uint32_t>(buffer) & kInUseBit) != 0;
}
