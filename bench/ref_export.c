/* The benchmark's reference: the 30 reports written by plain, hand-tuned C,
 * with nothing of the exporter's own. A function per record layout formats
 * its line with digit-pair tables and memcpy; a value outside what those fast
 * paths write (negative, wider than its field) goes through snprintf. Every
 * table file is read in blocks of whole records, every report is written
 * through one buffer straight to its file: no temporary file, no lock, no
 * sync, no log. The benchmark checks that its reports are byte for byte the
 * exporter's.
 *
 *   ref_export DATA_DIR OUT_DIR      (both ending in '/')
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 128 * 1024, kOutSize = 256 * 1024, kLineRoom = 2048 };

static const char kPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

static uint32_t u16at(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
static uint32_t u32at(const unsigned char* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
static int32_t i32at(const unsigned char* p) {
    return (int32_t)u32at(p);
}

/* Exactly 2, 4, 6 or 8 digits of v, which is below 10^n: v / 10^(n-2) in
 * fixed point with 57 fraction bits, two digits from its integer part, then
 * two more from each multiplication of the fraction by 100 (exact for every
 * v below 10^n while 10^(2n-2) <= 2^57). */
#define FRACTION_BITS 57
#define FRACTION_MASK ((UINT64_C(1) << FRACTION_BITS) - 1)
static char* digitsFixed(char* o, uint32_t v, int n, uint64_t scale) {
    uint64_t t = (uint64_t)v * scale;
    memcpy(o, kPairs + 2 * (t >> FRACTION_BITS), 2);
    for (int k = 2; k < n; k += 2) {
        t = (t & FRACTION_MASK) * 100;
        memcpy(o + k, kPairs + 2 * (t >> FRACTION_BITS), 2);
    }
    return o + n;
}
#define SCALE(power) (((UINT64_C(1) << FRACTION_BITS) + (power)-1) / (power))
static char* digits2(char* o, uint32_t v) {
    memcpy(o, kPairs + 2 * v, 2);
    return o + 2;
}
static char* digits4(char* o, uint32_t v) {
    return digitsFixed(o, v, 4, SCALE(100));
}
static char* digits6(char* o, uint32_t v) {
    return digitsFixed(o, v, 6, SCALE(10000));
}
static char* digits8(char* o, uint32_t v) {
    return digitsFixed(o, v, 8, SCALE(1000000));
}

