// The texts of the sample database, as Windows-1252 bytes: the fixed entries
// of the reference tables and the generated titles, names and codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/sampledb/catalogue.h"
#include "tools/sampledb/rng.h"

namespace sampledb {

// Entries of a table of the ID-and-text layout, in ID order; empty for other tables.
std::span<const std::string_view> descriptionEntries(Table t);

struct TagStempelEntry {
    std::uint8_t T;
    std::string_view Beschreibung;
};
std::span<const TagStempelEntry> tagStempelEntries();

struct FilterEntry {
    std::size_t filterName;  // entry index in FilterName
    std::uint8_t Tp;
    std::optional<Table> internTable;  // Intern is the ID of entry intern of this table,
    std::int32_t intern;               // or, without a table, the number intern itself
    std::string_view Extern;
};
std::span<const FilterEntry> filterEntries();

// Box texts other than the EAN; the empty text is among them.
std::span<const std::string_view> boxTexts();

struct FilmTitles {
    std::string german;       // Typ 1
    std::string original;     // Typ 2
    std::string alternative;  // Typ 3
};
// The titles of film k (0-based); the same for the same seed and k.
FilmTitles filmTitles(std::uint64_t seed, std::uint64_t film);

struct PersonName {
    std::string_view Name;
    std::string_view Vorname;
};
PersonName personName(std::uint64_t seed, std::uint64_t person);

// A volume label made from a title: upper-case letters, digits and '_'.
std::string volumeLabel(std::string_view title);

// The EAN of box k: mostly EAN-13, every fiftieth a 16-character code, and a
// few short ones (EAN-8, UPC-A).
std::string boxEan(Rng& rng, std::uint64_t box);

// Texts that fill their field exactly, without a NUL.
inline constexpr std::string_view kFullTitel =
    "Die unglaubliche und wahrhaftige Geschichte vom Kapit\xe4n Ohnebart";
inline constexpr std::string_view kFullName =
    "Graf von Hohenlohe-Langenburg-Schillingsf\xfcrst zu Waldenfels-Roth";
inline constexpr std::string_view kFullLabel =
    "THE_COMPLETE_EXTENDED_COLLECTORS_EDITION_DISC_ONE_OF_FOUR_PAL_R2";
inline constexpr std::string_view kFullBoxText =
    "Limitierte Sammleredition im Holzschuber mit Booklet und Postern";
static_assert(kFullTitel.size() == kTextWidth && kFullName.size() == kTextWidth);
static_assert(kFullLabel.size() == kTextWidth && kFullBoxText.size() == kTextWidth);

}  // namespace sampledb
