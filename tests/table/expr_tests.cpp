// Key and filter expressions: values, types, key lengths, errors.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/table/cdx.h"
#include "platform/table/expr.h"

using namespace tp::table;

namespace {

// One row: NAME C10, DEPT C4, SALARY N10.2, BORN D, ACTIVE L, EMPTYD D.
class Row : public ExprContext {
public:
    // Compares the name byte for byte with the six upper-case names in the names member and gives
    // -1 for any other name.
    int fieldIndex(std::string_view n) const override {
        for (int i = 0; i < 6; ++i)
            if (n == names[i]) return i;
        return -1;
    }
    // The index must be one that fieldIndex returned (0 to 5). The entries follow the order of
    // names, so index 2, SALARY, is numeric with width 10 and 2 decimals.
    FieldInfo fieldInfo(int i) const override {
        static const FieldInfo info[] = {{ValueType::Character, 10, 0}, {ValueType::Character, 4, 0},
                                         {ValueType::Numeric, 10, 2},   {ValueType::Date, 8, 0},
                                         {ValueType::Logical, 1, 0},    {ValueType::Date, 8, 0}};
        return info[i];
    }
    // Each field gives a fixed value except SALARY, which reads the salary member. The default
    // branch serves EMPTYD with a default-constructed Date: DTOS turns it into eight blanks, and
    // it compares below BORN.
    ExprValue fieldValue(int i) const override {
        switch (i) {
        case 0:
            // The text is exactly ten characters, the field's width, with one trailing blank; that
            // blank is what TRIM strips in the TRIM(NAME) + '|' case.
            return ExprValue::ofText("Smith, Al ");
        case 1:
            return ExprValue::ofText("dev ");
        case 2:
            // Width 10 with 2 decimals is why STR(SALARY) gives "   1234.50": ten characters, two
            // of them after the point.
            return ExprValue::ofNumber(salary, 10, 2);
        case 3:
            return ExprValue::ofDate(tp::Date::fromYmd(2024, 2, 29));
        case 4:
            return ExprValue::ofLogical(true);
        default:
            return ExprValue::ofDate({});
        }
    }
    bool deleted() const override { return del; }
    uint32_t recno() const override { return 42; }
    bool exact() const override { return exactOn; }
    const char* names[6] = {"NAME", "DEPT", "SALARY", "BORN", "ACTIVE", "EMPTYD"};
    // Returned by deleted(), so a test can make the row count as deleted.
    bool del = false;
    // Returned by exact(); the exact-setting test turns it on to change how '=' compares text.
    bool exactOn = false;
    double salary = 1234.5;
};

// Renders a value as its type letter followed by its contents, so every expected string pins both
// the type and the value. Numbers use %.12g, which prints 19 as "N19" and 3.5 as "N3.5", with no
// trailing zeros.
std::string show(const ExprValue& v) {
    char buf[64];
    switch (v.type) {
    case ValueType::Character:
        return "C[" + v.text + "]";
    case ValueType::Numeric:
        std::snprintf(buf, sizeof buf, "N%.12g", v.number);
        return buf;
    case ValueType::Date:
        return "D" + v.date.dtos();
    case ValueType::Logical:
        return v.logical ? "L.T." : "L.F.";
    }
    // Reached only if the type holds none of the four listed values.
    return "?";
}

// Parses, binds and evaluates against the same row. The default argument is a fresh Row, so exact
// is off and SALARY is 1234.5.
std::string run(const std::string& text, const Row& row = Row()) {
    Expr e = Expr::parse(text);
    e.bind(row);
    return show(e.evaluate(row));
}

// Worked examples: STR(SALARY, 6) rounds 1234.5 to 1235 in six characters. STR(123456, 3) does not
// fit and gives stars. Text minus text moves the left side's trailing blanks to the end ("ab  " -
// "cd" gives "abcd  "). -2 ^ 2 gives 4, so the minus applies before the power. (1 + 2) * 3 % 4 is
// 9 % 4, which is 1.
TEST(Expr, EvaluatesTheLanguage) {
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        // fields, names in any case, aliases
        {"NAME", "C[Smith, Al ]"},
        {"name", "C[Smith, Al ]"},
        {"FIELD->Dept", "C[dev ]"},
        {"Emp->DEPT + NAME", "C[dev Smith, Al ]"},
        {"Upper( NAME )", "C[SMITH, AL ]"},
        {"LOWER(\"AbC\xC4\")", "C[abc\xC4]"},
        {"DTOS( BORN ) + DEPT", "C[20240229dev ]"},
        {"DToS(EMPTYD)", "C[        ]"},
        {"STOD('20240301') - BORN", "N1"},
        {"BORN + 1", "D20240301"},
        {"BORN - 29", "D20240131"},
        // STR and friends
        {"STR(SALARY)", "C[   1234.50]"},
        {"STR(SALARY, 6)", "C[  1235]"},
        {"STR(SALARY, 8, 1)", "C[  1234.5]"},
        {"STR(12)", "C[        12]"},
        {"STR(1.5)", "C[         1.5]"},
        {"STR(123456, 3)", "C[***]"},
        {"STRZERO(-5, 4)", "C[-005]"},
        {"STRZERO(42, 5)", "C[00042]"},
        {"VAL(' -7x')", "N-7"},
        {"VAL('abc')", "N0"},
        {"VAL('1e3')", "N1"},
        {"STR(VAL('12.50'))", "C[12.50]"},
        // text functions
        {"SUBSTR('abcde', 2, 3)", "C[bcd]"},
        {"SUBSTR('abcde', 0, 2)", "C[ab]"},
        {"SUBSTR('abcde', -2)", "C[de]"},
        {"SUBSTR('abcde', 9)", "C[]"},
        {"LEFT('abc', 5)", "C[abc]"},
        {"RIGHT('abc', 2)", "C[bc]"},
        {"TRIM(NAME) + '|'", "C[Smith, Al|]"},
        {"RTRIM(' a ')", "C[ a]"},
        {"LTRIM(' a ')", "C[a ]"},
        {"ALLTRIM(' a ')", "C[a]"},
        {"PADR('ab', 4) + PADL('ab', 4)", "C[ab    ab]"},
        {"'ab  ' - 'cd'", "C[abcd  ]"},
        // logic and comparisons
        {"IIF(ACTIVE, 'Y', 'N')", "C[Y]"},
        {"iif(.not. ACTIVE, 1, 2)", "N2"},
        {"! DELETED()", "L.T."},
        {"RECNO()", "N42"},
        {"SALARY > 0 .AND. DEPT = 'de'", "L.T."},
        {"SALARY < 0 .OR. .F.", "L.F."},
        {"'abc' = 'ab'", "L.T."},
        {"'x' = ''", "L.T."},
        {"'ab' = 'abc'", "L.F."},
        {"'abc' > 'ab'", "L.F."},
        {"'ab' < 'ab '", "L.T."},
        {"'abc' == 'ab'", "L.F."},
        {"'B' < 'a'", "L.T."},
        {"'ev' $ DEPT", "L.T."},
        {"'ab' # 'ac'", "L.T."},
        {"EMPTYD < BORN", "L.T."},
        {"EMPTY(EMPTYD) .AND. EMPTY('  ') .AND. !EMPTY(SALARY)", "L.T."},
        {"YEAR(BORN) * 10000 + MONTH(BORN) * 100 + DAY(BORN)", "N20240229"},
        // arithmetic and precedence
        {"1 + 2 * 3 ** 2", "N19"},
        {"-2 ^ 2", "N4"},
        {"(1 + 2) * 3 % 4", "N1"},
        {"7 / 2", "N3.5"},
        {".Y. .AND. .N. .OR. .T.", "L.T."},
        {".NOT. 1 = 2", "L.T."},
    };
    // SCOPED_TRACE tags any failure with the expression text, so one bad case does not hide which
    // one it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(run(c.expr), c.want);
    }
}

