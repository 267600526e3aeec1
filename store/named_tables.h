// The named tables: one class per table file, each its layout with the table
// name, which is the base name of the file in the data directory.
#pragma once

#include "store/tabelle_daten_version.h"
#include "store/tabellen.h"

class tbDatenVersion : public TabelleDatenVersion {
  public:
    tbDatenVersion() { strName = "DatenVersion"; }
};
