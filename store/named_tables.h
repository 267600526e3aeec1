// The named tables: one class per table file, each its layout with the table
// name, which is the base name of the file in the data directory
// (tbFilm_Untertitel reads Film_Untertitel.dat). Constructing one opens no file.
#pragma once

#include <algorithm>
#include <cstddef>

#include "store/tabelle_daten_version.h"
#include "store/tabellen.h"

// A table name as a template argument.
template <std::size_t N>
struct TableName {
    consteval TableName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// A layout class with its table name set.
template <class LayoutClass, TableName Name>
class NamedTable : public LayoutClass {
  public:
    NamedTable() { this->strName = Name.text; }
};

class tbAlias : public NamedTable<Tabelle1, "Alias"> {};
class tbBildformate : public NamedTable<Tabelle1, "Bildformate"> {};
class tbBox : public NamedTable<Tabelle12, "Box"> {};
class tbBox_Extras : public NamedTable<Tabelle2, "Box_Extras"> {};
class tbDatenVersion : public NamedTable<TabelleDatenVersion, "DatenVersion"> {};
class tbDVD : public NamedTable<Tabelle9, "DVD"> {};
class tbDVD_Box : public NamedTable<Tabelle7, "DVD_Box"> {};
class tbDVD_Extras : public NamedTable<Tabelle2, "DVD_Extras"> {};
class tbDVD_Film : public NamedTable<Tabelle2, "DVD_Film"> {};
class tbExtras : public NamedTable<Tabelle1, "Extras"> {};
class tbFilm : public NamedTable<Tabelle5, "Film"> {};
class tbFilm_Alias : public NamedTable<Tabelle2, "Film_Alias"> {};
class tbFilm_Bildformat : public NamedTable<Tabelle10, "Film_Bildformat"> {};
class tbFilm_Fkt : public NamedTable<Tabelle10, "Film_Fkt"> {};
class tbFilm_Genre : public NamedTable<Tabelle10, "Film_Genre"> {};
class tbFilm_Person : public NamedTable<Tabelle3, "Film_Person"> {};
class tbFilm_Sprachen : public NamedTable<Tabelle6, "Film_Sprachen"> {};
class tbFilm_Untertitel : public NamedTable<Tabelle10, "Film_Untertitel"> {};
class tbFilter : public NamedTable<Tabelle13, "Filter"> {};
class tbFilterName : public NamedTable<Tabelle1, "FilterName"> {};
class tbFormate : public NamedTable<Tabelle1, "Formate"> {};
class tbFunktion : public NamedTable<Tabelle1, "Funktion"> {};
class tbGenre : public NamedTable<Tabelle1, "Genre"> {};
class tbPerson : public NamedTable<Tabelle8, "Person"> {};
class tbSprachen : public NamedTable<Tabelle1, "Sprachen"> {};
class tbTagStempel : public NamedTable<Tabelle11, "TagStempel"> {};
class tbTitel : public NamedTable<Tabelle4, "Titel"> {};
class tbTonformate : public NamedTable<Tabelle1, "Tonformate"> {};
class tbVerpackung : public NamedTable<Tabelle1, "Verpackung"> {};
class tbVormerk : public NamedTable<Tabelle14, "Vormerk"> {};
class tbVormerk2 : public NamedTable<Tabelle15, "Vormerk2"> {};
class tbVormerkName : public NamedTable<Tabelle1, "VormerkName"> {};
