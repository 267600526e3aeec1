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
        Record* result = newResultRecord(aBuffer);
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
        TableFile file;
        if (!open(file, FileAccess::readOnly)) {
            return nullptr;
        }
        ListenElement* last = nullptr;
        RecordReader records(file, kRecordSize);
        while (const std::uint8_t* bytes = records.next()) {
            const auto header = loadLittleEndian<std::uint32_t>(bytes);
            if ((header & kInUseBit) == 0) {
                continue;
            }
            const auto id = static_cast<std::int32_t>(header & kIdMask);
            if ((example.nId >= 1 && example.nId != id) ||
                !Layout::Fields::passes(example, bytes)) {
                continue;
            }
            Record* result = newResultRecord(bytes);
            if (result == nullptr) {
                continue;  // out of memory: this record is left out
            }
            Layout::kAllocationByExample.write(*result);
            ListenElement* node = appendElement(result, last);
            if (node == nullptr) {
                std::free(result);
                continue;
            }
            last = node;
            if constexpr (!std::is_null_pointer_v<decltype(Layout::kNodePosition)>) {
                node->nPos = result->*Layout::kNodePosition;
            }
            Layout::kExitLine.write(*result, strName);
        }
        return firstElement(last);
    }

  protected:
    std::uint8_t aBuffer[kRecordSize] = {};

  private:
    // A result record filled from the file record at bytes: a zeroed block of
    // the C allocator made a live Record; null when it cannot be allocated.
    static Record* newResultRecord(const std::uint8_t* bytes) {
        void* block = std::malloc(sizeof(Record));
        if (block == nullptr) {
            return nullptr;
        }
        std::memset(block, 0, sizeof(Record));
        Record* result = new (block) Record();
        result->nId = static_cast<std::int32_t>(loadLittleEndian<std::uint32_t>(bytes) & kIdMask);
        Layout::Fields::decode(*result, bytes);
        return result;
    }
};