// With exact on, '=' compares whole strings and only trailing blanks are ignored. 'abc' = 'ab' now
// fails, while DEPT ("dev ") = 'dev' still holds.
TEST(Expr, ExactSettingIgnoresTrailingBlanksInsteadOfPrefixes) {
    Row row;
    row.exactOn = true;
    EXPECT_EQ(run("'abc' = 'ab'", row), "L.F.");
    EXPECT_EQ(run("'ab ' = 'ab'", row), "L.T.");
    EXPECT_EQ(run("DEPT = 'dev'", row), "L.T.");
}

// Character keys take the summed widths: DEPT + NAME is 4 + 10 = 14, DTOS(BORN) + DEPT is 8 + 4 =
// 12, and DEPT + SUBSTR(NAME,1,3) is 4 + 3 = 7. Numeric and date keys take 8 bytes and logical
// keys 1.
TEST(Expr, ResultTypeAndKeyLengthComeFromTheBlankRow) {
    struct Case {
        const char* expr;
        ValueType type;
        size_t keyLength;
    } cases[] = {
        {"Upper( NAME )", ValueType::Character, 10},
        {"DEPT + NAME", ValueType::Character, 14},
        {"DTOS( BORN ) + DEPT", ValueType::Character, 12},
        {"SALARY", ValueType::Numeric, 8},
        {"BORN", ValueType::Date, 8},
        {"ACTIVE", ValueType::Logical, 1},
        {"DEPT+SUBSTR(NAME,1,3)", ValueType::Character, 7},
    };
    Row row;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        Expr e = Expr::parse(c.expr);
        e.bind(row);
        EXPECT_EQ(e.resultType(), c.type);
        ExprValue v = e.evaluate(row);
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(keyLengthOf(v), c.keyLength);
        // Besides keyLengthOf, the built key itself must come out at exactly that many bytes.
        EXPECT_EQ(indexKey(v, keyLengthOf(v)).size(), c.keyLength);
    }
}

