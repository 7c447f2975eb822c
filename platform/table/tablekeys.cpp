#include "platform/table/tablekeys.h"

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
    void set(const std::string* record, uint32_t recno) const {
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
    Value fieldValue(int index) const override {
        const KeyField& f = layout_[static_cast<size_t>(index)];
        std::string text;
        if (record_ && record_->size() >= static_cast<size_t>(f.offset + f.width))
            text = record_->substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
        else
            text.assign(static_cast<size_t>(f.width), ' ');
        switch (valueTypeOf(f.type)) {
        case ValueType::Numeric:
            return Value::ofNumber(tp::VAL(text), f.width, f.decimals);
        case ValueType::Date:
            return Value::ofDate(tp::Date::fromDtos(text));
        case ValueType::Logical:
            return Value::ofLogical(!text.empty() &&
                                    (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y'));
        case ValueType::Character:
            break;
        }
        return Value::ofText(std::move(text));
    }
    bool deleted() const override { return record_ && !record_->empty() && (*record_)[0] == '*'; }
    uint32_t recno() const override { return recno_; }

private:
    const std::vector<KeyField>& layout_;
    mutable const std::string* record_ = nullptr;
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

} // namespace

struct TagKeys::Impl {
    explicit Impl(const std::vector<KeyField>& l) : layout(l), ctx(layout) {}
    std::vector<KeyField> layout;
    RecordContext ctx;
    Expr key;
    Expr cond;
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
    d_->ctx.set(&blank, 0);
    const Value v = d_->key.evaluate(d_->ctx);
    d_->ctx.set(nullptr, 0);
    type_ = keyTypeOf(v.type);
    blankLength_ = keyLengthOf(v);
    keyLength_ = blankLength_;
}

TagKeys::~TagKeys() = default;

bool TagKeys::hasCondition() const {
    return !d_->cond.empty();
}

std::string TagKeys::key(const std::string& record, uint32_t recno) const {
    d_->ctx.set(&record, recno);
    std::string k = indexKey(d_->key.evaluate(d_->ctx), keyLength_);
    d_->ctx.set(nullptr, 0);
    return k;
}

bool TagKeys::included(const std::string& record, uint32_t recno) const {
    if (d_->cond.empty()) return true;
    d_->ctx.set(&record, recno);
    const bool r = d_->cond.isTrue(d_->ctx);
    d_->ctx.set(nullptr, 0);
    return r;
}

} // namespace tp::table
