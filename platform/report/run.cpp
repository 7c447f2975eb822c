#include "platform/report/run.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/runtime/clock.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/table/keyrange.h"
#include "platform/table/storedvalues.h"
#include "platform/table/table.h"

namespace tp::report {

using tp::table::Expr;
using tp::table::ExprContext;
using tp::table::ExprError;
using tp::table::ExprValue;
using tp::table::FieldInfo;
using tp::table::Table;
using tp::table::ValueType;

namespace {

ExprValue fieldValueOf(const Table& t, int pos) {
    const tp::table::TableField* f = t.fieldInfo(pos);
    if (!f) return ExprValue::ofText("");
    return tp::table::storedValue(f->type, t.fieldBytes(pos), f->width, f->decimals);
}

FieldInfo fieldInfoOf(const Table& t, int pos) {
    const tp::table::TableField* f = t.fieldInfo(pos);
    return {tp::table::valueTypeOfField(f->type), f->width, f->decimals};
}

// The bound tables and the variables, as the report's expressions see them. An
// unqualified name is a field of the main table, else of the first other table that
// has it, else a variable.
class RunContext : public ExprContext {
public:
    struct Bound {
        std::string alias;
        std::unique_ptr<Table> table;
    };
    std::vector<Bound> tables; // the main table first
    std::vector<std::pair<std::string, ExprValue>> variables;

    int fieldIndex(std::string_view name) const override {
        for (size_t t = 0; t < tables.size(); ++t) {
            int pos = tables[t].table->fieldPos(std::string(name));
            if (pos > 0) return ref(static_cast<int>(t), pos);
        }
        for (size_t v = 0; v < variables.size(); ++v)
            if (variables[v].first == name) return ref(-1, static_cast<int>(v));
        return -1;
    }
    int fieldIndex(std::string_view alias, std::string_view name) const override {
        for (size_t t = 0; t < tables.size(); ++t) {
            if (tables[t].alias != alias) continue;
            int pos = tables[t].table->fieldPos(std::string(name));
            return pos > 0 ? ref(static_cast<int>(t), pos) : -1;
        }
        return -1;
    }
    FieldInfo fieldInfo(int index) const override {
        const Ref& r = refs_[static_cast<size_t>(index)];
        if (r.table < 0) {
            const ExprValue& v = variables[static_cast<size_t>(r.pos)].second;
            return {v.type, v.type == ValueType::Character ? static_cast<int>(v.text.size()) : 8, 0};
        }
        return fieldInfoOf(*tables[static_cast<size_t>(r.table)].table, r.pos);
    }
    ExprValue fieldValue(int index) const override {
        const Ref& r = refs_[static_cast<size_t>(index)];
        if (r.table < 0) return variables[static_cast<size_t>(r.pos)].second;
        if (const Row* row = served[static_cast<size_t>(r.table)])
            for (const auto& [pos, value] : *row)
                if (pos == r.pos) return value;
        return fieldValueOf(*tables[static_cast<size_t>(r.table)].table, r.pos);
    }

    // A look-up's row kept in memory: the values of the fields the report reads, by
    // position. Where a table has one, it stands for the table's current row.
    using Row = std::vector<std::pair<int, ExprValue>>;
    std::vector<const Row*> served; // per table; null: the table's own row
    std::vector<long> servedRecno;  // per table: the record number of the served row
    // The positions of the fields of table `t` that the expressions bound so far read.
    std::vector<int> fieldsRead(int t) const {
        std::vector<int> out;
        for (const Ref& r : refs_)
            if (r.table == t && std::find(out.begin(), out.end(), r.pos) == out.end()) out.push_back(r.pos);
        return out;
    }
    int indexOf(const Table* t) const {
        for (size_t i = 0; i < tables.size(); ++i)
            if (tables[i].table.get() == t) return static_cast<int>(i);
        return -1;
    }
    bool deleted() const override { return tables.front().table->deleted(); }
    uint32_t recno() const override { return static_cast<uint32_t>(tables.front().table->recNo()); }

