// Writing one table file: live records in ID order with the removed slots
// between and after them, through a large buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sampledb {

// Where the live records of a table lie among its slots. Live record k
// (0-based) has ID idOf(k); every slot without a live record is removed.
struct SlotPlan {
    std::uint64_t live = 0;
    std::uint64_t firstFree = 0;     // slot of the first removed record; 0: none between live ones
    std::uint64_t gap = 0;           // removed records recur every gap slots from firstFree (>= 2)
    std::uint64_t trailingFree = 0;  // removed records after the last live one
    std::uint64_t jumpAt = 0;        // when > 0: live records from this index on
    std::uint64_t jumpTo = 0;        //   continue at ID jumpTo, the slots skipped are removed

    std::uint64_t idOf(std::uint64_t k) const;
    std::uint64_t slots() const { return (live == 0 ? 0 : idOf(live - 1)) + trailingFree; }
};

class TableFile {
  public:
    // Creates or truncates path; throws std::system_error when it cannot.
    TableFile(const std::string& path, std::size_t recordSize, const SlotPlan& plan);
    ~TableFile();
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // Starts the next live record of the plan, after writing the removed slots
    // before it, and returns its ID. The fields follow in file order.
    std::uint32_t record();
    TableFile& u8(std::uint8_t v);
    TableFile& u16(std::uint16_t v);
    TableFile& u32(std::uint32_t v);
    TableFile& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // NUL-padded to width; a longer text is cut to the width.
    TableFile& text(std::string_view s, std::size_t width);

    // Writes the trailing removed slots and closes the file; requires every
    // live record of the plan to have been written. Throws std::system_error
    // on a write failure.
    void close();

    std::uint64_t liveWritten() const { return written_; }
    std::uint64_t slotsWritten() const { return nextSlot_ - 1; }

  private:
    void endRecord();
    void removedSlot(std::uint32_t id);
    void reserve();
    void flush();
    unsigned char* field(std::size_t width);

    std::string path_;
    std::size_t recordSize_;
    SlotPlan plan_;
    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
    std::size_t recordStart_ = 0;
    bool inRecord_ = false;
    std::uint64_t written_ = 0;   // live records written
    std::uint64_t nextSlot_ = 1;  // slot number of the next record
};

}  // namespace sampledb