TEST(Expr, MalformedOrIllTypedExpressionsAreErrors) {
    const char* bad[] = {
        "",
        "NAME +",
        "(NAME",
        "NAME)",
        "'open",
        "[open",
        "FOO(NAME)",
        "NAME + 1",
        "SALARY + 'x'",
        "UPPER(SALARY)",
        "NOSUCH",
        ".X.",
        "1 2",
        "DTOS(NAME)",
        "STR(NAME)",
        "IIF(1, 2, 3)",
        "NAME $ 1",
        "SUBSTR(NAME)",
        "LEFT()",
        "ACTIVE .AND. 1",
        "NAME = SALARY",
        "-NAME",
        "a->",
        "@",
        "MACRO(&x)",
        "PADR(NAME, 1e12)",
        "STR(SALARY, 999)",
        "1 / 0",
        "1 % 0",
        "FILE('x')",
    };
    Row row;
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // The empty text is the one entry in bad that is expected to succeed. It must give an
        // empty expression that counts as true.
        if (std::string(text).empty()) {
            // An empty text is an empty expression (no condition), not an error.
            Expr e = Expr::parse(text);
            EXPECT_TRUE(e.empty());
            EXPECT_TRUE(e.isTrue(row));
            continue;
        }
        // Parse, bind and evaluate all sit in one block, so the test accepts an ExprError from any
        // of the three without pinning which stage refuses the text.
        EXPECT_THROW(
            {
                Expr e = Expr::parse(text);
                e.bind(row);
                e.evaluate(row);
            },
            ExprError);
    }
    // Deep nesting is refused, not a stack overflow.
    std::string deep(100000, '(');
    // 100000 open parentheses must end in an ExprError rather than exhausting the stack.
    EXPECT_THROW(Expr::parse(deep + "1"), ExprError);
    std::string nots;
    for (int i = 0; i < 50000; ++i)
        nots += "!";
    // 50000 prefix negations test the same depth limit through a unary chain instead of
    // parentheses.
    EXPECT_THROW(Expr::parse(nots + ".T."), ExprError);
    // A condition must be logical.
    Expr notLogical = Expr::parse("NAME");
    // A character expression used as a condition is an error, not false.
    EXPECT_THROW(notLogical.isTrue(row), ExprError);
}

