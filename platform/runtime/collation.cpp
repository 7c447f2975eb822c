#include "platform/runtime/collation.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace tp {

namespace {

// The marks an accented letter carries, in the order accented forms of one letter sort.
enum Accent : uint8_t {
    None = 0,
    Acute,
    Grave,
    Breve,
    Circumflex,
    Caron,
    Ring,
    Diaeresis,
    DoubleAcute,
    Tilde,
    Dot,
    Stroke,
    Cedilla,
    Ogonek,
    Macron,
    Other, // middle dot, dotless, hook: a letter's rarer forms
};

// Case level: lower case first, then upper case, then a letter that stands for two ("ß" after
// "ss", which it equals at the other levels).
enum Case : uint8_t { Lower = 0, Upper = 1, Ligature = 2 };

struct Letter {
    char32_t codePoint;
    const char* base; // one or two ASCII letters; upper case marks an upper-case letter
    Accent accent;
};

// The Latin letters with marks of Latin-1 and Latin Extended-A (and the few of Extended-B
// that office names use), by code point.
constexpr Letter kLetters[] = {
    {0x00C0, "A", Grave},       {0x00C1, "A", Acute},       {0x00C2, "A", Circumflex},
    {0x00C3, "A", Tilde},       {0x00C4, "A", Diaeresis},   {0x00C5, "A", Ring},
    {0x00C6, "AE", None},       {0x00C7, "C", Cedilla},     {0x00C8, "E", Grave},
    {0x00C9, "E", Acute},       {0x00CA, "E", Circumflex},  {0x00CB, "E", Diaeresis},
    {0x00CC, "I", Grave},       {0x00CD, "I", Acute},       {0x00CE, "I", Circumflex},
    {0x00CF, "I", Diaeresis},   {0x00D0, "D", Stroke},      {0x00D1, "N", Tilde},
    {0x00D2, "O", Grave},       {0x00D3, "O", Acute},       {0x00D4, "O", Circumflex},
    {0x00D5, "O", Tilde},       {0x00D6, "O", Diaeresis},   {0x00D8, "O", Stroke},
    {0x00D9, "U", Grave},       {0x00DA, "U", Acute},       {0x00DB, "U", Circumflex},
    {0x00DC, "U", Diaeresis},   {0x00DD, "Y", Acute},       {0x00DE, "TH", None},
    {0x00DF, "ss", None},       {0x00E0, "a", Grave},       {0x00E1, "a", Acute},
    {0x00E2, "a", Circumflex},  {0x00E3, "a", Tilde},       {0x00E4, "a", Diaeresis},
    {0x00E5, "a", Ring},        {0x00E6, "ae", None},       {0x00E7, "c", Cedilla},
    {0x00E8, "e", Grave},       {0x00E9, "e", Acute},       {0x00EA, "e", Circumflex},
    {0x00EB, "e", Diaeresis},   {0x00EC, "i", Grave},       {0x00ED, "i", Acute},
    {0x00EE, "i", Circumflex},  {0x00EF, "i", Diaeresis},   {0x00F0, "d", Stroke},
    {0x00F1, "n", Tilde},       {0x00F2, "o", Grave},       {0x00F3, "o", Acute},
    {0x00F4, "o", Circumflex},  {0x00F5, "o", Tilde},       {0x00F6, "o", Diaeresis},
    {0x00F8, "o", Stroke},      {0x00F9, "u", Grave},       {0x00FA, "u", Acute},
    {0x00FB, "u", Circumflex},  {0x00FC, "u", Diaeresis},   {0x00FD, "y", Acute},
    {0x00FE, "th", None},       {0x00FF, "y", Diaeresis},   {0x0100, "A", Macron},
    {0x0101, "a", Macron},      {0x0102, "A", Breve},       {0x0103, "a", Breve},
    {0x0104, "A", Ogonek},      {0x0105, "a", Ogonek},      {0x0106, "C", Acute},
    {0x0107, "c", Acute},       {0x0108, "C", Circumflex},  {0x0109, "c", Circumflex},
    {0x010A, "C", Dot},         {0x010B, "c", Dot},         {0x010C, "C", Caron},
    {0x010D, "c", Caron},       {0x010E, "D", Caron},       {0x010F, "d", Caron},
    {0x0110, "D", Stroke},      {0x0111, "d", Stroke},      {0x0112, "E", Macron},
    {0x0113, "e", Macron},      {0x0114, "E", Breve},       {0x0115, "e", Breve},
    {0x0116, "E", Dot},         {0x0117, "e", Dot},         {0x0118, "E", Ogonek},
    {0x0119, "e", Ogonek},      {0x011A, "E", Caron},       {0x011B, "e", Caron},
    {0x011C, "G", Circumflex},  {0x011D, "g", Circumflex},  {0x011E, "G", Breve},
    {0x011F, "g", Breve},       {0x0120, "G", Dot},         {0x0121, "g", Dot},
    {0x0122, "G", Cedilla},     {0x0123, "g", Cedilla},     {0x0124, "H", Circumflex},
    {0x0125, "h", Circumflex},  {0x0126, "H", Stroke},      {0x0127, "h", Stroke},
    {0x0128, "I", Tilde},       {0x0129, "i", Tilde},       {0x012A, "I", Macron},
    {0x012B, "i", Macron},      {0x012C, "I", Breve},       {0x012D, "i", Breve},
    {0x012E, "I", Ogonek},      {0x012F, "i", Ogonek},      {0x0130, "I", Dot},
    {0x0131, "i", Other},       {0x0132, "IJ", None},       {0x0133, "ij", None},
    {0x0134, "J", Circumflex},  {0x0135, "j", Circumflex},  {0x0136, "K", Cedilla},
    {0x0137, "k", Cedilla},     {0x0138, "k", Other},       {0x0139, "L", Acute},
    {0x013A, "l", Acute},       {0x013B, "L", Cedilla},     {0x013C, "l", Cedilla},
    {0x013D, "L", Caron},       {0x013E, "l", Caron},       {0x013F, "L", Other},
    {0x0140, "l", Other},       {0x0141, "L", Stroke},      {0x0142, "l", Stroke},
    {0x0143, "N", Acute},       {0x0144, "n", Acute},       {0x0145, "N", Cedilla},
    {0x0146, "n", Cedilla},     {0x0147, "N", Caron},       {0x0148, "n", Caron},
    {0x0149, "n", Other},       {0x014A, "N", Other},       {0x014B, "n", Other},
    {0x014C, "O", Macron},      {0x014D, "o", Macron},      {0x014E, "O", Breve},
    {0x014F, "o", Breve},       {0x0150, "O", DoubleAcute}, {0x0151, "o", DoubleAcute},
    {0x0152, "OE", None},       {0x0153, "oe", None},       {0x0154, "R", Acute},
    {0x0155, "r", Acute},       {0x0156, "R", Cedilla},     {0x0157, "r", Cedilla},
    {0x0158, "R", Caron},       {0x0159, "r", Caron},       {0x015A, "S", Acute},
    {0x015B, "s", Acute},       {0x015C, "S", Circumflex},  {0x015D, "s", Circumflex},
    {0x015E, "S", Cedilla},     {0x015F, "s", Cedilla},     {0x0160, "S", Caron},
    {0x0161, "s", Caron},       {0x0162, "T", Cedilla},     {0x0163, "t", Cedilla},
    {0x0164, "T", Caron},       {0x0165, "t", Caron},       {0x0166, "T", Stroke},
    {0x0167, "t", Stroke},      {0x0168, "U", Tilde},       {0x0169, "u", Tilde},
    {0x016A, "U", Macron},      {0x016B, "u", Macron},      {0x016C, "U", Breve},
    {0x016D, "u", Breve},       {0x016E, "U", Ring},        {0x016F, "u", Ring},
    {0x0170, "U", DoubleAcute}, {0x0171, "u", DoubleAcute}, {0x0172, "U", Ogonek},
    {0x0173, "u", Ogonek},      {0x0174, "W", Circumflex},  {0x0175, "w", Circumflex},
    {0x0176, "Y", Circumflex},  {0x0177, "y", Circumflex},  {0x0178, "Y", Diaeresis},
    {0x0179, "Z", Acute},       {0x017A, "z", Acute},       {0x017B, "Z", Dot},
    {0x017C, "z", Dot},         {0x017D, "Z", Caron},       {0x017E, "z", Caron},
    {0x017F, "s", Other},       {0x0192, "f", Other},       {0x0218, "S", Cedilla},
    {0x0219, "s", Cedilla},     {0x021A, "T", Cedilla},     {0x021B, "t", Cedilla},
};

// Looked up by a binary search.
constexpr bool byCodePoint() {
    for (size_t i = 1; i < std::size(kLetters); ++i)
        if (kLetters[i - 1].codePoint >= kLetters[i].codePoint) return false;
    return true;
}
static_assert(byCodePoint());

// The combining marks that stand for the accents above (a letter followed by its mark
// compares as the accented letter).
Accent combiningAccent(char32_t c) {
    switch (c) {
    case 0x0300:
        return Grave;
    case 0x0301:
        return Acute;
    case 0x0302:
        return Circumflex;
    case 0x0303:
        return Tilde;
    case 0x0304:
        return Macron;
    case 0x0306:
        return Breve;
    case 0x0307:
        return Dot;
    case 0x0308:
        return Diaeresis;
    case 0x030A:
        return Ring;
    case 0x030B:
        return DoubleAcute;
    case 0x030C:
        return Caron;
    case 0x0327:
        return Cedilla;
    case 0x0328:
        return Ogonek;
    default:
        return Other;
    }
}

bool isCombining(char32_t c) {
    return c >= 0x0300 && c <= 0x036F;
}

// One unit of comparison: its weights at the three levels. A primary of 0 is a mark that
// only adds an accent.
struct Element {
    uint32_t primary;
    uint8_t accent;
    uint8_t letterCase;
};

const Letter* findLetter(char32_t c) {
    const Letter* end = std::end(kLetters);
    const Letter* it = std::lower_bound(std::begin(kLetters), end, c,
                                        [](const Letter& l, char32_t v) { return l.codePoint < v; });
    return it != end && it->codePoint == c ? it : nullptr;
}

void addElements(char32_t c, std::vector<Element>& out) {
    if (c >= U'A' && c <= U'Z') {
        out.push_back({static_cast<uint32_t>(c - U'A' + U'a'), None, Upper});
        return;
    }
    if (c < 0x80) {
        out.push_back({static_cast<uint32_t>(c), None, Lower});
        return;
    }
    if (isCombining(c)) {
        if (!out.empty() && out.back().primary != 0 && out.back().accent == None)
            out.back().accent = combiningAccent(c);
        else
            out.push_back({0, combiningAccent(c), Lower});
        return;
    }
    if (const Letter* l = findLetter(c)) {
        const bool two = l->base[1] != '\0';
        for (const char* b = l->base; *b; ++b) {
            const bool upper = *b >= 'A' && *b <= 'Z';
            const uint32_t primary = static_cast<uint32_t>(upper ? *b - 'A' + 'a' : *b);
            out.push_back({primary, l->accent, two ? Ligature : (upper ? Upper : Lower)});
        }
        return;
    }
    // Greek and Cyrillic capitals with their small letters; the micro sign as mu.
    if (c == 0x00B5) {
        out.push_back({0x03BC, None, Lower});
        return;
    }
    if ((c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) || (c >= 0x0410 && c <= 0x042F)) {
        out.push_back({static_cast<uint32_t>(c + 0x20), None, Upper});
        return;
    }
    if (c >= 0x0400 && c <= 0x040F) {
        out.push_back({static_cast<uint32_t>(c + 0x50), None, Upper});
        return;
    }
    out.push_back({static_cast<uint32_t>(c), None, Lower});
}

// The code points of UTF-8 text; a byte that starts no valid sequence stands for U+FFFD.
std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int more = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            c = b & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool valid = i + static_cast<size_t>(more) < s.size();
        for (int k = 1; valid && k <= more; ++k) {
            const auto n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((n & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (n & 0x3F);
        }
        // Over-long forms, surrogates and code points past Unicode's end are not text.
        if (valid && ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
                      (c >= 0xD800 && c <= 0xDFFF)))
            valid = false;
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(more) + 1;
    }
    return out;
}

