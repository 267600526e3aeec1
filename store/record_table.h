// The family of table operations, written once for every record layout.
//
// A layout is a description (see store/tabellen.h):
//   Record                 the record class
//   kRecordSize            bytes per file record
//   Fields                 FieldList of the fields after the header, in file order
//   kNodePosition          member whose value select by example copies into
//                          the node's nPos, or nullptr
//   kEntryLine, kExitLine  RecordLine of select by example (example / stored values)
//   kAllocationById, kAllocationByExample   AllocationLine of the result record
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "shell/log.h"
#include "store/byte_order.h"
#include "store/record_layout.h"
#include "store/tabelle.h"
#include "store/table_file.h"

template <class Layout>
class RecordTable : public Tabelle, public Layout::Record {
  public:
    using Record = typename Layout::Record;
    static constexpr std::size_t kRecordSize = Layout::kRecordSize;
    static_assert(Layout::Fields::coverRecord(kRecordSize),
                  "the fields must cover the record after its header without gap or overlap");

    std::int32_t recordSize() override { return static_cast<std::int32_t>(kRecordSize); }

    ListenElement* selectAll() override {
        writeLog(kLevelTable, "-> selectAll from %s", strName.c_str());
        return select(Record{});
    }

    bool remove(std::int32_t id, bool reinit) override {
        return freeSlot(id, reinit, aBuffer, kRecordSize);
    }

    std::int32_t init() override { return scanSlots(kRecordSize); }

    // Select by ID: a one-node list with the live record id, or null. The
    // node's nPos stays 0.
    ListenElement* select(std::int32_t id) override {
        if (!readLiveSlot(id, aBuffer, kRecordSize)) {
            return nullptr;
        }
        Record stored;
        decode(stored, aBuffer);
        Record* result = newResultRecord(stored);
        if (result == nullptr) {
            return nullptr;
        }
        Layout::kAllocationById.write(*result);
        ListenElement* node = appendElement(result, nullptr);
        if (node == nullptr) {
            std::free(result);
        }
        return node;
    }

    // Select by example: every live record that passes the example's tests,
    // in file order. A zero number and an empty text do not narrow, so a
    // constructed record selects every live record.
    ListenElement* select(Record example) {
        Layout::Fields::terminateTexts(example);
        Layout::kEntryLine.write(example, strName);
        ListenElement* last = nullptr;
        forEachLive([&](const Record& stored) {
            if ((example.nId >= 1 && example.nId != stored.nId) ||
                !Layout::Fields::passes(example, stored)) {
                return;
            }
            Record* result = newResultRecord(stored);
            if (result == nullptr) {
                return;  // out of memory: this record is left out
            }
            Layout::kAllocationByExample.write(*result);
            ListenElement* node = appendElement(result, last);
            if (node == nullptr) {
                std::free(result);
                return;
            }
            last = node;
            if constexpr (!std::is_null_pointer_v<decltype(Layout::kNodePosition)>) {
                node->nPos = result->*Layout::kNodePosition;
            }
            Layout::kExitLine.write(*result, strName);
        });
        return firstElement(last);
    }

    // Visits every live record of the file in file order, decoded into one
    // Record that is reused (valid during the call only): no allocation per
    // record. False when the file could not be opened (strError holds the
    // cause); a read error ends the visit early and sets readErrno.
    template <class Visit>
    bool forEachLive(Visit&& visit) {
        Record record;
        return scanRecords(kRecordSize, [&](const std::uint8_t* bytes) {
            const auto header = loadLittleEndian<std::uint32_t>(bytes);
            if ((header & kInUseBit) == 0) {
                return;
            }
            decode(record, bytes);
            visit(static_cast<const Record&>(record));
        });
    }

  protected:
    std::uint8_t aBuffer[kRecordSize] = {};

  private:
    static void decode(Record& record, const std::uint8_t* bytes) {
        record.nId = static_cast<std::int32_t>(loadLittleEndian<std::uint32_t>(bytes) & kIdMask);
        Layout::Fields::decode(record, bytes);
    }

    // A result record holding a copy of stored: a zeroed block of the C
    // allocator made a live Record; null when it cannot be allocated.
    static Record* newResultRecord(const Record& stored) {
        void* block = std::malloc(sizeof(Record));
        if (block == nullptr) {
            return nullptr;
        }
        std::memset(block, 0, sizeof(Record));
        return new (block) Record(stored);
    }
};