    Table& table(const std::string& alias) {
        for (auto& b : tables)
            if (b.alias == alias) return *b.table;
        throw RunError("table " + alias + " is not bound");
    }
    std::string aliasOf(const Table* t) const {
        for (const auto& b : tables)
            if (b.table.get() == t) return b.alias;
        return {};
    }

private:
    struct Ref {
        int table; // -1: a variable
        int pos;
    };
    int ref(int table, int pos) const {
        refs_.push_back({table, pos});
        return static_cast<int>(refs_.size() - 1);
    }
    mutable std::vector<Ref> refs_;
};

// One table alone: for the key expression of a child's order.
class TableContext : public ExprContext {
public:
    explicit TableContext(const Table& t) : t_(t) {}
    int fieldIndex(std::string_view name) const override {
        int pos = t_.fieldPos(std::string(name));
        return pos > 0 ? pos : -1;
    }
    FieldInfo fieldInfo(int pos) const override { return fieldInfoOf(t_, pos); }
    ExprValue fieldValue(int pos) const override { return fieldValueOf(t_, pos); }
    bool deleted() const override { return t_.deleted(); }
    uint32_t recno() const override { return static_cast<uint32_t>(t_.recNo()); }

private:
    const Table& t_;
};

tp::table::Value toTableValue(const ExprValue& v) {
    switch (v.type) {
    case ValueType::Character:
        return v.text;
    case ValueType::Numeric:
        return v.number;
    case ValueType::Date:
        return v.date;
    case ValueType::Logical:
        return v.logical;
    }
    return {};
}

bool sameValue(const ExprValue& a, const ExprValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
    case ValueType::Character:
        return a.text == b.text;
    case ValueType::Numeric:
        return a.number == b.number;
    case ValueType::Date:
        return a.date == b.date;
    case ValueType::Logical:
        return a.logical == b.logical;
    }
    return false;
}

// Appends the bytes by which a value sorts, so that plain byte order is the value's order: text
// in the program's collation (trailing blanks aside, its table's code page turned to UTF-8),
// numbers by value, dates by day with the empty date first, No before Yes.
void appendSortKey(const ExprValue& v, tp::CodePage cp, std::string& out) {
    out.push_back(static_cast<char>(v.type));
    switch (v.type) {
    case ValueType::Character:
        out += tp::collationKey(tp::screenText(v.text, cp, tp::Trim::Right));
        break;
    case ValueType::Numeric: {
        // The sign bit set for the positive numbers, every bit turned for the negative ones.
        uint64_t bits = 0;
        std::memcpy(&bits, &v.number, sizeof bits);
        bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((bits >> shift) & 0xFF));
        break;
    }
    case ValueType::Date:
        out += v.date.dtos();
        break;
    case ValueType::Logical:
        out.push_back(v.logical ? 'T' : 'F');
        break;
    }
}

// The rows of one level of a report (the main table, or a child's rows under the row above it)
// in a sort order: gathered in the tag's order with the bytes each sorts by, then sorted, rows
// of equal keys keeping the tag's order, and walked by record number. The keys lie one after
// the other in one buffer while the rows are gathered, and only the record numbers stay once
// they are sorted.
class SortedRows {
public:
    void startGathering() {
        *this = SortedRows();
        gathering_ = true;
    }
    bool gathering() const { return gathering_; }
    void add(long recno, std::string_view key) {
        rows_.push_back({pool_.size(), key.size(), recno});
        pool_.append(key);
    }
    void sort() {
        std::stable_sort(rows_.begin(), rows_.end(), [this](const Gathered& a, const Gathered& b) {
            return std::string_view(pool_).substr(a.key, a.size) <
                   std::string_view(pool_).substr(b.key, b.size);
        });
        order_.reserve(rows_.size());
        for (const Gathered& g : rows_)
            order_.push_back(g.recno);
        rows_ = {};
        pool_ = {};
        gathering_ = false;
        next_ = 0;
    }
    bool atEnd() const { return next_ >= order_.size(); }
    long recno() const { return order_[next_]; }
    void next() { ++next_; }

private:
    struct Gathered {
        size_t key, size; // of its key in the pool
        long recno;
    };
    std::string pool_;
    std::vector<Gathered> rows_;
    std::vector<long> order_;
    size_t next_ = 0;
    bool gathering_ = false;
};

// A level's sort order, bound to the run's tables.
struct Sorting {
    Expr expr;
    tp::CodePage codePage = tp::CodePage::CP437; // of its table's text
    SortedRows rows;
};

// A value as a page prints it; text is in code page `cp`, that of the main table.
std::string displayText(const ExprValue& v, tp::CodePage cp) {
    switch (v.type) {
    case ValueType::Character: {
        // Stored line breaks are CR LF; a page breaks lines at LF alone.
        const std::string t = tp::trimRight(v.text);
        std::string out;
        for (size_t i = 0; i < t.size(); ++i)
            if (!(t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) out += t[i];
        return tp::screenText(out, cp, tp::Trim::None);
    }
    case ValueType::Numeric:
        return tp::trim(tp::STR(v.number, v.width, v.decimals));
    case ValueType::Date:
        return tp::trim(tp::DTOC(v.date));
    case ValueType::Logical:
        return v.logical ? "Yes" : "No";
    }
    return {};
}

std::string stem(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return tp::upper(tp::stemOf(tp::fileNameOf(path)));
}

} // namespace

