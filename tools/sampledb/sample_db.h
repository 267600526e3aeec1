// Sample ZELVO databases: the 32 table files of a plausible German DVD
// collection, written into <installDir>/Daten/ for tests, demonstrations and
// benchmarks. The tables, their names and record sizes are those of the
// store's catalogue (store/catalogue.h); the records are encoded here field by
// field, independently of the store's reading code, so that a sample also
// checks the reader.
//
// Texts are Windows-1252 bytes. Every link field names a live record:
//   Titel         Obj_Id -> Film (Typ 1 German, 2 original, 3 alternative title)
//   Film_Person   FilmId -> Film, Obj1ID -> Person, Fkt_Id -> Funktion
//   Film_Fkt      FilmId -> Film, ObjID -> Funktion
//   Film_Genre    FilmId -> Film, ObjID -> Genre
//   Film_Bildformat  FilmId -> Film, ObjID -> Bildformate
//   Film_Untertitel  FilmId -> Film, ObjID -> Sprachen
//   Film_Sprachen FilmId -> Film, Spr_Id -> Sprachen, Ton_Id -> Tonformate
//   Film_Alias    DVD_Id (F_Pers) -> Person, Obj_Id (Alias) -> Alias
//   DVD           FORMAT -> Formate
//   DVD_Film      DVD_Id -> DVD, Obj_Id -> Film
//   DVD_Extras    DVD_Id -> DVD, Obj_Id -> Extras
//   Box           VerpId -> Verpackung, Zus_Id -> 0 or Box
//   Box_Extras    DVD_Id -> Box, Obj_Id -> Extras
//   DVD_Box       Box_Id -> Box, DVD_Id -> DVD (every DVD once), Sb_Id -> 0 or Box
//   Filter        FiltNr -> FilterName
//   Vormerk       Wert1 -> VormerkName, Wert2 a date (yyyymmdd), Wert3 its Vormerk2 count
//   Vormerk2      VormId -> Vormerk, Obj_Typ 1, 2, 3 with Obj_Id -> Film, DVD, Box
// Link records come grouped by their first link, with Pos 1..n in each group;
// only the last Vormerk2 record has Pos 65535.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SampleOptions {
    std::uint64_t records = 300;  // approximate number of live records in all tables
    std::uint32_t seed = 1;       // the same seed and size give the same bytes
};

struct TableSummary {
    std::string name;            // table name, the base name of its file
    std::size_t recordSize = 0;  // bytes per record
    std::uint64_t slots = 0;     // records in the file, live and removed
    std::uint64_t live = 0;      // records in use

    std::uint64_t freeSlots() const { return slots - live; }
    bool operator==(const TableSummary&) const = default;
};

struct SampleSummary {
    std::vector<TableSummary> tables;  // all 32, alphabetical by name

    std::uint64_t totalLive() const;
    const TableSummary* find(std::string_view name) const;  // null for an unknown name
    bool operator==(const SampleSummary&) const = default;
};

// The 32 table names, alphabetical.
std::vector<std::string_view> sampleTableNames();

// Record size of a table file; 0 for an unknown table name.
std::size_t sampleRecordSize(std::string_view tableName);

// What writeSampleInstallation writes for these options, without writing.
//
// Every table gets at least one live record; the reference tables hold up to
// their fixed entries (fewer in a very small sample) and the rest scales with
// options.records, the link tables taking most, none more than about a tenth.
// Some tables carry removed slots; from a million records on, the last films
// have seven-digit IDs. Throws std::length_error when a table would need IDs
// beyond 31 bits.
SampleSummary planSampleInstallation(const SampleOptions& options);

// Writes <installDir>/Daten/<TableName>.dat for all 32 tables, creating the
// directories and replacing existing table files. Throws std::system_error
// when a directory or file cannot be written, std::length_error as above.
SampleSummary writeSampleInstallation(const std::string& installDir, const SampleOptions& options);
