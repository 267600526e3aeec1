/*
 * Holds the fixed texts of the sample database as constant arrays of Windows-1252 bytes and
 * generates film titles, person names, volume labels and box codes. The accessor functions hand
 * out spans over the arrays, so those views stay valid for the whole run. Titles and names build
 * their own generator from the seed and the number of the film or person, so they do not depend on
 * call order; boxEan draws from the caller's generator and does. Positions in the arrays matter:
 * filter entries refer to other lists by index, and compile-time checks look at fixed positions.
 */
#include "tools/sampledb/sample_texts.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <type_traits>

namespace sampledb {

namespace {

// Entries of the ID-and-text tables. Every list ends up in the file in this
// order; a small database takes the first entries only.
constexpr std::string_view kAlias[] = {
    "Alan Smithee",
    "Thomas Lee",
    "Jack Manning",
    "Ren\xe9"
    "e Lamar",
    "Mr. X",
    "Dr. M\xfcller-Ost",
    "K. H. Sch\xf6nberg",
    "Big Joe",
    "Ulf Gro\xdf",
    "Die Stimme",
    "Jo Baron",
    "Bj\xf6rn Starr",
};

constexpr std::string_view kBildformate[] = {
    "16:9",   "4:3",    "2,35:1",        "1,85:1",        "1,66:1", "2,40:1",
    "1,33:1", "2,20:1", "16:9 anamorph", "4:3 Letterbox", "2,55:1",
};

// Entry 4 fills the long text field to the last byte, and an assertion below finds it by this
// index, so new entries belong behind it.
constexpr std::string_view kExtras[] = {
    "Audiokommentar",
    "Making-of",
    "Entfernte Szenen",
    "Kinotrailer",
    "Bonusmaterial: Audiokommentar des Regisseurs, entfernte Szenen, Making-of, Interviews mit "
    "Darstellern und Team, Trailer, Galerie",
    "Interviews",
    "Bildergalerie",
    "Filmografien",
    "Hinter den Kulissen",
    "Storyboard-Vergleich",
    "Outtakes",
    "Musikvideo",
    "Wendecover",
    "Booklet",
    "Untertitel f\xfcr H\xf6rgesch\xe4"
    "digte",
    "Trailershow",
    "DVD-ROM-Teil",
    "Originalkinoplakat",
    "Easter Eggs",
};

// The first value of each kFilter entry is a position in this list, for example 8 for the one with
// "Regionalcode 2". Reordering the names would move filters under another name.
constexpr std::string_view kFilterName[] = {
    "Genre",      "Altersfreigabe",   "Sprache",    "Untertitel",    "Tonformat",
    "Bildformat", "Erscheinungsjahr", "Verpackung", "L\xe4ndercode", "Eigene Filter",
};

constexpr std::string_view kFormate[] = {
    "DVD-5",    "DVD-9",          "DVD-10",
    "DVD-18",   "Blu-ray Disc",   "HD DVD",
    "Video-CD", "Super Video-CD", "DVD-R (Eigenaufnahme)",
};

constexpr std::string_view kFunktion[] = {
    "Regie",
    "Darsteller",
    "Drehbuch",
    "Kamera",
    "Musik",
    "Produktion",
    "Schnitt",
    "Ausstattung",
    "Kost\xfcme",
    "Spezialeffekte",
    "Synchronsprecher",
    "Buchvorlage",
    "Ausf\xfchrender Produzent",
};

// A hex escape takes every hex digit that follows it, so \xf6 directly before the d of "die" would
// run on into the word. Such texts are split into two literals, which the compiler joins into one
// entry; a comma between the halves would make two entries.
constexpr std::string_view kGenre[] = {
    "Drama",
    "Kom\xf6"
    "die",
    "Thriller",
    "Science-Fiction",
    "Action",
    "Abenteuer",
    "Horror",
    "Krimi",
    "Western",
    "Zeichentrick",
    "Dokumentation",
    "Liebesfilm",
    "Kriegsfilm",
    "Musical",
    "Fantasy",
    "Heimatfilm",
    "M\xe4rchen",
    "Historienfilm",
    "Familienfilm",
    "Biografie",
    "Mystery",
    "Tragikom\xf6"
    "die",
};

// Entries 0 and 1 serve kFilter, once as a spoken language and once as a subtitle language.
constexpr std::string_view kSprachen[] = {
    "Deutsch",
    "Englisch",
    "Franz\xf6sisch",
    "Italienisch",
    "Spanisch",
    "T\xfcrkisch",
    "Niederl\xe4ndisch",
    "D\xe4nisch",
    "Schwedisch",
    "Norwegisch",
    "Finnisch",
    "Polnisch",
    "Tschechisch",
    "Ungarisch",
    "Griechisch",
    "Portugiesisch",
    "Russisch",
    "Japanisch",
    "Chinesisch (Mandarin)",
    "Hebr\xe4isch",
    "Isl\xe4ndisch",
    "Kroatisch",
    "Hindi",
    "Arabisch",
};

constexpr std::string_view kTonformate[] = {
    "Dolby Digital 5.1",
    "Dolby Digital 2.0 Stereo",
    "Dolby Digital 1.0 Mono",
    "DTS 5.1",
    "DTS-ES 6.1",
    "Dolby Digital EX 6.1",
    "Dolby Surround",
    "PCM Stereo",
    "MPEG-2 Audio",
    "DTS 96/24",
    "Dolby Digital 2.0 Surround",
};

constexpr std::string_view kVerpackung[] = {
    "Amaray",      "Digipak",   "Schuber", "Steelbook", "Snapper",   "Slimcase",
    "Pappschuber", "Metallbox", "Holzbox", "Jewelcase", "Mediabook",
};

constexpr std::string_view kVormerkName[] = {
    "Wunschliste",   "Vorbestellt", "Verliehen",      "Noch ansehen",
    "Geschenkideen", "Zum Verkauf", "Tauschb\xf6rse", "F\xfcr den Filmabend",
};

// T is written out for each entry and does not follow from the position: the values are out of
// order, have gaps, and 200 needs the unsigned byte.
constexpr TagStempelEntry kTagStempel[] = {
    {1, "Neu eingetroffen"},
    {2, "Gesehen"},
    {3, "Favorit"},
    {7,
     "Gepr\xfc"
     "ft: Bild und Ton einwandfrei, H\xfclle und Booklet vollst\xe4ndig, Wendecover vorhanden, "
     "Originalverpackung im Schuber aufbewahrt"},
    {4, "Verliehen"},
    {5,
     "Zur\xfc"
     "ckgegeben"},
    {6,
     "Besch\xe4"
     "digt"},
    {200, "Archiviert"},
    {8,
     "Sammlerst\xfc"
     "ck"},
    {0, "ohne Stempel"},
};

// With a table, the fourth value is a 0-based position in that table's list and the last one
// repeats the text found there: kTonformate entry 3 is "DTS 5.1". Without a table it is the number
// itself, such as 16 or 1979. Nothing compares the repeated texts with the lists, so a change
// there has to be made here too.
constexpr FilterEntry kFilter[] = {
    {0, 0x01, kTable<tbGenre>, 0, "Drama"},
    {0, 0x01, kTable<tbGenre>, 1,
     "Kom\xf6"
     "die"},
    {9, 0xff, std::nullopt, -1,
     "Benutzerdefiniert: Filme mit deutscher Tonspur in Dolby Digital 5.1 oder DTS, Freigabe ab 12 "
     "Jahren, erschienen 1990 bis 04/2007"},
    {1, 0x02, std::nullopt, 16, "ab 16 Jahren"},
    {1, 0x02, std::nullopt, 18, "keine Jugendfreigabe"},
    {2, 0x01, kTable<tbSprachen>, 0, "Deutsch"},
    {3, 0x01, kTable<tbSprachen>, 1, "Englisch"},
    {4, 0x01, kTable<tbTonformate>, 3, "DTS 5.1"},
    {6, 0x03, std::nullopt, 2000, "ab 2000"},
    {6, 0x04, std::nullopt, 1979, "bis 1979"},
    {7, 0x01, kTable<tbVerpackung>, 3, "Steelbook"},
    {8, 0x01, std::nullopt, 2, "Regionalcode 2"},
};

// A fifth of the boxes carry no text of their own.
constexpr std::string_view kBoxTexts[] = {
    "",
    "",
    "",
    "",
    "Sonderausgabe",
    "2-Disc Sonderausgabe",
    "Ungek\xfcrzte Fassung",
    "Director's Cut",
    "Kinofassung",
    "Extended Version",
    "Collector's Edition",
    "Limitierte Auflage",
    "Erstauflage mit Wendecover",
    "Ultimate Edition",
    "Premium Edition",
    "Leihversion",
    "Import (UK)",
    "Steelbook-Edition",
    "Jubil\xe4umsausgabe",
    "Limitierte Sammleredition im Holzschuber mit Booklet und Postern",
};

// Titles: German release title and original title, a few German productions
// whose original title is the German one, and the suffixes of sequels.
struct TitlePair {
    // The same pair type serves kSuffixes, where each side is appended to the title in its own
    // language.
    std::string_view german;
    std::string_view original;
};

constexpr TitlePair kTitles[] = {
    {"Der letzte Zeuge", "The Last Witness"},
    {"Die Stadt der W\xf6lfe", "City of Wolves"},
    {"Im Schatten des Mondes", "In the Shadow of the Moon"},
    {"Das Geheimnis der roten Rose", "The Secret of the Red Rose"},
    {"Jenseits der Grenze", "Beyond the Border"},
    {"Die R\xfc"
     "ckkehr des Fremden",
     "Return of the Stranger"},
    {"T\xf6"
     "dliche Stille",
     "Deadly Silence"},
    {"Nacht \xfc"
     "ber Berlin",
     "Night over Berlin"},
    {"Der gro\xdf"
     "e Bluff",
     "The Big Bluff"},
    {"Flucht aus dem Eis", "Escape from the Ice"},
    {"Die Br\xfc"
     "cke",
     "The Bridge"},
    {"Sterne \xfc"
     "ber Kairo",
     "Stars over Cairo"},
    {"Ein Sommer in Marseille", "A Summer in Marseille"},
    {"Die M\xe4"
     "dchen von St. Pauli",
     "The Girls of St. Pauli"},
    {"K\xf6nig der Diebe", "King of Thieves"},
    {"Der Schl\xfcssel zum Gl\xfc"
     "ck",
     "The Key to Happiness"},
    {"Blutige Spuren", "Bloody Trails"},
    {"Die Zeitmaschine des Dr. Morgan", "Dr. Morgan's Time Machine"},
    {"Kaltes Herz", "Cold Heart"},
    {"Das Haus am Moor", "The House on the Moor"},
    {"Wege des Zorns", "Paths of Wrath"},
    {"Die Stimme aus dem All", "The Voice from Space"},
    {"Gef\xe4hrliche Freundschaft", "Dangerous Friendship"},
    {"Ein Fall f\xfcr Dr. Lindner", "A Case for Dr. Lindner"},
    {"Die Insel der Tr\xe4ume", "Island of Dreams"},
    {"Sturm \xfc"
     "ber Texas",
     "Storm over Texas"},
    {"Caf\xe9 Paradies", "Caf\xe9 Paradise"},
    {"Die S\xf6hne des Donners", "Sons of Thunder"},
    {"\xc4rger im Paradies", "Trouble in Eden"},
    {"\xdc"
     "berfall um Mitternacht",
     "Midnight Raid"},
    {"\xd6l und Wasser", "Oil and Water"},
    {"Die Reise zum Mittelpunkt der Stadt", "Journey to the Center of the City"},
};

// filmTitles uses one of these as both German and original title.
constexpr std::string_view kGermanTitles[] = {
    "Heimweh nach St. Wendel",
    "Die Wirtin vom Bodensee",
    "Kr\xe4henwinter",
    "Gr\xfc\xdf"
    "e aus Bad Aibling",
    "Der F\xf6rster vom Silberwald-Hof",
    "Sch\xfcsse im Moor",
    "Das fliegende Klassenbuch",
    "Die Wei\xdfwurstverschw\xf6rung",
    "Wolken \xfc"
    "ber Sylt",
    "Der M\xfcller und sein Kind",
};

// Each suffix brings its own leading space or colon, because filmTitles appends it directly. \x96
// is the en dash of Windows-1252.
constexpr TitlePair kSuffixes[] = {
    {" 2", " 2"},
    {" II \x96 Die Vergeltung", " II: Retribution"},
    {" \x96 Die R\xfc"
     "ckkehr",
     ": The Return"},
    {" \x96 Das Erbe", ": The Legacy"},
    {" \x96 Teil 3", " Part III"},
};

constexpr std::string_view kVornamen[] = {
    "Hans",
    "J\xfcrgen",
    "Klaus",
    "Wolfgang",
    "G\xfcnter",
    "Horst",
    "Uwe",
    "Dieter",
    "Petra",
    "Sabine",
    "Monika",
    "Ursula",
    "Birgit",
    "Katrin",
    "J\xf6rg",
    "Bj\xf6rn",
    "Ren\xe9",
    "Andr\xe9",
    "Jos\xe9",
    "Ren\xe9"
    "e",
    "Hans-J\xfcrgen",
    "Karl-Heinz",
    "Marie",
    "Brigitte",
    "Michael",
    "Thomas",
    "Stefan",
    "Sebastian",
    "Til",
    "Moritz",
    "Franka",
    "Heike",
    "Sophie",
    "Zo\xeb",
    "Fran\xe7ois",
    "J\xe9r\xf4me",
    "Ingrid",
    "Luc",
    "Sean",
    "Meryl",
    "Jack",
    "Gerard",
    "Liv",
};

// With 46 family names and 43 first names there are 1978 combinations, so larger samples
// necessarily contain different persons of the same name.
constexpr std::string_view kNamen[] = {
    "M\xfcller",
    "Schmidt",
    "Schneider",
    "Fischer",
    "Weber",
    "Meyer",
    "Wagner",
    "Becker",
    "Sch\xe4"
    "fer",
    "Koch",
    "Richter",
    "Klein",
    "Wolf",
    "Schr\xf6"
    "der",
    "Neumann",
    "Schwarz",
    "Zimmermann",
    "Braun",
    "Kr\xfcger",
    "Hofmann",
    "Hartmann",
    "Lange",
    "Werner",
    "Krause",
    "Lehmann",
    "K\xf6hler",
    "Wei\xdf",
    "Gro\xdf",
    "J\xe4ger",
    "B\xf6hm",
    "D\xfcrr",
    "G\xf6tz",
    "\xd6zdemir",
    "\xdc"
    "bel",
    "Ehrlicher",
    "Duval",
    "Lef\xe8vre",
    "Dupont",
    "Rossi",
    "Garc\xed"
    "a",
    "Nakamura",
    "O'Brien",
    "Smith",
    "Johnson",
    "Andersson",
    "S\xf8rensen",
};

// These three entries must fill the long text field exactly, leaving no room for a NUL, so that
// the sample contains that edge case. The sizes count bytes, and an umlaut is one byte. Moving or
// rewording an entry stops the build here.
static_assert(std::string_view(kExtras[4]).size() == kLongTextWidth);
static_assert(std::string_view(kTagStempel[3].Beschreibung).size() == kLongTextWidth);
static_assert(std::string_view(kFilter[2].Extern).size() == kLongTextWidth);

// The entry lists of the ID-and-text tables.
struct DescriptionList {
    Table table;
    std::span<const std::string_view> entries;
};
// The order of this list is free, since lookups compare the table; each span carries the length of
// its array, so adding a text needs no change here.
constexpr DescriptionList kDescriptionLists[] = {
    {kTable<tbAlias>, kAlias},
    {kTable<tbBildformate>, kBildformate},
    {kTable<tbExtras>, kExtras},
    {kTable<tbFilterName>, kFilterName},
    {kTable<tbFormate>, kFormate},
    {kTable<tbFunktion>, kFunktion},
    {kTable<tbGenre>, kGenre},
    {kTable<tbSprachen>, kSprachen},
    {kTable<tbTonformate>, kTonformate},
    {kTable<tbVerpackung>, kVerpackung},
    {kTable<tbVormerkName>, kVormerkName},
};

constexpr bool hasDescriptionList(Table t) {
    return std::ranges::any_of(kDescriptionLists,
                               [t](const DescriptionList& list) { return list.table == t; });
}
// Walks the table types in NamedTables at compile time and compares both ways: a table derived
// from Tabelle1 without a list fails, and so does a list for a table with another layout. The
// type_identity argument passes the tuple's types without constructing a tuple.
static_assert(
    []<class... Ts>(std::type_identity<std::tuple<Ts...>>) {
        return ((std::is_base_of_v<Tabelle1, Ts> == hasDescriptionList(kTable<Ts>)) && ...);
    }(std::type_identity<NamedTables>{}),
    "an entry list for each table of the ID-and-text layout");

}  // namespace

// A linear search by table; a table without a list yields an empty span rather than an error.
std::span<const std::string_view> descriptionEntries(Table t) {
    const auto list = std::ranges::find(kDescriptionLists, t, &DescriptionList::table);
    return list != std::end(kDescriptionLists) ? list->entries
                                               : std::span<const std::string_view>{};
}

std::span<const TagStempelEntry> tagStempelEntries() {
    return kTagStempel;
}
std::span<const FilterEntry> filterEntries() {
    return kFilter;
}
// The empty text stands in 4 of the 20 places, so a uniform draw over the span gives it one time
// in five.
std::span<const std::string_view> boxTexts() {
    return kBoxTexts;
}

namespace {

// The salts keep film k and person k apart: without them both would start the same random stream
// for the same seed and number. Changing one changes the generated texts of every existing seed.
constexpr std::uint64_t kTitleSalt = 0x7469746c;  // per-entity streams
constexpr std::uint64_t kPersonSalt = 0x70657273;

// Taking the array by reference lets N be deduced, so the draw always matches the list's length.
// The result refers into the list and is not a copy.
template <typename T, std::size_t N>
const T& pick(Rng& rng, const T (&list)[N]) {
    return list[rng.below(N)];
}

}  // namespace

// The generator is local, so a film's titles can be computed again at any time without storing
// them. The number and order of draws are part of the result: an extra draw gives other titles for
// the same seed.
FilmTitles filmTitles(std::uint64_t seed, std::uint64_t film) {
    Rng rng(seed, mix64(film) + kTitleSalt);
    FilmTitles t;
    // The third film always gets the title that fills its field exactly, whatever the seed, so
    // that even a small sample can contain it.
    if (film == 2) {
        t.german = kFullTitel;
        t.original = "The Incredible and True Story of Captain Nobeard";
    } else if (rng.chance(1, 6)) {
        // Both titles are equal here, so joining them with a dash would only repeat the text; the
        // alternative title gets a suffix instead and the function returns early.
        t.german = pick(rng, kGermanTitles);
        t.original = t.german;
        t.alternative = t.german + " (Fernsehfassung)";
        return t;
    } else {
        const TitlePair& title = pick(rng, kTitles);
        t.german = title.german;
        t.original = title.original;
        // One suffix pair serves both languages, which keeps the titles matched: "Das Haus am
        // Moor" with the last pair goes with "The House on the Moor Part III".
        if (rng.chance(1, 5)) {
            const TitlePair& suffix = pick(rng, kSuffixes);
            t.german.append(suffix.german);
            t.original.append(suffix.original);
        }
    }
    // No length limit is applied here. For film 2 this gives 48 + 3 + 64 = 115 bytes, more than
    // kTextWidth, and TableFile::text cuts what exceeds the field.
    t.alternative = t.original + " \x96 " + t.german;  // en dash
    return t;
}

// The views returned point to constant texts, so they outlive the local generator.
PersonName personName(std::uint64_t seed, std::uint64_t person) {
    Rng rng(seed, mix64(person) + kPersonSalt);
    if (person == 1) {
        return {kFullName, "Maximilian"};
    }
    // The family name is drawn before the first name; swapping the draws would rename the persons
    // of every seed.
    const std::string_view name = pick(rng, kNamen);
    return {name, pick(rng, kVornamen)};
}

// Works byte by byte: letters become upper case, umlauts and sharp s two letters, and a run of
// other bytes a single '_'. "Caf\xe9 Paradies" becomes CAF_PARADIES, as the accented letter gives
// the '_' and the space after it adds nothing.
std::string volumeLabel(std::string_view title) {
    constexpr std::size_t kMaxLabel = 32;
    std::string label;
    for (const char c : title) {
        // Plain char may be signed, and then bytes from 0x80 on would be negative and never equal
        // 0xe4 and the like.
        const auto b = static_cast<unsigned char>(c);
        const char* add = nullptr;
        // The second element stays 0 and ends the string. If no branch fills the first, an empty
        // string is appended, which drops separators at the start and repeated ones.
        char one[2] = {0, 0};
        if ((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) {
            one[0] = c;
        } else if (b >= 'a' && b <= 'z') {
            one[0] = static_cast<char>(b - 'a' + 'A');
        } else if (b == 0xe4 || b == 0xc4) {  // a, A umlaut
            add = "AE";
        } else if (b == 0xf6 || b == 0xd6) {  // o, O umlaut
            add = "OE";
        } else if (b == 0xfc || b == 0xdc) {  // u, U umlaut
            add = "UE";
        } else if (b == 0xdf) {  // sharp s
            add = "SS";
        } else if (!label.empty() && label.back() != '_') {
            one[0] = '_';
        }
        label += add != nullptr ? add : one;
    }
    // A title of separators only has left the label empty, hence the check before back().
    while (!label.empty() && label.back() == '_') {
        label.pop_back();
    }
    // The limit applies after umlauts have been expanded. "Die Reise zum Mittelpunkt der Stadt"
    // ends as DIE_REISE_ZUM_MITTELPUNKT_DER_ST. The condition matters, since resize would pad a
    // shorter label with NULs.
    if (label.size() > kMaxLabel) {
        label.resize(kMaxLabel);
    }
    return label;
}

namespace {

// Appends the check digit of an EAN-13, EAN-8 or UPC-A code: weights 3 and 1
// alternate from the rightmost data digit.
void appendCheckDigit(std::string& digits) {
    // For 4012345 the sum from the right is 15 + 4 + 9 + 2 + 3 + 0 + 12 = 45, which gives the
    // check digit 5. The string must hold digits only.
    unsigned sum = 0;
    unsigned weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += static_cast<unsigned>(*it - '0') * weight;
        weight = 4 - weight;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten; otherwise the
    // character after '9' would be appended.
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);
}

void appendDigits(Rng& rng, std::string& s, int count) {
    for (int i = 0; i < count; ++i) {
        s += static_cast<char>('0' + rng.below(10));
    }
}

}  // namespace

// The box number alone selects the kind of code, while the digits come from the shared generator.
// The kinds use different numbers of draws, so boxes must be processed in the same order to get
// the same sample.
std::string boxEan(Rng& rng, std::uint64_t box) {
    switch (box % 50) {
        // 2 fixed digits, 5 drawn ones and the check digit make 8.
        case 4: {  // EAN-8
            std::string ean("40");
            appendDigits(rng, ean, 5);
            appendCheckDigit(ean);
            return ean;
        }
        // 1 + 10 + 1 digits make the 12 of a UPC-A.
        case 5: {  // UPC-A of an import
            std::string ean("0");
            appendDigits(rng, ean, 10);
            appendCheckDigit(ean);
            return ean;
        }
        default: {  // EAN-13 with a German prefix, 400 to 440
            std::string ean = std::to_string(400 + rng.below(41));
            appendDigits(rng, ean, 9);
            appendCheckDigit(ean);
            // Appended after the check digit, which covers only the 13 digits before the '-'.
            if (box % 50 == 3) {  // a dealer's variant number: fills the 16 characters
                ean += '-';
                appendDigits(rng, ean, 2);
            }
            return ean;
        }
    }
}

}  // namespace sampledb