/* Plain digits of v. */
static char* plain(char* o, uint32_t v) {
    char buf[10];
    char* p = buf + sizeof buf;
    while (v >= 100) {
        p -= 2;
        memcpy(p, kPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        p -= 2;
        memcpy(p, kPairs + 2 * v, 2);
    } else {
        *--p = (char)('0' + v);
    }
    memcpy(o, p, (size_t)(buf + sizeof buf - p));
    return o + (buf + sizeof buf - p);
}

/* %06ld and %06d of a signed field, %06u, %04d and %02d of an unsigned one:
 * digit pairs while the value fills the width, plain digits beyond it;
 * snprintf for a negative value. */
static char* zero6(char* o, int32_t v) {
    if (v < 0) {
        return o + snprintf(o, 40, "%06ld", (long)v);
    }
    return v < 1000000 ? digits6(o, (uint32_t)v) : plain(o, (uint32_t)v);
}
static char* zero6u(char* o, uint32_t v) {
    return v < 1000000 ? digits6(o, v) : plain(o, v);
}
static char* zero4(char* o, uint32_t v) {
    return v < 10000 ? digits4(o, v) : plain(o, v);
}
static char* zero2(char* o, uint32_t v) {
    return v < 100 ? digits2(o, v) : plain(o, v);
}
static char* zero32(char* o, uint32_t v) { /* 22 zeros, then 10 digits */
    memset(o, '0', 22);
    o = digits2(o + 22, v / 100000000);
    return digits8(o, v % 100000000);
}

/* A text field of width bytes (NUL-padded, or full without NUL), each line
 * feed written as CR LF. */
static char* text(char* o, const unsigned char* field, size_t width) {
    const char* t = (const char*)field;
    size_t n = strnlen(t, width);
    const char* lf;
    while ((lf = memchr(t, '\n', n)) != NULL) {
        const size_t k = (size_t)(lf - t);
        memcpy(o, t, k);
        o += k;
        *o++ = '\r';
        *o++ = '\n';
        t += k + 1;
        n -= k + 1;
    }
    memcpy(o, t, n);
    return o + n;
}

static char* end(char* o) {
    o[0] = '\r';
    o[1] = '\n';
    return o + 2;
}

#define SP(o) (*(o)++ = ' ')

/* One function per record line; r is the record, its ID is in the header. */
static char* lineText(char* o, const unsigned char* r, int32_t id) { /* %06ld %s */
    o = zero6(o, id);
    SP(o);
    return end(text(o, r + 4, 128));
}
static char* lineLink2(char* o, const unsigned char* r, int32_t id) { /* %06ld %06ld %06ld %04d */
    o = zero6(o, id);
    SP(o);
    o = zero6(o, i32at(r + 4));
    SP(o);
    o = zero6(o, i32at(r + 8));
    SP(o);
    return end(zero4(o, u16at(r + 12)));
}
static char* lineLink3(char* o, const unsigned char* r, int32_t id) { /* 4 x %06ld %04d */
    o = zero6(o, id);
    SP(o);
    o = zero6(o, i32at(r + 4));
    SP(o);
    o = zero6(o, i32at(r + 8));
    SP(o);
    o = zero6(o, i32at(r + 12));
    SP(o);
    return end(zero4(o, u16at(r + 16)));
}
static char* lineTitel(char* o, const unsigned char* r, int32_t id) { /* %06ld %06ld %04d %04d %s */
    o = zero6(o, id);
    SP(o);
    o = zero6(o, i32at(r + 4));
    SP(o);
    o = zero4(o, r[8]);
    SP(o);
    o = zero4(o, u16at(r + 73));
    SP(o);
    return end(text(o, r + 9, 64));
}
static char* lineFilm(char* o, const unsigned char* r, int32_t id) { /* %06ld %02d %04d %04d */
    o = zero6(o, id);
    SP(o);
    o = zero2(o, r[4]);
    SP(o);
    o = zero4(o, u16at(r + 5));
    SP(o);
    return end(zero4(o, u16at(r + 7)));
}
static char* linePerson(char* o, const unsigned char* r, int32_t id) { /* %06ld %d, %s, %s */
    o = zero6(o, id);
    SP(o);
    o = plain(o, u16at(r + 4));
    memcpy(o, ", ", 2);
    o = text(o + 2, r + 6, 64);
    memcpy(o, ", ", 2);
    return end(text(o + 2, r + 70, 64));
}
/* %06ld %04d %02d %02d %06d %04d %06u %06u %032u "%s" */
static char* lineDvd(char* o, const unsigned char* r, int32_t id) {
    o = zero6(o, id);
    SP(o);
    o = zero4(o, u16at(r + 4));
    SP(o);
    o = zero2(o, r[6]);
    SP(o);
    o = zero2(o, r[7]);
    SP(o);
    o = zero6(o, i32at(r + 72));
    SP(o);
    o = zero4(o, u16at(r + 80));
    SP(o);
    o = zero6u(o, u32at(r + 82));
    SP(o);
    o = zero6u(o, u32at(r + 86));
    SP(o);
    o = zero32(o, u32at(r + 76));
    memcpy(o, " \"", 2);
    o = text(o + 2, r + 8, 64);
    *o++ = '"';
    return end(o);
}
static char* lineTagStempel(char* o, const unsigned char* r, int32_t id) { /* %06ld %d %s */
    o = zero6(o, id);
    SP(o);
    o = plain(o, r[4]);
    SP(o);
    return end(text(o, r + 5, 128));
}
static char* lineBox(char* o, const unsigned char* r, int32_t id) { /* %06ld "%*.*s" %06d %06d %s */
    o = zero6(o, id);
    memcpy(o, " \"", 2);
    o += 2;
    const size_t n = strnlen((const char*)r + 4, 16);
    memset(o, ' ', 16 - n);
    o = text(o + 16 - n, r + 4, n);
    memcpy(o, "\" ", 2);
    o = zero6(o + 2, i32at(r + 84));
    SP(o);
    o = zero6(o, i32at(r + 88));
    SP(o);
    return end(text(o, r + 20, 64));
}
static char* lineFilter(char* o, const unsigned char* r, int32_t id) { /* %06ld %06ld %02x %06ld %s */
    o = zero6(o, id);
    SP(o);
    o = zero6(o, i32at(r + 4));
    SP(o);
    o += snprintf(o, 40, "%02x", r[8]);
    SP(o);
    o = zero6(o, i32at(r + 9));
    SP(o);
    return end(text(o, r + 13, 128));
}

typedef char* (*LineFn)(char*, const unsigned char*, int32_t);

struct Table {
    const char* entry;
    const char* file;
    size_t size;
    LineFn line;
    int ruler;
    const char* banner;
    const char* header;
};

static const struct Table kTables[] = {
    {"tbAlias", "Alias", 132, lineText, 19, "### tbAlias     ###", "  ID   Beschreibung"},
    {"tbBildformate", "Bildformate", 132, lineText, 21, "### tbBildformate ###",
     "  ID   Beschreibung "},
    {"tbBox", "Box", 92, lineBox, 46, "### tbBox                                  ###",
     " ID            EAN        VerpId Zus_Id cpText"},
    {"tbBox_Extras", "Box_Extras", 14, lineLink2, 24, "### tbBox_Extras     ###",
     " ID    DVD_Id Obj_Id Pos"},
    {"tbDVD_Box", "DVD_Box", 18, lineLink3, 31, "### tbDVD_Box               ###",
     " ID    Box_Id DVD_Id Sb_Id  Pos"},
    {"tbDVD", "DVD", 90, lineDvd, 87,
     "### tbDVD                                                                           ###",
     " ID    Jahr RC OPT FORMAT Len     Low     High                 SN                 LABEL"},
    {"tbDVD_Extras", "DVD_Extras", 14, lineLink2, 24, "### tbDVD_Extras     ###",
     " ID    DVD_Id Obj_Id Pos"},
    {"tbDVD_Film", "DVD_Film", 14, lineLink2, 24, "### tbDVD_Film       ###",
     " ID    DVD_Id Obj_Id Pos"},
    {"tbExtras", "Extras", 132, lineText, 19, "### tbExtras    ###", "  ID   Beschreibung"},
    {"tbFilm", "Film", 9, lineFilm, 19, "### tbFilm      ###", " ID    FSK Len Jahr"},
    {"tbFilm_Alias", "Film_Alias", 14, lineLink2, 24, "### tbFilm_Alias     ###",
     " ID    F_Pers Alias  Pos"},
    {"tbFilm_Bildformat", "Film_Bildformat", 14, lineLink2, 26, "### tbFilm_Bildformate ###",
     "  ID   FilmId ObjID  Pos"},
    {"tbFilm_Fkt", "Film_Fkt", 14, lineLink2, 26, "### tbFilm_Fkt         ###",
     "  ID   FilmId ObjID  Pos"},
    {"tbFilm_Genre", "Film_Genre", 14, lineLink2, 24, "### tbFilm_Genre     ###",
     "  ID   FilmId ObjID  Pos"},
    {"tbFilm_Person", "Film_Person", 18, lineLink3, 31, "### tbFilm_Person           ###",
     "  ID   FilmId Obj1ID Fkt_Id Pos"},
    {"tbFilm_Sprachen", "Film_Sprachen", 18, lineLink3, 31, "### tbFilm_Sprachen         ###",
     " ID    FilmId Spr_Id Ton_Id Pos"},
    {"tbFilm_Untertitel", "Film_Untertitel", 14, lineLink2, 25, "### tbFilm_Untertitel ###",
     "  ID   FilmId Obj1ID Pos"},
    {"tbFilter", "Filter", 141, lineFilter, 20, "### tbFilter ###",
     "  ID   FiltNr Tp Intern Extern"},
    {"tbFilterName", "FilterName", 132, lineText, 20, "### tbFilterName ###",
     "  ID   Beschreibung"},
    {"tbFormate", "Formate", 132, lineText, 19, "### tbFormate   ###", "  ID   Beschreibung"},
    {"tbFunktion", "Funktion", 132, lineText, 18, "### tbFunktion ###", " ID     Text      "},
    {"tbGenre", "Genre", 132, lineText, 19, "### tbGenre     ###", "  ID   Beschreibung"},
    {"tbPerson", "Person", 134, linePerson, 27, "### tbPerson            ###",
     " ID    I  Name, Vorname    "},
    {"tbSprachen", "Sprachen", 132, lineText, 19, "### tbSprachen  ###", "  ID   Beschreibung"},
    {"tbTagStempel", "TagStempel", 133, lineTagStempel, 22, "###  tbTagStempel  ###",
     "  ID   T Beschreibung "},
    {"tbTitel", "Titel", 75, lineTitel, 29, "### tbTitel               ###",
     " ID    Obj_Id Typ   Pos Titel"},
    {"tbTonformate", "Tonformate", 132, lineText, 20, "### tbTonformate ###",
     "  ID   Beschreibung "},
    {"tbVerpackung", "Verpackung", 132, lineText, 20, "### tbVerpackung ###",
     "  ID   Beschreibung "},
    {"tbVormerk2", "Vormerk2", 18, lineLink3, 34, "###        tbVormerk2          ###",
     "  ID   VormId Obj_Typ Obj_Id Pos  "},
    {"tbVormerkName", "VormerkName", 132, lineText, 21, "### tbVormerkName ###",
     "  ID   Beschreibung  "},
};

static void writeAll(int fd, const char* p, size_t n, const char* path) {
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k <= 0) {
            perror(path);
            exit(1);
        }
        p += k;
        n -= (size_t)k;
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ref_export DATA_DIR/ OUT_DIR/\n");
        return 2;
    }
    static unsigned char in[kBlock];
    static char out[kOutSize + kLineRoom];
    char path[4096];
    for (size_t t = 0; t < sizeof kTables / sizeof kTables[0]; ++t) {
        const struct Table* table = &kTables[t];
        snprintf(path, sizeof path, "%s%s.log", argv[2], table->entry);
        const int outFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (outFd < 0) {
            perror(path);
            return 1;
        }
        char* o = out;
        memset(o, '-', (size_t)table->ruler);
        o = end(o + table->ruler);
        o += sprintf(o, "%s\r\n%s\r\n", table->banner, table->header);
        memset(o, '-', (size_t)table->ruler);
        o = end(o + table->ruler);

        snprintf(path, sizeof path, "%s%s.dat", argv[1], table->file);
        const int inFd = open(path, O_RDONLY | O_CLOEXEC);
        const size_t block = kBlock / table->size * table->size;
        size_t have = 0;
        for (ssize_t n; inFd >= 0 && (n = read(inFd, in + have, block - have)) > 0;) {
            have += (size_t)n;
            const size_t whole = have / table->size * table->size;
            for (size_t at = 0; at < whole; at += table->size) {
                const uint32_t header = u32at(in + at);
                if ((header & 0x80000000u) == 0) {
                    continue;
                }
                o = table->line(o, in + at, (int32_t)(header & 0x7fffffffu));
                if (o - out >= kOutSize) {
                    writeAll(outFd, out, (size_t)(o - out), table->entry);
                    o = out;
                }
            }
            memmove(in, in + whole, have - whole);
            have -= whole;
        }
        if (inFd >= 0) {
            close(inFd);
        }
        writeAll(outFd, out, (size_t)(o - out), table->entry);
        if (close(outFd) != 0) {
            perror(table->entry);
            return 1;
        }
    }
    return 0;
}