class ReportRun::Runner {
    struct Rel {
        Relation::Kind kind = Relation::Lookup;
        Table* table = nullptr;
        Expr key;
        Expr orderKey; // the key of the table's order, on its own row (none: it has no order)
        bool unmatched = false;
        std::unique_ptr<Sorting> sort; // children: the order its rows print in, unless the tag's
        // Children: the rows under the key of the rows above, from the index's entries under it.
        tp::table::RangeRows range;
        // Lookups: the rows found so far by their keys, so that a row that asks for one
        // again (the same department, status or employee) costs no seek and no read.
        int index = -1;          // of its table in the context
        std::vector<int> fields; // the positions the report reads
        struct Found {
            long recno = 0;
            RunContext::Row row;
        };
        std::unordered_map<std::string, Found> found;
    };
    // Rows a lookup keeps in memory at most; past that it reads its table.
    static constexpr size_t kFoundRows = 4096;

public:
    // Only the bindings are checked here; the tables open in the first steps.
    Runner(const Layout& layout, const RunInput& input) : layout_(layout), in_(input) { bindTables(); }

    bool step(long budget) {
        // Between two steps anything may run, the re-index too, which closes every table
        // of the workstation: a report that lost a table would end early and look whole.
        for (const auto& b : ctx_.tables)
            if (!b.table->isOpen())
                throw RunError("The table " + b.alias +
                               " was closed while the report was read; the report is not printed.");
        if (phase_ == Phase::Opening) {
            // One table a step: on a slow file server an opening is the longest step.
            if (ctx_.tables.size() < toOpen_.size())
                openTable(toOpen_[ctx_.tables.size()]);
            else
                begin();
            return false;
        }
        long n = 0;
        budget = std::max(1L, budget);
        while (phase_ != Phase::Done && n < budget) {
            if (phase_ == Phase::End) {
                finish();
                phase_ = Phase::Done;
            } else {
                n += walk(budget - n);
            }
        }
        return phase_ == Phase::Done;
    }
    bool done() const { return phase_ == Phase::Done; }
    long rowsRead() const { return read_; }
    long rowsPrinted() const { return total_; }
    RunResult take() { return std::move(out_); }

private:
    enum class Phase { Opening, Main, Unmatched, End, Done };

    // Once every table is open: the expressions, the first row, the headers.
    void begin() {
        main_ = ctx_.tables.front().table.get();
        codePage_ = tp::table::codePageOf(*main_);
        setVariables();
        prepareExpressions();
        position();
        phase_ = started_ ? Phase::Main : Phase::End;
        // Sorted main rows are gathered first; the headers follow, on the first of them.
        if (started_ && mainSort_)
            mainSort_->rows.startGathering();
        else
            headers();
        // A main table with no rows still has a child's unmatched rows to print (employees
        // where no department exists yet).
        if (!started_) startUnmatched();
    }

    // Page bands and the report header show the values of the first row.
    void headers() {
        lookups();
        out_.pageHeader = printed(layout_.band(BandKind::PageHeader));
        out_.pageFooter = printed(layout_.band(BandKind::PageFooter));
        if (const Band* rh = layout_.band(BandKind::ReportHeader)) out_.body.push_back(printed(rh));
    }

    void bindTables() {
        for (const auto& b : in_.bindings)
            if (!layout_.table(b.alias))
                throw RunError("The layout " + layout_.name + " has no table " + b.alias + ".");
        // The main table first, so that unqualified names are its fields.
        std::vector<const TableDecl*> decls;
        decls.push_back(layout_.table(layout_.mainAlias));
        for (const auto& t : layout_.tables)
            if (t.alias != layout_.mainAlias) decls.push_back(&t);
        for (const TableDecl* d : decls) {
            Binding b{d->alias, d->file, d->index, d->tag};
            for (const auto& given : in_.bindings)
                if (given.alias == d->alias) b = given;
            if (b.table.empty())
                throw RunError("The report's table " + d->alias + " is not bound to a file.");
            toOpen_.push_back(std::move(b));
        }
    }

    void openTable(const Binding& b) {
        auto t = std::make_unique<Table>();
        if (!t->open(b.table, {tp::table::ShareMode::Shared, true}))
            throw RunError("The report cannot open the table " + b.table + ": " + t->errorText());
        if (!b.index.empty() && t->hasIndex() && stem(b.index) != stem(t->path()))
            throw RunError("The index " + b.index + " does not belong to the table " + b.table + ".");
        if (!b.tag.empty() && !t->setOrder(b.tag))
            throw RunError("The table " + b.table + " has no order " + b.tag + ".");
        ctx_.tables.push_back({b.alias, std::move(t)});
    }

    void setVariables() {
        for (const auto& v : layout_.variables) {
            ExprValue value;
            auto it = in_.variables.find(v.name);
            if (it != in_.variables.end()) {
                value = given(it->second);
            } else {
                switch (v.type) {
                case VarType::Text:
                    value = ExprValue::ofText("");
                    break;
                case VarType::Date:
                    value = ExprValue::ofDate({});
                    break;
                case VarType::Number:
                    value = ExprValue::ofNumber(0);
                    break;
                case VarType::Logical:
                    value = ExprValue::ofLogical(false);
                    break;
                }
            }
            ctx_.variables.emplace_back(v.name, value);
        }
        for (const auto& [name, value] : in_.variables)
            if (!layout_.variable(name)) ctx_.variables.emplace_back(name, given(value));
    }