std::vector<Element> elementsOf(std::string_view utf8) {
    std::vector<Element> elements;
    elements.reserve(utf8.size());
    for (char32_t c : codePoints(utf8))
        addElements(c, elements);
    return elements;
}

// The first level: the letters without their case and accents, three bytes each (the first
// never 0), so that one text's weights begin another's exactly when its letters do.
void appendPrimaryWeights(const std::vector<Element>& elements, std::string& key) {
    for (const Element& e : elements) {
        if (e.primary == 0) continue;
        const uint32_t w = e.primary + 0x10000;
        key.push_back(static_cast<char>((w >> 16) & 0xFF));
        key.push_back(static_cast<char>((w >> 8) & 0xFF));
        key.push_back(static_cast<char>(w & 0xFF));
    }
}

} // namespace

std::string collationKey(std::string_view utf8) {
    const std::vector<Element> elements = elementsOf(utf8);
    // Level by level, each level's weights never 0, and a 0 byte between levels: a text that
    // ends where another goes on comes first at every level.
    std::string key;
    key.reserve(elements.size() * 5 + 2);
    appendPrimaryWeights(elements, key);
    key.push_back('\0');
    for (const Element& e : elements)
        key.push_back(static_cast<char>(e.accent + 1));
    key.push_back('\0');
    for (const Element& e : elements)
        key.push_back(static_cast<char>(e.letterCase + 1));
    return key;
}

int collate(std::string_view a, std::string_view b) {
    const int c = collationKey(a).compare(collationKey(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool beginsWithFolded(std::string_view text, std::string_view prefix) {
    std::string textWeights;
    std::string prefixWeights;
    appendPrimaryWeights(elementsOf(text), textWeights);
    appendPrimaryWeights(elementsOf(prefix), prefixWeights);
    return textWeights.starts_with(prefixWeights);
}

} // namespace tp
