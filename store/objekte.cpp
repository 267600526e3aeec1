/*
 * Assigns a record, leaving array bytes past the NUL unchanged.
 */
#include "store/objekte.h"

#include <cstring>

Objekt1& Objekt1::operator=(const Objekt1& other) {
    nId = other.nId;
    const std::size_t length = ::strnlen(other.Beschreibung, sizeof Beschreibung - 1);
    // Self-assignment overlaps, which memcpy does not allow.
    std::memmove(Beschreibung, other.Beschreibung, length);
    Beschreibung[length] = '\0';
    return *this;
}