    // A variable as the program gave it, its text (UTF-8) as the main table stores text.
    ExprValue given(const ExprValue& value) const {
        if (value.type != ValueType::Character) return value;
        return ExprValue::ofText(tp::tableText(value.text, codePage_, tp::Trim::None));
    }

    Expr compile(const std::string& text, const char* what) {
        try {
            Expr e = Expr::parse(text);
            e.bind(ctx_);
            return e;
        } catch (const ExprError& e) {
            throw RunError(std::string("The report's ") + what + " expression \"" + text +
                           "\" cannot be evaluated: " + e.what());
        }
    }

    std::unique_ptr<Sorting> sorting(const std::string& alias) {
        const SortOrder* o = layout_.order(alias);
        if (!o) return nullptr;
        auto s = std::make_unique<Sorting>();
        s->expr = compile(o->expr.text(), "order");
        s->codePage = tp::table::codePageOf(ctx_.table(alias));
        return s;
    }

    void prepareExpressions() {
        filter_ = compile(in_.filter, "filter");
        seek_ = compile(in_.seek, "seek");
        while_ = compile(in_.whileExpr, "while");
        mainSort_ = sorting(layout_.mainAlias);
        for (const auto& r : layout_.relations) {
            Rel rel;
            rel.kind = r.kind;
            rel.table = &ctx_.table(r.alias);
            rel.key = compile(r.key.text(), "relation");
            rel.unmatched = r.unmatched;
            const std::string keyText = rel.table->orderKey(rel.table->indexOrd());
            if (keyText.empty() && r.kind == Relation::Child)
                throw RunError("The report's table " + r.alias + " needs an order to relate it by.");
            if (!keyText.empty()) {
                TableContext tc(*rel.table);
                try {
                    rel.orderKey = Expr::parse(keyText);
                    rel.orderKey.bind(tc);
                } catch (const ExprError& e) {
                    throw RunError("The order of " + r.alias + " cannot be used: " + e.what());
                }
            }
            if (r.kind == Relation::Child) {
                rel.sort = sorting(r.alias);
                children_.push_back(std::move(rel));
            } else {
                lookups_.push_back(std::move(rel));
            }
        }
        keys_.resize(children_.size());
        // The main rows are gathered before any prints, in the tag's order where the layout gives
        // none, so that a child's key two of them have is known before either prints.
        if (!children_.empty() && !mainSort_) mainSort_ = std::make_unique<Sorting>();
        ctx_.served.assign(ctx_.tables.size(), nullptr);
        ctx_.servedRecno.assign(ctx_.tables.size(), 0);
        for (size_t b = 0; b < layout_.bands.size(); ++b) {
            std::vector<Expr> exprs;
            for (const auto& item : layout_.bands[b].items)
                exprs.push_back(item.kind == ItemKind::Field ? compile(item.expr.text(), "field") : Expr());
            items_.push_back(std::move(exprs));
        }
        for (const auto& g : layout_.groups)
            groups_.push_back(compile(g.expr.text(), "group"));
        counts_.assign(groups_.size(), 0);
        for (const auto& g : layout_.groups)
            if (g.footer >= 0)
                for (const Item& it : layout_.bands[static_cast<size_t>(g.footer)].items)
                    footersReadRows_ = footersReadRows_ || it.kind == ItemKind::Field;
        // Every expression is bound now: what each lookup must keep of a row is known.
        for (auto& l : lookups_) {
            l.index = ctx_.indexOf(l.table);
            l.fields = ctx_.fieldsRead(l.index);
        }
        groupValues_.resize(groups_.size());
    }

    ExprValue eval(const Expr& e, const char* what) {
        try {
            return e.evaluate(ctx_);
        } catch (const ExprError& err) {
            throw RunError(std::string("The report's ") + what + " expression \"" + e.text() +
                           "\" cannot be evaluated: " + err.what());
        }
    }
    bool holds(const Expr& e, const char* what) {
        ExprValue v = eval(e, what);
        if (v.type != ValueType::Logical)
            throw RunError(std::string("The report's ") + what + " expression \"" + e.text() +
                           "\" is not a condition.");
        return v.logical;
    }

    void position() {
        blankChildren(0);
        if (seek_.empty()) {
            if (!main_->goTop()) unreadable(*main_);
        } else {
            lookups();
            ExprValue key = eval(seek_, "seek");
            // Not found is no row to start on; a seek that could not read is no answer.
            if (!main_->seek(toTableValue(key)) && main_->status() != tp::table::Status::Ok)
                unreadable(*main_);
        }
        started_ = !main_->eof();
    }

