#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "platform/runtime/codepage.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"

using namespace tp;

namespace {
struct ClockAt {
    explicit ClockAt(DateTime t) {
        setClockOverride([t] { return t; });
    }
    ~ClockAt() { setClockOverride({}); }
};
} // namespace

TEST(Date, DtosAndBack) {
    EXPECT_EQ(DTOS(Date::fromYmd(2005, 12, 31)), "20051231");
    EXPECT_EQ(DTOS(Date{}), "        ");
    EXPECT_EQ(STOD("20051231"), Date::fromYmd(2005, 12, 31));
    EXPECT_TRUE(STOD("        ").isEmpty());
    EXPECT_TRUE(STOD("20050230").isEmpty()); // no such day
    EXPECT_TRUE(Date::fromYmd(2023, 2, 29).isEmpty());
    EXPECT_FALSE(Date::fromYmd(2024, 2, 29).isEmpty());
}

TEST(Date, Arithmetic) {
    Date d = Date::fromYmd(2024, 2, 28);
    EXPECT_EQ(d + 1, Date::fromYmd(2024, 2, 29));
    EXPECT_EQ(d + 2, Date::fromYmd(2024, 3, 1));
    EXPECT_EQ(Date::fromYmd(2026, 1, 1) - 1, Date::fromYmd(2025, 12, 31));
    EXPECT_EQ(Date::fromYmd(2027, 12, 15) - Date::fromYmd(2026, 12, 14), 366);
    EXPECT_TRUE((Date{} + 5).isEmpty());
    EXPECT_EQ(Date::fromYmd(2026, 12, 14).dayOfWeek(), 2); // a Monday
    EXPECT_EQ(Date::fromYmd(1970, 1, 1).dayOfWeek(), 5);   // a Thursday
    EXPECT_LT(Date{}, Date::fromYmd(1, 1, 1));
}