TEST(Expr, RandomTextNeverCrashes) {
    const std::string alphabet = "NAMESALRYDT()+-*/.,'\"[]!=<>$#^%&TF 0123456789";
    // The fixed seed makes the same 3000 strings on every run, so any crash can be reproduced.
    std::mt19937 rng(7);
    Row row;
    for (int i = 0; i < 3000; ++i) {
        std::string s;
        // Lengths run from 0 to 23, so the empty text is among the inputs.
        int len = static_cast<int>(rng() % 24);
        for (int j = 0; j < len; ++j)
            s += alphabet[rng() % alphabet.size()];
        // Only ExprError is caught; any other exception fails the test.
        try {
            Expr e = Expr::parse(s);
            e.bind(row);
            e.evaluate(row);
        } catch (const ExprError&) {
        }
    }
    // Reaching this point means no input threw anything but ExprError or brought the process down.
    SUCCEED();
}

TEST(IndexKey, SortableNumberAndDateForms) {
    struct Case {
        double value;
        const char* hex;
    } cases[] = {
        {0, "8000000000000000"},  {-0.0, "8000000000000000"},   {1, "BFF0000000000000"},
        {-1, "400FFFFFFFFFFFFF"}, {1234.5, "C0934A0000000000"}, {0.01, "BF847AE147AE147B"},
    };
    // Writes two upper-case hex digits per byte; b holds the two digits and the terminating NUL.
    auto hex = [](const std::string& s) {
        std::string out;
        char b[3];
        for (unsigned char c : s) {
            std::snprintf(b, sizeof b, "%02X", c);
            out += b;
        }
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hex(numberKey(c.value)), c.hex);
        // The round trip must give back the exact double. For -0.0 the comparison passes because
        // -0.0 equals 0.
        EXPECT_EQ(numberFromKey(numberKey(c.value)), c.value);
    }
    EXPECT_EQ(hex(dateKey(tp::Date::fromYmd(2024, 2, 29))), "C142C56900000000");
    EXPECT_EQ(hex(dateKey(tp::Date())), "8000000000000000");
    EXPECT_EQ(dateFromKey(dateKey(tp::Date::fromYmd(1900, 1, 1))), tp::Date::fromYmd(1900, 1, 1));
    // Byte order is value order.
    double values[] = {-1e300, -977.96, -1, -0.01, 0, 0.01, 1, 2, 1234.5, 1e300};
    // Each value's key must be strictly less than the next one's. std::string compares char bytes
    // as unsigned, so this checks byte order across the whole range, from -1e300 to 1e300.
    for (size_t i = 1; i < std::size(values); ++i)
        EXPECT_LT(numberKey(values[i - 1]), numberKey(values[i]));
    // The blank date's key sorts below the earliest real date's key.
    EXPECT_LT(dateKey(tp::Date()), dateKey(tp::Date::fromYmd(1, 1, 1)));
}