    // A read the file server refused (of a row or of an index) stops the run: a report that took
    // it for the last row, or for a row that is not there, would print as whole what it could not
    // read. `why`: the walk's words for it, where the table's may have moved on since.
    [[noreturn]] void unreadable(const Table& t, const std::string& why = {}) const {
        throw RunError("The report could not read the table " + tp::table::baseFileName(t.path()) + ": " +
                       (why.empty() ? t.errorText() : why) + ". The report is not printed.");
    }
    // Goes past the row a walk of the table in its order stands on.
    void skip(Table& t) const {
        if (!t.skip()) unreadable(t);
    }
    // Stands on row `recno` (0: on none), read now.
    void standOn(Table& t, long recno) const {
        if (!t.goTo(recno) || !t.readRow()) unreadable(t);
    }
    // Stands the child of `c` on its range's current row that `belongs` takes; false at the
    // range's end.
    bool standOnRangeRow(Rel& c, const std::function<bool()>& belongs) const {
        if (c.range.standOnRow(*c.table, belongs)) return true;
        if (c.range.failed()) unreadable(*c.table, c.range.whyFailed());
        return false;
    }

    // Children from `level` on stand on no row.
    void blankChildren(size_t level) {
        for (size_t i = level; i < children_.size(); ++i)
            children_[i].table->goTo(0);
    }

    void lookups() {
        for (auto& l : lookups_) {
            const size_t t = static_cast<size_t>(l.index);
            ExprValue key = eval(l.key, "relation");
            std::string k = memoKey(key);
            auto it = l.found.find(k);
            if (it == l.found.end()) {
                ctx_.served[t] = nullptr;
                if (!standOnFirstRow(l, key)) l.table->goTo(0);
                Rel::Found f;
                f.recno = l.table->eof() ? 0 : l.table->recNo();
                if (l.found.size() >= kFoundRows) continue; // the table stands on the row
                for (int pos : l.fields)
                    f.row.emplace_back(pos, fieldValueOf(*l.table, pos));
                it = l.found.emplace(std::move(k), std::move(f)).first;
            }
            ctx_.served[t] = &it->second.row;
            ctx_.servedRecno[t] = it->second.recno;
        }
    }

    static std::string memoKey(const ExprValue& v) {
        std::string k(1, static_cast<char>(v.type));
        switch (v.type) {
        case ValueType::Character:
            k += v.text;
            break;
        case ValueType::Numeric:
            k += std::to_string(v.number);
            break;
        case ValueType::Date:
            k += v.date.dtos();
            break;
        case ValueType::Logical:
            k += v.logical ? 'T' : 'F';
            break;
        }
        return k;
    }

    // Whether the row the table of `c` stands on has, by its own values, a key that begins with
    // `key` (text, cut to the key's length as a seek cuts it) or equals it: the check each row of a
    // key range must pass, since its entry may be older than the row.
    bool inScope(Rel& c, const ExprValue& key) {
        TableContext tc(*c.table);
        ExprValue k = c.orderKey.evaluate(tc);
        if (k.type == ValueType::Character && key.type == ValueType::Character) {
            const size_t n = std::min(key.text.size(), k.text.size());
            return k.text.compare(0, n, key.text, 0, n) == 0;
        }
        return sameValue(k, key);
    }

    // Stands a lookup's table on the first row, in its order, under `key` that holds that key
    // now; false when there is none.
    bool standOnFirstRow(Rel& l, const ExprValue& key) {
        tp::table::RangeRows rows(*l.table, toTableValue(key));
        if (rows.standOnRow(*l.table, [&] { return inScope(l, key); })) return true;
        // A lookup that could not read is not one that found nothing: the row may be there.
        if (rows.failed()) unreadable(*l.table, rows.whyFailed());
        return false;
    }

    // Takes the rows of the child of `level` under the rows above it: those whose entries lie
    // under the key, each checked as it is read (onChildRow, gatherChild); false when the key has
    // no entries.
    bool enter(size_t level) {
        Rel& c = children_[level];
        blankChildren(level + 1);
        keys_[level] = eval(c.key, "relation");
        // A key that two main rows have belongs to neither: its rows cannot be told to be either's,
        // and under each they would print (and count) twice. They are left to the unmatched rows.
        if (level == 0 && mainKeys_[memoKey(keys_[0])] > 1) return false;
        if (level == 0 && c.unmatched) {
            if (keys_[0].type != ValueType::Character)
                throw RunError("The report's table " + ctx_.aliasOf(c.table) +
                               " can print its unmatched rows only when related by text.");
            matched_.insert(keys_[0].text);
        }
        c.range = tp::table::RangeRows(*c.table, toTableValue(keys_[level]));
        if (c.range.failed()) unreadable(*c.table, c.range.whyFailed());
        if (c.range.atEnd()) return false;
        depth_ = level + 1;
        if (c.sort) c.sort->rows.startGathering();
        return true;
    }

