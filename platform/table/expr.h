#pragma once
// Key and filter expressions of the table driver: parsed once, evaluated per row.
//
// The language: field names (optionally `alias->NAME`, `alias.NAME` or `FIELD->NAME`;
// a table's context ignores the alias, a context over several tables resolves it),
// string literals ("..", '..', [..]), numbers, .T./.F./.Y./.N.,
// unary - +, ** ^, * / %, + -, the relations = == != <> # < <= > >= $, .NOT. !,
// .AND., .OR., parentheses, and the functions UPPER LOWER DTOS STOD DTOC CTOD STR
// STRZERO VAL SUBSTR LEFT RIGHT TRIM RTRIM LTRIM ALLTRIM PADR PADL IIF DELETED
// RECNO EMPTY YEAR MONTH DAY. Names are case-insensitive. No function reaches
// files, commands or macros: an expression only reads the bound row.
//
// Errors: every failure (syntax, unknown name or function, wrong argument type or
// count, a field the context does not have) throws ExprError with a readable
// message. Nothing else is thrown for bad input.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/runtime/date.h"

namespace tp::table {

class ExprError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ValueType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

// One value of the language. Only the member of its type is meaningful.
struct ExprValue {
    ValueType type = ValueType::Logical;
    std::string text;  // Character: bytes, one byte a character
    double number = 0; // Numeric
    int width = 10;    // Numeric: the width STR() uses when given none
    int decimals = 0;  // Numeric: decimals STR() uses when given no width
    tp::Date date;     // Date (empty date = blank)
    bool logical = false;

    static ExprValue ofText(std::string s);
    static ExprValue ofNumber(double v, int width = 10, int decimals = 0);
    static ExprValue ofDate(tp::Date d);
    static ExprValue ofLogical(bool b);
};

struct FieldInfo {
    ValueType type = ValueType::Character;
    int width = 0;
    int decimals = 0;
};

// What an expression reads: the fields of the current row, its deleted flag and
// its record number. A table binds it to its current record; a report engine to
// whatever row it is printing.
class ExprContext {
public:
    virtual ~ExprContext() = default;
    // Position of a field by its upper-case name, or -1 when there is none.
    virtual int fieldIndex(std::string_view upperName) const = 0;
    // The same for a name qualified by an alias (upper case; FIELD-> counts as no
    // alias). A context of one row ignores the alias; one that binds several tables
    // looks the field up in the table of that alias.
    virtual int fieldIndex(std::string_view upperAlias, std::string_view upperName) const {
        (void)upperAlias;
        return fieldIndex(upperName);
    }
    virtual FieldInfo fieldInfo(int index) const = 0;
    // The current row's value of the field (Character values at full width).
    virtual ExprValue fieldValue(int index) const = 0;
    virtual bool deleted() const = 0;
    virtual uint32_t recno() const = 0;
    // SET EXACT: when on, = ignores trailing blanks instead of comparing prefixes.
    virtual bool exact() const { return false; }
};

class Expr {
public:
    Expr();
    ~Expr();
    Expr(Expr&&) noexcept;
    Expr& operator=(Expr&&) noexcept;

    // Parses the text; throws ExprError when it is malformed. An empty (blank)
    // text gives an empty expression.
    static Expr parse(std::string_view text);

    bool empty() const;
    const std::string& text() const;

    // Resolves field names against the context's layout and checks the types of
    // operators and function arguments. Throws ExprError. Evaluation binds on
    // first use when bind() was not called; evaluate only against contexts with
    // the layout it was bound to (or call bind() again).
    void bind(const ExprContext& ctx);
    bool isBound() const;

    // The result type found by bind(); Character for a IIF whose branches differ.
    ValueType resultType() const;

    // Evaluates on the context's current row. Throws ExprError on a run-time type
    // error or an unbound field. An empty expression evaluates to .T.
    ExprValue evaluate(const ExprContext& ctx) const;
    // Evaluates a condition; throws ExprError when the result is not logical.
    bool isTrue(const ExprContext& ctx) const;

    struct Node;

private:
    std::string text_;
    std::unique_ptr<Node> root_;
    bool bound_ = false;
    ValueType type_ = ValueType::Logical;
};

// Key length of a tag whose key expression gives `v` on the blank row:
// Character: its length; Numeric and Date: 8; Logical: 1.
size_t keyLengthOf(const ExprValue& v);

// The stored key of a value in a tag of the given key length: Character padded
// with blanks or cut to the length; Numeric and Date in the sortable 8-byte form;
// Logical "T"/"F".
std::string indexKey(const ExprValue& v, size_t keyLength);

// The bytes to seek for: Character at its own length (cut to the key length, never
// padded, so it matches as a prefix); other types as indexKey().
std::string seekKey(const ExprValue& v, size_t keyLength);

} // namespace tp::table
