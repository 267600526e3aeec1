// The base of every table: a table file of fixed-size records in the data
// directory (record layout: store/FORMAT.md), the result lists in which the
// look-ups hand records back, and the base record class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/table_file.h"

// Record header: bit 31 marks a live record, bits 0 to 30 hold its ID, which
// is its 1-based slot number.
inline constexpr std::uint32_t kInUseBit = 0x80000000u;
inline constexpr std::uint32_t kIdMask = 0x7fffffffu;
inline constexpr std::size_t kHeaderSize = 4;

// Base of every record class: the record ID.
class Objekt {
  public:
    Objekt() = default;
    Objekt(const Objekt&) = default;
    Objekt& operator=(const Objekt&) = default;
    virtual ~Objekt() = default;

    std::int32_t nId = 0;
};

// One node of a doubly linked result list. Nodes and the records they carry
// are blocks of the C allocator, released by Tabelle::delListe.
struct ListenElement {
    Objekt* pObjekt;
    ListenElement* pPrev;
    ListenElement* pNext;
    std::uint8_t bReserved;
    std::uint16_t nPos;  // the record's Pos, for layouts whose select by example copies it
    std::uint32_t lReserved;
};

class Tabelle {
  public:
    Tabelle() = default;
    Tabelle(const Tabelle&) = delete;
    Tabelle& operator=(const Tabelle&) = delete;
    virtual ~Tabelle() = default;

    // Runs init() and returns the number of live records it found.
    virtual std::int32_t count();
    // Record size in bytes; 0 for a table without a layout.
    virtual std::int32_t recordSize();
    // The first node of a list of every live record, or null.
    virtual ListenElement* selectAll();
    // Frees slot id; re-runs init() afterwards when reinit is set and it succeeded.
    virtual bool remove(std::int32_t id, bool reinit);
    // Scans the file: fills nCount and aFreeIds, returns the ID a new record would take.
    virtual std::int32_t init();
    // A one-node list with record id, or null.
    virtual ListenElement* select(std::int32_t id);
    // Counts the live records into nCount and the free slots into freeSlots
    // in one pass, in constant memory (aFreeIds stays as it was). False when
    // the file could not be opened (openCause says why).
    bool countSlots(std::size_t& freeSlots);

    // Opens the table's file, the data directory followed by strName and
    // ".dat"; when no file has that exact name, the one file whose name
    // matches it without regard to case (several: cause 1). Sets openCause;
    // on failure sets strError to the cause code, logs it and returns false.
    bool open(TableFile& file, FileAccess access);

    // A new node carrying pObjekt, or null when it cannot be allocated.
    ListenElement* newElement(Objekt* pObjekt);
    // Appends a node carrying pObjekt to the list pList belongs to (null
    // starts a new list). Returns the new node, or null when pObjekt is null
    // or no node can be allocated.
    ListenElement* appendElement(Objekt* pObjekt, ListenElement* pList);
    ListenElement* firstElement(ListenElement* pNode);
    ListenElement* lastElement(ListenElement* pNode);
    // Releases the whole list pList belongs to, with its records.
    void delListe(ListenElement* pList);

    bool bFlag = false;
    std::string strName;
    std::string strError;
    std::int32_t nCount = 0;
    std::vector<std::uint32_t> aFreeIds;
    // The cause code of the last open of the file (strError keeps the last
    // failure's as text until cleared): kCauseNone when it opened.
    int openCause = kCauseNone;
    // What the last open found at the name when it refused it (a link or a
    // file of several names for writing, a file that is not regular).
    Refusal openRefusal = Refusal::none;
    // errno of the read error that cut the last scan of the file short (init,
    // the selects, forEachLive); 0 when the file was read to its end.
    int readErrno = 0;
    // The whole records of the file that the last scan read, and the bytes
    // after the last of them when the file ends inside a record (0 when it
    // ends at a record's end, or a read error ended the scan).
    std::uint64_t fileRecords = 0;
    std::size_t trailingBytes = 0;

  protected:
    // The one pass over the table file: opens it for reading and hands each
    // whole record (recordSize bytes, valid during the call) to visit, in
    // file order. False when the file could not be opened (strError holds
    // the cause); a read error ends the pass early and sets readErrno; fileRecords
    // and trailingBytes tell how the file ended.
    template <class Visit>
    bool scanRecords(std::size_t recordSize, Visit&& visit) {
        readErrno = 0;
        fileRecords = 0;
        trailingBytes = 0;
        TableFile file;
        if (!open(file, FileAccess::readOnly)) {
            return false;
        }
        RecordReader records(file, recordSize);
        while (const std::uint8_t* record = records.next()) {
            visit(record);
        }
        readErrno = records.error();
        fileRecords = records.wholeRecords();
        trailingBytes = readErrno == 0 ? records.trailingBytes() : 0;
        return true;
    }

    // The family's slot operations for a layout of recordSize bytes; buffer
    // holds one record.
    std::int32_t scanSlots(std::size_t recordSize);
    bool freeSlot(std::int32_t id, bool reinit, std::uint8_t* buffer, std::size_t recordSize);
    // Reads live record id into buffer. False when id is out of range, the
    // file cannot be opened or the slot is free.
    bool readLiveSlot(std::int32_t id, std::uint8_t* buffer, std::size_t recordSize);
};

// True when writeLog would write a line of this level: lets the per-record
// paths skip building their arguments.
bool logEnabled(std::uint32_t level);