    // Moves on to the next row of the level above the deepest open one.
    void advance() {
        if (depth_ > 0)
            nextRow(children_[depth_ - 1]);
        else if (phase_ == Phase::Main)
            nextMainRow();
        // Unmatched rows: the child already stands past the block it printed.
    }
    void nextRow(Rel& c) {
        if (c.sort)
            c.sort->rows.next();
        else
            c.range.next();
    }
    void nextMainRow() {
        if (mainSort_)
            mainSort_->rows.next();
        else
            skip(*main_);
    }

    // Adds the row the tables stand on to a sort order being gathered (one of no expression keeps
    // the tag's order).
    void gather(Sorting& s, const Table& t) {
        lookups();
        sortKey_.clear();
        if (!s.expr.empty()) appendSortKey(eval(s.expr, "order"), s.codePage, sortKey_);
        s.rows.add(t.recNo(), sortKey_);
    }

    // A sorted row is read again when it prints: one that another program has deleted since is
    // passed over (and, by the callers, one changed so that it no longer belongs where it was
    // gathered).
    static bool stillThere(const Table& t) { return tp::table::rowIsThere(t); }

    // Whether a main row the while expression does not hold on is passed over rather than
    // taken as the end of the main rows: its entry is older than its values (another program
    // changed the row since, or a writer was killed between the row and its keys), so the rows
    // after it may still be the ones asked for. Only a row that stands where its values put it
    // ends them.
    bool passedOverAtWhile() const { return main_->entryIsStale(); }

    // One more main row gathered for its sort order, in the tag's order from where the seek
    // put the table, as long as the while expression holds.
    void gatherMain(long& n) {
        if (!main_->eof()) {
            blankChildren(0);
            lookups();
            const bool wanted = holds(while_, "while");
            if (wanted || passedOverAtWhile()) {
                if (wanted) {
                    gather(*mainSort_, *main_);
                    if (!children_.empty()) ++mainKeys_[memoKey(eval(children_[0].key, "relation"))];
                }
                skip(*main_);
                ++n;
                ++read_;
                return;
            }
            stoppedByWhile_ = true;
        }
        mainSort_->rows.sort();
        if (!onMainRow()) main_->goTo(0);
        headers();
    }

    // Whether the main table stands on a row to print: the next one in its sort order, where
    // it has one.
    bool onMainRow() {
        if (!mainSort_) return !main_->eof();
        for (SortedRows& rows = mainSort_->rows; !rows.atEnd(); rows.next()) {
            standOn(*main_, rows.recno());
            if (!stillThere(*main_)) continue;
            blankChildren(0);
            lookups();
            if (holds(while_, "while")) return true;
        }
        return false;
    }

    // One more row gathered of the sorted child of `level`: of the rows under the row above it,
    // or of the unmatched rows.
    void gatherChild(size_t level, long& n) {
        Rel& c = children_[level];
        if (standOnRangeRow(c, [&] { return inScope(c, keys_[level]); })) {
            ++n;
            ++read_;
            gather(*c.sort, *c.table);
            c.range.next();
            return;
        }
        if (phase_ == Phase::Unmatched && level == 0 && nextUnmatchedBlock(c, n)) return;
        c.sort->rows.sort();
    }

    // Whether the child of `level` stands on a row to print under the row above it.
    bool onChildRow(size_t level) {
        Rel& c = children_[level];
        const bool unmatched = phase_ == Phase::Unmatched && level == 0;
        if (!c.sort) return standOnRangeRow(c, [&] { return inScope(c, keys_[level]); });
        for (SortedRows& rows = c.sort->rows; !rows.atEnd(); rows.next()) {
            standOn(*c.table, rows.recno());
            if (stillThere(*c.table) && (unmatched ? unmatchedKey(c) : inScope(c, keys_[level]))) return true;
        }
        return false;
    }

    // Walks the rows for up to `budget` rows read; returns the rows read.
    long walk(long budget) {
        // Rows of a sort order count once: as they are gathered, not again as they print.
        long n = 0;
        while (n < budget) {
            if (depth_ == 0) {
                if (mainSort_ && mainSort_->rows.gathering()) {
                    gatherMain(n);
                    continue;
                }
                if (phase_ == Phase::Unmatched) {
                    if (!nextUnmatched(n)) return n;
                    continue;
                }
                if (!onMainRow()) {
                    startUnmatched();
                    return n;
                }
                blankChildren(0);
                lookups();
                // Sorted rows were gathered while it held, and onMainRow checked it again.
                if (!mainSort_ && !holds(while_, "while")) {
                    if (passedOverAtWhile()) {
                        ++n;
                        ++read_;
                        nextMainRow();
                        continue;
                    }
                    stoppedByWhile_ = true;
                    phase_ = Phase::End;
                    return n;
                }
                ++n;
                if (!mainSort_) ++read_;
                if (children_.empty()) {
                    leaf();
                    nextMainRow();
                } else if (!enter(0)) {
                    nextMainRow();
                }
                continue;
            }
            const size_t level = depth_ - 1;
            Rel& c = children_[level];
            if (c.sort && c.sort->rows.gathering()) {
                gatherChild(level, n);
                continue;
            }
            if (!onChildRow(level)) {
                --depth_;
                advance();
                continue;
            }
            ++n;
            if (!c.sort) ++read_;
            if (depth_ == children_.size()) {
                leaf();
                nextRow(c);
            } else if (!enter(depth_)) {
                nextRow(c);
            }
        }
        return n;
    }

