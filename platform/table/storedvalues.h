#pragma once
// How a table's stored bytes read: a field's bytes as the value an expression sees, by the
// field's type letter, and the table's text by the code page its header names. Everything
// that reads field bytes outside the table itself (index keys, report runs) goes through
// these, so that a field reads the same wherever it is read.
#include <string>
#include <utility>

#include "platform/runtime/codepage.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"
#include "platform/table/expr.h"
#include "platform/table/table.h"

namespace tp::table {

// N and F are numbers, D dates, L logicals; every other type (C, M, ...) reads as text.
inline ValueType valueTypeOfField(char type) {
    switch (type) {
    case 'N':
    case 'F':
        return ValueType::Numeric;
    case 'D':
        return ValueType::Date;
    case 'L':
        return ValueType::Logical;
    default:
        return ValueType::Character;
    }
}

// A field's stored bytes as a value: a number as VAL reads it, a date from its eight
// digits (anything else the empty date), a logical true for T, t, Y or y, text as it is.
inline ExprValue storedValue(char type, std::string bytes, int width, int decimals) {
    switch (valueTypeOfField(type)) {
    case ValueType::Numeric:
        return ExprValue::ofNumber(tp::VAL(bytes), width, decimals);
    case ValueType::Date:
        return ExprValue::ofDate(tp::Date::fromDtos(bytes));
    case ValueType::Logical:
        return ExprValue::ofLogical(
            !bytes.empty() && (bytes[0] == 'T' || bytes[0] == 't' || bytes[0] == 'Y' || bytes[0] == 'y'));
    case ValueType::Character:
        break;
    }
    return ExprValue::ofText(std::move(bytes));
}

// The code page of a table's text (437 for a table that is not open or names none).
inline CodePage codePageOf(const Table& t) {
    return codePageFromByte(t.header().langId);
}

} // namespace tp::table
