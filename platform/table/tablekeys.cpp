#include "platform/table/tablekeys.h"

#include <cstring>

#include "platform/runtime/text.h"
#include "platform/table/expr.h"

namespace tp::table {
namespace {

ValueType valueTypeOf(char t) {
    switch (t) {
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

// The fields of one record image, as an expression reads them.
class RecordContext : public ExprContext {
public:
    explicit RecordContext(const std::vector<KeyField>& layout) : layout_(layout) {}
    void set(std::string_view record, uint32_t recno) const {
        record_ = record;
        recno_ = recno;
    }
    int fieldIndex(std::string_view upperName) const override {
        for (size_t i = 0; i < layout_.size(); ++i)
            if (layout_[i].name == upperName) return static_cast<int>(i);
        return -1;
    }
    FieldInfo fieldInfo(int index) const override {
        const KeyField& f = layout_[static_cast<size_t>(index)];
        return {valueTypeOf(f.type), f.width, f.decimals};
    }
    ExprValue fieldValue(int index) const override {
        const KeyField& f = layout_[static_cast<size_t>(index)];
        std::string text;
        if (record_.size() >= static_cast<size_t>(f.offset + f.width))
            text = record_.substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
        else
            text.assign(static_cast<size_t>(f.width), ' ');
        switch (valueTypeOf(f.type)) {
        case ValueType::Numeric:
            return ExprValue::ofNumber(tp::VAL(text), f.width, f.decimals);
        case ValueType::Date:
            return ExprValue::ofDate(tp::Date::fromDtos(text));
        case ValueType::Logical:
            return ExprValue::ofLogical(
                !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y'));
        case ValueType::Character:
            break;
        }
        return ExprValue::ofText(std::move(text));
    }
    bool deleted() const override { return !record_.empty() && record_[0] == '*'; }
    uint32_t recno() const override { return recno_; }

private:
    const std::vector<KeyField>& layout_;
    mutable std::string_view record_;
    mutable uint32_t recno_ = 0;
};

KeyType keyTypeOf(ValueType t) {
    switch (t) {
    case ValueType::Numeric:
        return KeyType::Numeric;
    case ValueType::Date:
        return KeyType::Date;
    case ValueType::Logical:
        return KeyType::Logical;
    case ValueType::Character:
        break;
    }
    return KeyType::Character;
}

// A key made only of character fields (each maybe in UPPER()) and DTOS() of date
// fields, joined by "+":
// the form of nearly every tag, read straight from the record bytes.
struct Part {
    int offset = 0;
    int width = 0;
    bool upper = false;
    bool dtos = false; // DTOS() of a date field
};

void appendStoredDtos(std::string& k, std::string_view stored) {
    if (Date::fromDtos(stored).isEmpty())
        k.append(8, ' ');
    else
        k.append(stored.data(), 8);
}

bool simpleKey(const std::vector<KeyField>& layout, const std::string& text, std::vector<Part>& parts) {
    parts.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('+', start);
        if (end == std::string::npos) end = text.size();
        std::string item = tp::upper(tp::trim(text.substr(start, end - start)));
        Part p;
        for (const char* fn : {"UPPER", "DTOS"}) {
            const size_t n = std::strlen(fn);
            if (item.rfind(fn, 0) != 0) continue;
            std::string rest = tp::trim(item.substr(n));
            if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
            item = tp::trim(rest.substr(1, rest.size() - 2));
            (n == 5 ? p.upper : p.dtos) = true;
            break;
        }
        if (item.rfind("FIELD->", 0) == 0) item = item.substr(7);
        const KeyField* f = nullptr;
        for (const KeyField& k : layout)
            if (k.name == item) f = &k;
        if (!f || f->type != (p.dtos ? 'D' : 'C') || (p.dtos && f->width != 8)) return false;
        p.offset = f->offset;
        p.width = f->width;
        parts.push_back(p);
        start = end + 1;
    }
    return !parts.empty();
}

} // namespace

struct TagKeys::Impl {
    explicit Impl(const std::vector<KeyField>& l) : layout(l), ctx(layout) {}
    std::vector<KeyField> layout;
    RecordContext ctx;
    Expr key;
    Expr cond;
    std::vector<Part> parts; // non-empty: the key is read from the bytes
};

TagKeys::TagKeys(const std::vector<KeyField>& layout, const std::string& keyExpr, const std::string& forExpr)
    : d_(std::make_unique<Impl>(layout)) {
    d_->key = Expr::parse(keyExpr);
    if (d_->key.empty()) throw ExprError("empty key expression");
    d_->key.bind(d_->ctx);
    d_->cond = Expr::parse(forExpr);
    if (!d_->cond.empty()) {
        d_->cond.bind(d_->ctx);
        if (d_->cond.resultType() != ValueType::Logical)
            throw ExprError("the condition \"" + forExpr + "\" is not logical");
    }
    size_t recLen = 1;
    for (const KeyField& f : layout)
        recLen = std::max(recLen, static_cast<size_t>(f.offset + f.width));
    const std::string blank(recLen, ' ');
    d_->ctx.set(blank, 0);
    const ExprValue v = d_->key.evaluate(d_->ctx);
    d_->ctx.set({}, 0);
    type_ = keyTypeOf(v.type);
    blankLength_ = keyLengthOf(v);
    keyLength_ = blankLength_;
    std::vector<Part> parts;
    if (type_ == KeyType::Character && simpleKey(layout, keyExpr, parts)) {
        size_t total = 0;
        for (const Part& p : parts)
            total += static_cast<size_t>(p.width);
        if (total == blankLength_) d_->parts = std::move(parts); // else not what it seemed: evaluate it
    }
}

TagKeys::~TagKeys() = default;

bool TagKeys::hasCondition() const {
    return !d_->cond.empty();
}

std::string TagKeys::key(std::string_view record, uint32_t recno) const {
    std::string k;
    keyInto(k, record, recno);
    return k;
}

void TagKeys::keyInto(std::string& k, std::string_view record, uint32_t recno) const {
    if (!d_->parts.empty()) {
        k.clear();
        k.reserve(keyLength_);
        for (const Part& p : d_->parts) {
            const size_t at = k.size();
            if (record.size() < static_cast<size_t>(p.offset + p.width))
                k.append(static_cast<size_t>(p.width), ' ');
            else if (p.dtos) // a stored date is its own DTOS(); an unreadable one is the empty date
                appendStoredDtos(k, record.substr(static_cast<size_t>(p.offset), 8));
            else
                k.append(record, static_cast<size_t>(p.offset), static_cast<size_t>(p.width));
            if (p.upper)
                for (size_t i = at; i < k.size(); ++i)
                    if (k[i] >= 'a' && k[i] <= 'z') k[i] = static_cast<char>(k[i] - 'a' + 'A');
        }
        k.resize(keyLength_, ' ');
        return;
    }
    d_->ctx.set(record, recno);
    k = indexKey(d_->key.evaluate(d_->ctx), keyLength_);
    d_->ctx.set({}, 0);
}

bool TagKeys::included(std::string_view record, uint32_t recno) const {
    if (d_->cond.empty()) return true;
    d_->ctx.set(record, recno);
    const bool r = d_->cond.isTrue(d_->ctx);
    d_->ctx.set({}, 0);
    return r;
}

} // namespace tp::table