    // After the main table: the rows of a child marked "unmatched" whose key no row of the
    // main table had, printed with the main table on no row. Only when the whole main table
    // was walked: with a seek or a while, the rows of the other main rows were never asked for.
    void startUnmatched() {
        if (children_.empty() || !children_[0].unmatched || !seek_.empty() || stoppedByWhile_) {
            phase_ = Phase::End;
            return;
        }
        phase_ = Phase::Unmatched;
        main_->goTo(0);
        blankChildren(0);
        // The width of the key: its value on no row is all blanks.
        unmatchedWidth_ = eval(children_[0].key, "relation").text.size();
        if (!children_[0].table->goTop()) unreadable(*children_[0].table);
        children_[0].range = {};
        // Sorted, they print as the rows under one main row (the one that is none): all of them
        // are gathered, then sorted together.
        unmatchedPassed_.reset();
        if (Sorting* s = children_[0].sort.get()) {
            depth_ = 1;
            s->rows.startGathering();
        }
    }

    // Whether the unmatched child's row has a key that no main row had.
    bool unmatchedKey(Rel& c) {
        TableContext tc(*c.table);
        const ExprValue k = c.orderKey.evaluate(tc);
        return !matched_.count(k.text.substr(0, std::min(unmatchedWidth_, k.text.size())));
    }

    // The key of the block of the unmatched child's order that the child stands in: the first
    // bytes, as wide as the relation's key, of the entry it came to the row by. Never the row's
    // values while there is an entry: a row changed since its entry was written would send the
    // walk past other blocks, or back over them.
    std::string blockHere(Rel& c) {
        std::optional<std::string> entry = c.table->entryKey();
        if (!entry) {
            TableContext tc(*c.table);
            entry = c.orderKey.evaluate(tc).text;
        }
        return entry->substr(0, std::min(unmatchedWidth_, entry->size()));
    }

    // Moves the unmatched child past the block it took last, on to the next block whose key no
    // main row had, and takes that block's rows (keys_[0], the child's range); false at the end
    // of its order. A block some main row had is passed in one seek, not row by row; where the
    // order's key is no longer than the relation's the seek cannot get past a block, and its
    // rows are stepped over.
    bool nextUnmatchedBlock(Rel& c, long& n) {
        for (;;) {
            if (unmatchedPassed_) {
                if (!c.table->seek(*unmatchedPassed_ + '\xFF', true) &&
                    c.table->status() != tp::table::Status::Ok)
                    unreadable(*c.table);
                while (!c.table->eof() && blockHere(c) == *unmatchedPassed_) {
                    ++n;
                    skip(*c.table);
                }
            }
            if (c.table->eof()) return false;
            const std::string block = blockHere(c);
            unmatchedPassed_ = block;
            ++n;
            ++read_;
            if (matched_.count(block)) continue;
            keys_[0] = ExprValue::ofText(block);
            c.range = tp::table::RangeRows(*c.table, toTableValue(keys_[0]));
            if (c.range.failed()) unreadable(*c.table, c.range.whyFailed());
            return true;
        }
    }

    // Stands the child on the next block of rows whose key no main row had; false at the end.
    bool nextUnmatched(long& n) {
        Rel& c = children_[0];
        // Sorted, they were walked as one block.
        if (c.sort) {
            phase_ = Phase::End;
            return false;
        }
        blankChildren(1);
        if (!nextUnmatchedBlock(c, n)) {
            phase_ = Phase::End;
            return false;
        }
        depth_ = 1;
        return true;
    }

    void leaf() {
        lookups();
        if (holds(filter_, "filter")) detail();
    }

    void positions(std::vector<long>& p) const {
        p.clear();
        for (size_t i = 0; i < ctx_.tables.size(); ++i) {
            const Table& t = *ctx_.tables[i].table;
            p.push_back(ctx_.served[i] ? ctx_.servedRecno[i] : t.eof() ? 0 : t.recNo());
        }
    }
    // Every table on the rows of `p`, read from the tables themselves.
    void restore(const std::vector<long>& p) {
        for (size_t i = 0; i < p.size(); ++i) {
            standOn(*ctx_.tables[i].table, p[i]);
            ctx_.served[i] = nullptr;
        }
    }