TEST(DateText, TwoDigitYearsFallInTheHundredYearsFromFiftyBack) {
    ClockAt now({Date::fromYmd(2026, 12, 14), 9, 0, 0});
    dateTimeSettings().order = DateOrder::MDY;
    struct Case {
        const char* text;
        Date want;
    } cases[] = {
        {"01/15/26", Date::fromYmd(2026, 1, 15)},
        {"12/31/80", Date::fromYmd(1980, 12, 31)},
        {"01/01/75", Date::fromYmd(2075, 1, 1)},
        {"01/01/76", Date::fromYmd(1976, 1, 1)}, // 2026 - 50 = 1976 is the first year
        {"02/03/2026", Date::fromYmd(2026, 2, 3)},
        {"13/01/26", Date{}},
        {"", Date{}},
        {"  /  /  ", Date{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTOD(c.text), c.want) << c.text;
    EXPECT_EQ(DTOC(Date::fromYmd(2026, 1, 5)), "01/05/26");
    EXPECT_EQ(dateText4(Date::fromYmd(2026, 1, 5)), "01/05/2026");
    EXPECT_EQ(DTOC(Date{}), "        ");
    dateTimeSettings().order = DateOrder::DMY;
    dateTimeSettings().separator = '.';
    EXPECT_EQ(DTOC(Date::fromYmd(2026, 1, 5)), "05.01.26");
    EXPECT_EQ(CTOD("05.01.26"), Date::fromYmd(2026, 1, 5));
    dateTimeSettings() = DateTimeSettings{};
}

TEST(DateText, TypedDatesReadInTheRunTimesOrderOrNotAtAll) {
    ClockAt now({Date::fromYmd(2026, 12, 14), 9, 0, 0});
    const Date dec16 = Date::fromYmd(2026, 12, 16);
    struct Case {
        DateOrder order;
        char separator;
        const char* text;
        Date want; // empty: not a date
    } cases[] = {
        {DateOrder::MDY, '/', "12/16/2026", dec16},
        {DateOrder::MDY, '/', "12/16/26", dec16},
        {DateOrder::MDY, '/', "12-16-2026", dec16},
        {DateOrder::MDY, '/', "12162026", dec16},
        {DateOrder::MDY, '/', "121626", dec16},
        {DateOrder::MDY, '/', " 1/5/26 ", Date::fromYmd(2026, 1, 5)},
        {DateOrder::MDY, '/', "1 5 1976", Date::fromYmd(1976, 1, 5)},
        {DateOrder::DMY, '.', "16.12.2026", dec16},
        {DateOrder::DMY, '.', "16/12/26", dec16},
        {DateOrder::DMY, '.', "16122026", dec16},
        {DateOrder::DMY, '.', "12.16.2026", Date{}}, // no 16th month
        {DateOrder::YMD, '-', "2026-12-16", dec16},
        {DateOrder::YMD, '-', "26-12-16", dec16},
        {DateOrder::YMD, '-', "20261216", dec16},
        {DateOrder::YMD, '-', "261216", dec16},
        {DateOrder::YMD, '-', "16-12-2026", Date{}}, // the year is the first part
        // Half a date, a year of one or three digits, a day the month lacks, stray characters.
        {DateOrder::MDY, '/', "12/16", Date{}},
        {DateOrder::MDY, '/', "12/16/2", Date{}},
        {DateOrder::MDY, '/', "12/16/202", Date{}},
        {DateOrder::MDY, '/', "02/30/2026", Date{}},
        {DateOrder::MDY, '/', "12//16/2026", Date{}},
        {DateOrder::MDY, '/', "12/16/2026/", Date{}},
        {DateOrder::MDY, '/', "Dec 16 2026", Date{}},
        {DateOrder::MDY, '/', "1216202", Date{}},
        {DateOrder::MDY, '/', "123/16/2026", Date{}},
        {DateOrder::MDY, '/', "", Date{}},
    };
    for (const Case& c : cases) {
        dateTimeSettings().order = c.order;
        dateTimeSettings().separator = c.separator;
        EXPECT_EQ(typedDate(c.text), c.want) << c.text;
    }
    dateTimeSettings() = DateTimeSettings{};
}

TEST(TimeText, TwelveAndTwentyFourHourForms) {
    EXPECT_EQ(timeHHMM(9, 5), "09:05");
    EXPECT_EQ(timeAmPm(13, 5, 0), "01:05:00 PM");
    EXPECT_EQ(timeAmPm(0, 5, 7), "12:05:07 AM");
    EXPECT_EQ(timeAmPm(12, 0, 0), "12:00:00 PM");
    ClockAt now({Date::fromYmd(2026, 12, 14), 13, 5, 9});
    dateTimeSettings().amPm = true;
    EXPECT_EQ(TIME(), "01:05:09 PM");
    dateTimeSettings().amPm = false;
    EXPECT_EQ(TIME(), "13:05:09");
}

TEST(Text, PadTrimUpper) {
    EXPECT_EQ(padRight("abc", 5), "abc  ");
    EXPECT_EQ(padRight("abcdef", 3), "abc");
    EXPECT_EQ(padLeft("7", 3), "  7");
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trimRight("  a  "), "  a");
    EXPECT_EQ(trimLeft("  a  "), "a  ");
    EXPECT_EQ(upper("abc\x81z"), "ABC\x81Z");
}

TEST(Text, StrRoundsHalvesAwayFromZeroAndOverflowsToAsterisks) {
    struct Case {
        double v;
        int w, d;
        const char* want;
    } cases[] = {
        {1234.565, 10, 2, "   1234.57"},
        {1234.5, 10, 2, "   1234.50"},
        {0, 10, 2, "      0.00"},
        {0.5, 6, 2, "  0.50"},
        {-3.14, 8, 2, "   -3.14"},
        {2.5, 3, 0, "  3"},
        {-2.5, 3, 0, " -3"},
        {9999999.99, 10, 2, "9999999.99"},
        {99999999.99, 10, 2, "**********"},
        {-0.001, 6, 2, "  0.00"},
        {1001, 4, 0, "1001"},
        {0.045, 5, 2, " 0.05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(STR(c.v, c.w, c.d), c.want) << c.v;
}

TEST(Text, Val) {
    struct Case {
        const char* s;
        double want;
    } cases[] = {
        {"  12.5", 12.5}, {"-3", -3}, {"", 0}, {"   ", 0}, {"1001abc", 1001}, {"1.5E+03", 1500}, {"abc", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VAL(c.s), c.want) << c.s;
}

TEST(CodePage, ConvertsByHeaderByte) {
    EXPECT_EQ(toUtf8("\x81", codePageFromByte(0x01)), "ü");
    EXPECT_EQ(fromUtf8("ü", CodePage::CP437), "\x81");
    EXPECT_EQ(toUtf8("M\x81ller", codePageFromByte(0)), "Müller");
    EXPECT_EQ(toUtf8("\x9B", CodePage::CP850), "ø");
    EXPECT_EQ(toUtf8("\x9B", CodePage::CP437), "¢");
    EXPECT_EQ(toUtf8("\xFC", CodePage::CP1252), "ü");
    EXPECT_EQ(toUtf8("\x80", CodePage::CP1252), "€");
    EXPECT_EQ(fromUtf8("€", CodePage::CP437), "?");
    EXPECT_EQ(fromUtf8("日本", CodePage::CP850), "??");
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string s(1, static_cast<char>(b));
        EXPECT_EQ(fromUtf8(toUtf8(s, CodePage::CP850), CodePage::CP850), s) << b;
    }
}

// Table text to screen text and back: the table's code page, and the blanks each side drops.
TEST(CodePage, ScreenAndTableTextTakeTheCodePageAndTheTrimming) {
    const struct {
        const char* stored;
        CodePage cp;
        Trim trim;
        const char* screen;
    } toScreen[] = {
        {" M\x81ller  ", CodePage::CP437, Trim::Right, " Müller"},
        {" M\x81ller  ", CodePage::CP437, Trim::Both, "Müller"},
        {" M\x81ller  ", CodePage::CP437, Trim::None, " Müller  "},
        {"Zo\xEB\t", CodePage::CP1252, Trim::Right, "Zoë"},
        {"Zo\xEB", CodePage::CP437, Trim::None, "Zoδ"},
        {"   ", CodePage::CP850, Trim::Both, ""},
    };
    for (const auto& c : toScreen)
        EXPECT_EQ(screenText(c.stored, c.cp, c.trim), c.screen) << c.stored;
    const struct {
        const char* screen;
        CodePage cp;
        Trim trim;
        const char* stored;
    } toTable[] = {
        {" 5 € ", CodePage::CP1252, Trim::Both, "5 \x80"},
        {" 5 € ", CodePage::CP437, Trim::None, " 5 ? "},
        {"Zoë  ", CodePage::CP437, Trim::Right, "Zo\x89"},
        {"Zoë  ", CodePage::CP1252, Trim::Right, "Zo\xEB"},
    };
    for (const auto& c : toTable)
        EXPECT_EQ(tableText(c.screen, c.cp, c.trim), c.stored) << c.screen;
}

TEST(Paths, FolderAndStem) {
    const std::pair<const char*, const char*> folders[] = {
        {"/data/Emp.dbf", "/data"}, {"Emp.dbf", "."}, {"/Emp.dbf", "/"}, {"a/b.c/", "a/b.c"}};
    for (const auto& [path, folder] : folders)
        EXPECT_EQ(folderOf(path), folder) << path;
    const std::pair<const char*, const char*> stems[] = {
        {"Emp.dbf", "Emp"}, {"NOEXT", "NOEXT"}, {"x.tar.gz", "x.tar"}, {".tp-rx-1.DBF", ".tp-rx-1"}};
    for (const auto& [file, stem] : stems)
        EXPECT_EQ(stemOf(file), stem) << file;
    struct Split {
        const char* path;
        const char *folder, *fileName, *stem, *extension;
    };
    const Split splits[] = {
        {"/data/Emp.dbf", "/data/", "Emp.dbf", "Emp", ".dbf"},
        {"Emp.dbf", "", "Emp.dbf", "Emp", ".dbf"},
        {"/Emp", "/", "Emp", "Emp", ""},
        {"d.x/NOEXT", "d.x/", "NOEXT", "NOEXT", ""}, // a dot in the folder is not the file's
        {"a/b.c/", "a/b.c/", "", "", ""},
        {"f/.tp-reindex.emp.cdx", "f/", ".tp-reindex.emp.cdx", ".tp-reindex.emp", ".cdx"},
        {".profile", "", ".profile", ".profile", ""}, // a leading dot starts no extension
        {"x.", "", "x.", "x", "."},
    };
    for (const Split& c : splits) {
        const PathParts p = splitPath(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.fileName, c.fileName) << c.path;
        EXPECT_EQ(p.stem, c.stem) << c.path;
        EXPECT_EQ(p.extension, c.extension) << c.path;
        EXPECT_EQ(fileNameOf(c.path), c.fileName) << c.path;
    }
}

TEST(Collation, NamesInOneOrderWhateverTheirCaseAndAccents) {
    // Each text comes before the next; none depends on the process locale.
    const std::vector<std::string> ordered = {
        "",
        " leading blank",
        "123 Main",
        "Anne",
        "anne marie", // a blank before any letter
        "Annemarie",
        "bob baker",
        "Bob Baker", // equal but for case: lower case first
        "Bob Bakerson",
        "Eddie",
        "Émile Dupont", // É with E: after "Ed", before "Ez"
        "Ezra",
        "Søren", // ø with o
        "Strasse",
        "Straße", // ß as ss, after the spelled-out form
        "Strassen",
        "Zoë Adams",
        "zoe adams x",
        "Ωmega", // other scripts after the Latin letters
    };
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(collate(ordered[i], ordered[i + 1]), 0) << ordered[i] << " | " << ordered[i + 1];
        EXPECT_GT(collate(ordered[i + 1], ordered[i]), 0) << ordered[i + 1] << " | " << ordered[i];
        EXPECT_LT(collationKey(ordered[i]), collationKey(ordered[i + 1])) << ordered[i];
    }
    EXPECT_EQ(collate("Émile", "Émile"), 0);
}

TEST(Collation, AccentsAndCaseOnlyBreakTies) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const std::vector<Case> cases = {
        {"resume", "résumé", -1},             // no accent first
        {"résumé", "resumes", -1},            // the letters decide before the accents
        {"Résumé", "résumé", 1},              // same letters and accents: lower case first
        {"e\xCC\x81mile", "\xC3\xA9mile", 0}, // a combining accent is the accented letter
        {"Ærø", "aero", 1},                   // æ as ae
        {"\xFF", "a", 1},                     // a byte that is no UTF-8 sorts after the letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(collate(c.a, c.b), c.order) << c.a << " | " << c.b;
}

TEST(Collation, APrefixMatchesWhateverItsCaseAndAccents) {
    struct Case {
        const char* text;
        const char* prefix;
        bool begins;
    };
    const std::vector<Case> cases = {
        {"Émile Dupont", "emi", true},
        {"Emile Dupont", "ÉMI", true},
        {"e\xCC\x81mile", "em", true}, // a combining accent
        {"Søren", "SOR", true},
        {"Straße", "strass", true}, // ß as the two letters it stands for
        {"Strasse", "straß", true},
        {"Ærø", "aer", true},
        {"Anne", "", true},
        {"Bob Émile", "emi", false}, // only at the start
        {"Em", "emi", false},        // the prefix longer than the text
        {"Ema", "emi", false},
        {" Emile", "emi", false}, // a blank is not passed over
    };
    for (const Case& c : cases)
        EXPECT_EQ(beginsWithFolded(c.text, c.prefix), c.begins) << c.text << " | " << c.prefix;
}

TEST(Collation, TheOrderIsTheSameUnderEveryProcessLocale) {
    // The C library's and Qt's comparisons follow LC_COLLATE and LANG; this one does not.
    const std::vector<std::string> names = {"Zoë Adams", "bob baker", "Émile Dupont"};
    auto sorted = [&] {
        std::vector<std::string> s = names;
        std::stable_sort(s.begin(), s.end(),
                         [](const std::string& a, const std::string& b) { return collate(a, b) < 0; });
        return s;
    };
    const std::vector<std::string> expected = {"bob baker", "Émile Dupont", "Zoë Adams"};
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) continue; // not installed here
        EXPECT_EQ(sorted(), expected) << locale;
    }
    std::setlocale(LC_ALL, before.c_str());
}
