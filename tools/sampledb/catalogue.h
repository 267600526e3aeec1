// The tables the sample writer fills, taken from the store's catalogue
// (store/catalogue.h): their names, their order and their record sizes come
// from the named table classes and their layouts. What stays here is how the
// writer packs a record's fields. Every record starts with a 4-byte
// little-endian header: bit 31 set for a live record, bits 0-30 the ID, equal
// to the 1-based slot number. Texts are NUL-padded to their width, without a
// NUL when full.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "store/catalogue.h"

namespace sampledb {

inline constexpr std::size_t kLongTextWidth = 128;  // Beschreibung, Extern
inline constexpr std::size_t kTextWidth = 64;       // Titel, Name, Vorname, LABEL, cpText
inline constexpr std::size_t kEanWidth = 16;        // EAN
inline constexpr std::size_t kDateWidth = 8;        // szDatum, "yyyymmdd"

inline constexpr std::size_t kTableCount = std::tuple_size_v<NamedTables>;

// A table by its place in NamedTables, alphabetical by name: the order of the
// summary, and the number of the table's random stream.
enum class Table : std::size_t {};

// The table of named table class T.
template <class T>
inline constexpr Table kTable = []<class... Ts>(std::type_identity<std::tuple<Ts...>>) {
    constexpr bool match[] = {std::is_same_v<T, Ts>...};
    static_assert((std::is_same_v<T, Ts> + ...) == 1, "not a named table of the catalogue");
    std::size_t i = 0;
    while (!match[i]) {
        ++i;
    }
    return Table{i};
}(std::type_identity<NamedTables>{});

// Bytes per record of named table T, from its layout.
template <class T>
constexpr std::size_t recordSizeOf() {
    if constexpr (std::is_base_of_v<TabelleDatenVersion, T>) {
        return TabelleDatenVersionLayout::kRecordSize;
    } else {
        return T::kRecordSize;
    }
}

struct TableInfo {
    std::string_view name;   // table name, the file's base name
    std::size_t recordSize;  // bytes per record
};

// The name and record size of every table, in NamedTables order.
template <std::size_t... I>
constexpr std::array<TableInfo, kTableCount> tableInfos(std::index_sequence<I...>) {
    return {{{std::tuple_element_t<I, NamedTables>::kTableName.view(),
              recordSizeOf<std::tuple_element_t<I, NamedTables>>()}...}};
}
inline constexpr std::array<TableInfo, kTableCount> kTables =
    tableInfos(std::make_index_sequence<kTableCount>());

constexpr const TableInfo& info(Table t) {
    return kTables[static_cast<std::size_t>(t)];
}

}  // namespace sampledb