    void detail() {
        for (size_t g = 0; g < groups_.size(); ++g)
            groupValues_[g] = eval(groups_[g], "group");
        size_t changed = 0;
        if (emitted_) {
            while (changed < groups_.size() && sameValue(groupValues_[changed], lastGroups_[changed]))
                ++changed;
            if (changed < groups_.size()) {
                // Footers print the values of their group's last row: the tables go back to
                // it, unless no footer prints a field.
                if (footersReadRows_) {
                    positions(now_);
                    restore(lastPositions_);
                }
                for (size_t g = groups_.size(); g-- > changed;)
                    footer(static_cast<int>(g));
                if (footersReadRows_) restore(now_);
            }
        }
        for (size_t g = changed; g < groups_.size(); ++g) {
            counts_[g] = 0;
            if (layout_.groups[g].header >= 0)
                out_.body.push_back(printed(&layout_.bands[static_cast<size_t>(layout_.groups[g].header)],
                                            static_cast<int>(g)));
        }
        for (auto& c : counts_)
            ++c;
        ++total_;
        out_.body.push_back(printed(layout_.band(BandKind::Detail), static_cast<int>(groups_.size()) - 1));
        lastGroups_.swap(groupValues_);
        groupValues_.resize(groups_.size());
        positions(lastPositions_);
        emitted_ = true;
    }

    void footer(int g) {
        int f = layout_.groups[static_cast<size_t>(g)].footer;
        if (f >= 0) out_.body.push_back(printed(&layout_.bands[static_cast<size_t>(f)], g));
    }

    void finish() {
        if (emitted_) {
            restore(lastPositions_);
            for (int g = static_cast<int>(groups_.size()) - 1; g >= 0; --g)
                footer(g);
        }
        if (const Band* rf = layout_.band(BandKind::ReportFooter)) out_.body.push_back(printed(rf, -1));
        out_.rows = total_;
    }

    // The texts of a band on the current rows; a count is that of group `group`
    // (the whole report when -1).
    PrintedBand printed(const Band* band, int group = -1) {
        PrintedBand p;
        if (!band) return p;
        p.band = static_cast<int>(band - layout_.bands.data());
        p.texts = out_.nextText();
        const auto& exprs = items_[static_cast<size_t>(p.band)];
        for (size_t i = 0; i < band->items.size(); ++i) {
            const Item& it = band->items[i];
            switch (it.kind) {
            case ItemKind::Text:
                out_.addText(it.text);
                break;
            case ItemKind::Field:
                out_.addText(displayText(eval(exprs[i], "field"), codePage_));
                break;
            case ItemKind::Title:
                out_.addText(in_.title);
                break;
            case ItemKind::Date:
                out_.addText(tp::DTOC(tp::today()));
                break;
            case ItemKind::Count:
                out_.addText(std::to_string(group >= 0 ? counts_[static_cast<size_t>(group)] : total_));
                break;
            default:
                out_.addText({});
                break;
            }
        }
        return p;
    }

    const Layout& layout_;
    const RunInput& in_;
    RunContext ctx_;
    Table* main_ = nullptr;
    tp::CodePage codePage_ = tp::CodePage::CP437; // of the main table's text
    Expr filter_, seek_, while_;
    std::unique_ptr<Sorting> mainSort_; // the order the main rows print in, unless the tag's
    std::string sortKey_;               // the key of the row being gathered
    std::vector<Rel> children_, lookups_;
    std::vector<std::vector<Expr>> items_;
    std::vector<Expr> groups_;
    std::vector<long> counts_;
    long total_ = 0;
    long read_ = 0;
    bool started_ = false;
    bool emitted_ = false;
    bool stoppedByWhile_ = false;
    bool footersReadRows_ = false;
    Phase phase_ = Phase::Opening;
    std::vector<Binding> toOpen_;   // the main table's first
    size_t depth_ = 0;              // children standing on a row under the current main row
    std::vector<ExprValue> keys_;   // per child: the key its rows begin with
    std::set<std::string> matched_; // keys of the unmatched child that some main row had
    // How many of the main rows gathered have each key of the first child (memoKey).
    std::unordered_map<std::string, int> mainKeys_;
    size_t unmatchedWidth_ = 0;
    std::optional<std::string> unmatchedPassed_; // the key of the unmatched child's block taken last
    std::vector<ExprValue> groupValues_, lastGroups_;
    std::vector<long> lastPositions_, now_;
    RunResult out_;
};

ReportRun::ReportRun(const Layout& layout, const RunInput& input)
    : runner_(std::make_unique<Runner>(layout, input)) {}
ReportRun::~ReportRun() = default;
bool ReportRun::step(long rows) {
    return runner_->step(rows);
}
bool ReportRun::done() const {
    return runner_->done();
}
long ReportRun::rowsRead() const {
    return runner_->rowsRead();
}
long ReportRun::rowsPrinted() const {
    return runner_->rowsPrinted();
}
RunResult ReportRun::take() {
    return runner_->take();
}

RunResult runReport(const Layout& layout, const RunInput& input) {
    ReportRun run(layout, input);
    while (!run.step(1 << 20)) {
    }
    return run.take();
}

} // namespace tp::report
