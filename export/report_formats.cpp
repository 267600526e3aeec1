#include "export/report_formats.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "export/line_format.h"
#include "export/table_exporter.h"
#include "shell/log.h"

namespace {

// Record-line formats. \" stands for a double quote in the line.
constexpr const char* kIdText = "%06ld %s";
constexpr const char* kLink3 = "%06ld %06ld %06ld %04d";
constexpr const char* kLink4 = "%06ld %06ld %06ld %06ld %04d";
constexpr const char* kBox = "%06ld \"%*.*s\" %06d %06d %s";
constexpr const char* kDvd = "%06ld %04d %02d %02d %06d %04d %06u %06u %032u \"%s\"";
constexpr const char* kFilm = "%06ld %02d %04d %04d";
constexpr const char* kFilter = "%06ld %06ld %02x %06ld %s";
constexpr const char* kPerson = "%06ld %d, %s, %s";
constexpr const char* kTagStempel = "%06ld %d %s";
constexpr const char* kTitel = "%06ld %06ld %04d %04d %s";

constexpr int kEanWidth = 16;  // the box EAN: its first 16 characters, right-aligned

// Formats one record line into the report buffer. The values are passed
// with exactly the types their conversions take: long for %ld, int for %d
// (8- and 16-bit fields zero-extended), unsigned for %u and %x.
class LineFormatter {
  public:
    LineFormatter(std::string& out, const LineFormat& format) : out_(out), format_(format) {}

    template <class... Values>
    void operator()(Values... values) {
        const FormatArg args[] = {FormatArg(values)...};
        format_.appendLine(out_, args, kMaxLineLength - 1);
    }