TEST(IndexKey, KeysAndSeekValuesPerType) {
    // indexKey pads text with blanks or cuts it to the key length, so "ab" at length 4 becomes "ab
    // ".
    EXPECT_EQ(indexKey(ExprValue::ofText("ab"), 4), "ab  ");
    EXPECT_EQ(indexKey(ExprValue::ofText("abcdef"), 4), "abcd");
    EXPECT_EQ(indexKey(ExprValue::ofLogical(true), 1), "T");
    EXPECT_EQ(indexKey(ExprValue::ofLogical(false), 1), "F");
    EXPECT_EQ(indexKey(ExprValue::ofNumber(1), 8), numberKey(1));
    // A seek value keeps its own length (a prefix), cut to the key length.
    EXPECT_EQ(seekKey(ExprValue::ofText("SMI"), 30), "SMI");
    EXPECT_EQ(seekKey(ExprValue::ofText("SMI "), 30), "SMI ");
    EXPECT_EQ(seekKey(ExprValue::ofText("abcdef"), 4), "abcd");
    EXPECT_EQ(seekKey(ExprValue::ofDate(tp::Date::fromYmd(2024, 2, 29)), 8),
              dateKey(tp::Date::fromYmd(2024, 2, 29)));
}

} // namespace

namespace {

// Two tables side by side: EMP (NAME, DEPT) and DEPT (DEPT, NAME); a field index is
// table * 10 + field. Unqualified names are EMP's.
class TwoTables : public ExprContext {
public:
    // The plain form resolves names in EMP, which is why unqualified and FIELD-> names read EMP's
    // values.
    int fieldIndex(std::string_view n) const override { return fieldIndex("EMP", n); }
    // Aliases and names are compared exactly. An unknown alias or field gives -1, and DEPT.NAME
    // gives 1 * 10 + 0 = 10.
    int fieldIndex(std::string_view alias, std::string_view n) const override {
        int table = alias == "EMP" ? 0 : alias == "DEPT" ? 1 : -1;
        if (table < 0) return -1;
        int field = n == "NAME" ? 0 : n == "DEPT" ? 1 : -1;
        return field < 0 ? -1 : table * 10 + field;
    }
    FieldInfo fieldInfo(int) const override { return {ValueType::Character, 6, 0}; }
    // Splits the encoded index back into table and field: 11 picks v[1][1], DEPT's DEPT value "1
    // ".
    ExprValue fieldValue(int i) const override {
        static const char* v[2][2] = {{"Al    ", "10    "}, {"Sales ", "1     "}};
        return ExprValue::ofText(v[i / 10][i % 10]);
    }
    bool deleted() const override { return false; }
    uint32_t recno() const override { return 1; }
};

} // namespace

TEST(Expr, QualifiedNamesResolvePerAlias) {
    TwoTables ctx;
    struct Case {
        const char* expr;
        const char* want;
    } cases[] = {
        {"emp.name", "C[Al    ]"},
        {"dept.name", "C[Sales ]"},
        {"dept->name + emp->name", "C[Sales Al    ]"},
        {"FIELD->NAME", "C[Al    ]"},
        {"name", "C[Al    ]"},
        // the non-exact comparison: "10" begins with "1", not the other way round
        {"emp.dept = dept.dept", "L.F."},
        {"emp.dept = '1'", "L.T."},
        {"dept.dept = emp.dept", "L.F."},
        // dotted operators and logicals keep their meaning next to a name
        {"emp.name = 'Al'.and.dept.name = 'Sales'", "L.T."},
        {"emp.name = 'Bo'.or..T.", "L.T."},
        {"dtos(stod('20240101')) = '2024'.and.dept.dept = '1'", "L.T."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expr);
        Expr e = Expr::parse(c.expr);
        e.bind(ctx);
        EXPECT_EQ(show(e.evaluate(ctx)), c.want);
    }
    // Each of these must throw by the time bind finishes; evaluation is never reached.
    for (const char* bad : {"nosuch.name", "emp.nosuch", "emp.", "emp.and"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            {
                Expr e = Expr::parse(bad);
                e.bind(ctx);
            },
            ExprError);
    }
    // A table's own context ignores the alias, as key expressions always did.
    Row row;
    // other is no alias that TwoTables or Row names, yet this yields DEPT followed by NAME from
    // the single row.
    EXPECT_EQ(run("Emp.DEPT + other->NAME", row), "C[dev Smith, Al ]");
}