  private:
    std::string& out_;
    const LineFormat& format_;
};

long id(const Objekt& r) {
    return long{r.nId};
}
int small(unsigned value) {
    return static_cast<int>(value);
}

// The values of one record line, in the order of its format.
void lineOf(LineFormatter& line, const Objekt1& r) {
    line(id(r), r.Beschreibung);
}
void lineOf(LineFormatter& line, const Objekt2& r) {
    line(id(r), long{r.DVD_Id}, long{r.Obj_Id}, small(r.Pos));
}
void lineOf(LineFormatter& line, const Objekt10& r) {
    line(id(r), long{r.FilmId}, long{r.ObjID}, small(r.Pos));
}
void lineOf(LineFormatter& line, const Objekt3& r) {
    line(id(r), long{r.FilmId}, long{r.Obj1ID}, long{r.Fkt_Id}, small(r.Pos));
}
void lineOf(LineFormatter& line, const Objekt6& r) {
    line(id(r), long{r.FilmId}, long{r.Spr_Id}, long{r.Ton_Id}, small(r.Pos));
}
void lineOf(LineFormatter& line, const Objekt7& r) {
    line(id(r), long{r.Box_Id}, long{r.DVD_Id}, long{r.Sb_Id}, small(r.Pos));
}
void lineOf(LineFormatter& line, const Objekt15& r) {
    line(id(r), long{r.VormId}, long{r.Obj_Typ}, long{r.Obj_Id}, small(r.Pos));
}
void lineOf(LineFormatter& line, const Objekt12& r) {
    line(id(r), kEanWidth, kEanWidth, r.EAN, int{r.VerpId}, int{r.Zus_Id}, r.cpText);
}
void lineOf(LineFormatter& line, const Objekt9& r) {
    line(id(r), small(r.Jahr), small(r.RC), small(r.OPT), int{r.FORMAT}, small(r.Len),
         unsigned{r.Low}, unsigned{r.High}, unsigned{r.SN}, r.LABEL);
}
void lineOf(LineFormatter& line, const Objekt5& r) {
    line(id(r), small(r.FSK), small(r.Len), small(r.Jahr));
}
void lineOf(LineFormatter& line, const Objekt13& r) {
    line(id(r), long{r.FiltNr}, unsigned{r.Tp}, long{r.Intern}, r.Extern);
}
void lineOf(LineFormatter& line, const Objekt8& r) {
    line(id(r), small(r.I), r.Name, r.Vorname);
}
void lineOf(LineFormatter& line, const Objekt11& r) {
    line(id(r), small(r.T), r.Beschreibung);
}
void lineOf(LineFormatter& line, const Objekt4& r) {
    line(id(r), long{r.Obj_Id}, small(r.Typ), small(r.Pos), r.Titel);
}

// Lines are written in chunks of about this size through one open.
constexpr std::size_t kChunkSize = 1 << 18;

// Reads every live record of the table through select by example with a
// freshly constructed example record, formats the lines, appends them to the
// report and frees the list: the file's bytes, and the place of any
// diagnostic lines of the select and of delListe, are those of writing the
// lines one by one.
template <auto Table, class Record>
RecordLines recordLines(TableExporter& exporter, const char* lineFormat) {
    static const LineFormat compiled(lineFormat);
    auto& table = exporter.*Table;
    table.strError.clear();
    ListenElement* list = table.select(Record{});

    RecordLines result;
    if (!table.strError.empty()) {
        result.causeCode = std::atoi(table.strError.c_str());
    }
    if (list != nullptr) {
        LogAppender report;
        std::string chunk;
        chunk.reserve(kChunkSize + kMaxLineLength + 2);
        LineFormatter line(chunk, compiled);
        for (const ListenElement* node = list; node != nullptr; node = node->pNext) {
            lineOf(line, *static_cast<const Record*>(node->pObjekt));
            ++result.records;
            if (chunk.size() >= kChunkSize) {
                report.append(chunk);
                chunk.clear();
            }
        }
        report.append(chunk);
        result.written = report.close();
        result.writeErrno = report.error();
        table.delListe(list);
    }
    return result;
}

// Banner, header, ruler and line format of each report, by table number.
const ReportFormat kReports[kTableCount] = {
    {"tbAlias", 19, "### tbAlias     ###", "  ID   Beschreibung", kIdText,
     &recordLines<&TableExporter::alias, Objekt1>},  // 1
    {"tbBildformate", 21, "### tbBildformate ###", "  ID   Beschreibung ", kIdText,
     &recordLines<&TableExporter::bildformate, Objekt1>},  // 2
    {"tbBox", 46, "### tbBox                                  ###",
     " ID            EAN        VerpId Zus_Id cpText", kBox,
     &recordLines<&TableExporter::box, Objekt12>},  // 3
    {"tbBox_Extras", 24, "### tbBox_Extras     ###", " ID    DVD_Id Obj_Id Pos", kLink3,
     &recordLines<&TableExporter::boxExtras, Objekt2>},  // 4
    {"tbDVD_Box", 31, "### tbDVD_Box               ###", " ID    Box_Id DVD_Id Sb_Id  Pos", kLink4,
     &recordLines<&TableExporter::dvdBox, Objekt7>},  // 5
    {"tbDVD", 87,
     "### tbDVD                                                                           ###",
     " ID    Jahr RC OPT FORMAT Len     Low     High                 SN                 LABEL",
     kDvd, &recordLines<&TableExporter::dvd, Objekt9>},  // 6
    {"tbDVD_Extras", 24, "### tbDVD_Extras     ###", " ID    DVD_Id Obj_Id Pos", kLink3,
     &recordLines<&TableExporter::dvdExtras, Objekt2>},  // 7
    {"tbDVD_Film", 24, "### tbDVD_Film       ###", " ID    DVD_Id Obj_Id Pos", kLink3,
     &recordLines<&TableExporter::dvdFilm, Objekt2>},  // 8
    {"tbExtras", 19, "### tbExtras    ###", "  ID   Beschreibung", kIdText,
     &recordLines<&TableExporter::extras, Objekt1>},  // 9
    {"tbFilm", 19, "### tbFilm      ###", " ID    FSK Len Jahr", kFilm,
     &recordLines<&TableExporter::film, Objekt5>},  // 10
    {"tbFilm_Alias", 24, "### tbFilm_Alias     ###", " ID    F_Pers Alias  Pos", kLink3,
     &recordLines<&TableExporter::filmAlias, Objekt2>},  // 11
    {"tbFilm_Bildformat", 26, "### tbFilm_Bildformate ###", "  ID   FilmId ObjID  Pos", kLink3,
     &recordLines<&TableExporter::filmBildformat, Objekt10>},  // 12
    {"tbFilm_Fkt", 26, "### tbFilm_Fkt         ###", "  ID   FilmId ObjID  Pos", kLink3,
     &recordLines<&TableExporter::filmFkt, Objekt10>},  // 13
    {"tbFilm_Genre", 24, "### tbFilm_Genre     ###", "  ID   FilmId ObjID  Pos", kLink3,
     &recordLines<&TableExporter::filmGenre, Objekt10>},  // 14
    {"tbFilm_Person", 31, "### tbFilm_Person           ###", "  ID   FilmId Obj1ID Fkt_Id Pos",
     kLink4, &recordLines<&TableExporter::filmPerson, Objekt3>},  // 15
    {"tbFilm_Sprachen", 31, "### tbFilm_Sprachen         ###", " ID    FilmId Spr_Id Ton_Id Pos",
     kLink4, &recordLines<&TableExporter::filmSprachen, Objekt6>},  // 16
    {"tbFilm_Untertitel", 25, "### tbFilm_Untertitel ###", "  ID   FilmId Obj1ID Pos", kLink3,
     &recordLines<&TableExporter::filmUntertitel, Objekt10>},  // 17
    {"tbFilter", 20, "### tbFilter ###", "  ID   FiltNr Tp Intern Extern", kFilter,
     &recordLines<&TableExporter::filter, Objekt13>},  // 18
    {"tbFilterName", 20, "### tbFilterName ###", "  ID   Beschreibung", kIdText,
     &recordLines<&TableExporter::filterName, Objekt1>},  // 19
    {"tbFormate", 19, "### tbFormate   ###", "  ID   Beschreibung", kIdText,
     &recordLines<&TableExporter::formate, Objekt1>},  // 20
    {"tbFunktion", 18, "### tbFunktion ###", " ID     Text      ", kIdText,
     &recordLines<&TableExporter::funktion, Objekt1>},  // 21
    {"tbGenre", 19, "### tbGenre     ###", "  ID   Beschreibung", kIdText,
     &recordLines<&TableExporter::genre, Objekt1>},  // 22
    {"tbPerson", 27, "### tbPerson            ###", " ID    I  Name, Vorname    ", kPerson,
     &recordLines<&TableExporter::person, Objekt8>},  // 23
    {"tbSprachen", 19, "### tbSprachen  ###", "  ID   Beschreibung", kIdText,
     &recordLines<&TableExporter::sprachen, Objekt1>},  // 24
    {"tbTagStempel", 22, "###  tbTagStempel  ###", "  ID   T Beschreibung ", kTagStempel,
     &recordLines<&TableExporter::tagStempel, Objekt11>},  // 25
    {"tbTitel", 29, "### tbTitel               ###", " ID    Obj_Id Typ   Pos Titel", kTitel,
     &recordLines<&TableExporter::titel, Objekt4>},  // 26
    {"tbTonformate", 20, "### tbTonformate ###", "  ID   Beschreibung ", kIdText,
     &recordLines<&TableExporter::tonformate, Objekt1>},  // 27
    {"tbVerpackung", 20, "### tbVerpackung ###", "  ID   Beschreibung ", kIdText,
     &recordLines<&TableExporter::verpackung, Objekt1>},  // 28
    {"tbVormerk2", 34, "###        tbVormerk2          ###", "  ID   VormId Obj_Typ Obj_Id Pos  ",
     kLink4, &recordLines<&TableExporter::vormerk2, Objekt15>},  // 29
    {"tbVormerkName", 21, "### tbVormerkName ###", "  ID   Beschreibung  ", kIdText,
     &recordLines<&TableExporter::vormerkName, Objekt1>},  // 30
};

}  // namespace

const ReportFormat& reportFormat(int number) {
    return kReports[number - 1];
}
