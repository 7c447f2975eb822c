/*
 * Parses the text of a report layout into a Layout, throwing LayoutError with the file name (and
 * the line number where known) on the first problem. The first line must be the signature. Every
 * later non-blank line that does not start with '#' is split into words before the first unquoted
 * ':' and content after it. Outside a band, the first word picks a statement handler; a "band"
 * statement switches to reading item lines until "end". Rules that depend on the whole file (a
 * main table, orders on walked tables, a detail band, where "continued" may go) are checked by
 * check() once all lines are read.
 */
#include "platform/report/layout.h"

#include <cstdlib>

#include "platform/runtime/text.h"

namespace tp::report {

// All name lookups compare in upper case: the query is uppercased, and the parser stores aliases
// and names uppercased. Each lookup is a linear scan that returns the first match, or null when
// there is none.
const TableDecl* Layout::table(std::string_view alias) const {
    std::string a = tp::upper(alias);
    for (const auto& t : tables)
        if (t.alias == a) return &t;
    return nullptr;
}

const VariableDecl* Layout::variable(std::string_view name) const {
    std::string n = tp::upper(name);
    for (const auto& v : variables)
        if (v.name == n) return &v;
    return nullptr;
}

const SortOrder* Layout::order(std::string_view alias) const {
    std::string a = tp::upper(alias);
    for (const auto& o : orders)
        if (o.alias == a) return &o;
    return nullptr;
}

// Returns the first band of the kind. Group bands can occur once per group, so for them this finds
// only the earliest.
const Band* Layout::band(BandKind kind) const {
    for (const auto& b : bands)
        if (b.kind == kind) return &b;
    return nullptr;
}

namespace {

struct Line {
    int number = 0;
    std::vector<std::string> words; // before the first ':', split at blanks ("..." keeps blanks)
    std::string content;            // after the first ':', trimmed
    bool hasContent = false;
};

// run() moves layout_ out when it finishes, so each Parser yields one Layout.
class Parser {
public:
    Parser(std::string_view text, const std::string& fileName) : text_(text), file_(fileName) {}

    Layout run() {
        layout_.name = file_;
        size_t pos = 0;
        int number = 0;
        while (pos <= text_.size()) {
            size_t end = text_.find('\n', pos);
            if (end == std::string_view::npos) end = text_.size();
            std::string_view raw = text_.substr(pos, end - pos);
            pos = end + 1;
            // Blank and comment lines are counted too, so the numbers in error messages match the
            // lines of the file.
            ++number;
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            if (number == 1) {
                signature(raw);
                continue;
            }
            const std::string trimmed = tp::trim(raw);
            // Only a '#' as the first non-blank character starts a comment; a '#' later in a line
            // belongs to the statement.
            if (trimmed.empty() || trimmed[0] == '#') continue;
            statement(split(trimmed, number));
        }
        if (band_) throw LayoutError(file_ + ": the last band has no \"end\"");
        check();
        return std::move(layout_);
    }

private:
    // The first line names the format (a byte-order mark before it is passed over).
    void signature(std::string_view line) const {
        if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        if (tp::trim(line) != kLayoutSignature)
            throw LayoutError(file_ + " is not a report layout of this program: its first line must read \"" +
                              std::string(kLayoutSignature) + "\"");
    }

    // Inside a band every line is an item, up to "end"; outside, one statement a line.
    void statement(const Line& line) {
        // words[0] always exists, because split() fails on a line without words.
        const std::string kw = tp::lower(line.words[0]);
        // Inside a band, any word other than "end" is read as an item. A statement such as "table"
        // there fails as an unknown item, which is why that message mentions a missing "end".
        if (band_) {
            if (kw == "end")
                band_ = nullptr;
            else
                band_->items.push_back(item(line, kw));
            return;
        }
        using Handler = void (Parser::*)(const Line&);
        // "child" and "lookup" share one handler, which tells them apart by the first word again.
        static const std::pair<const char*, Handler> statements[] = {
            {"page", &Parser::page},           {"font", &Parser::font},
            {"table", &Parser::table},         {"main", &Parser::mainTable},
            {"child", &Parser::relation},      {"lookup", &Parser::relation},
            {"unmatched", &Parser::unmatched}, {"order", &Parser::order},
            {"variable", &Parser::variable},   {"band", &Parser::band}};
        for (const auto& [name, handler] : statements)
            if (kw == name) {
                (this->*handler)(line);
                return;
            }
        fail(line, "unknown statement \"" + line.words[0] + "\"");
    }

    // page portrait|landscape [left top right bottom]
    void page(const Line& line) {
        // need(2,6) followed by need(6,6) allows either the orientation alone or the orientation
        // with all four margins. Three to five words fail.
        need(line, 2, 6);
        const std::string o = tp::lower(line.words[1]);
        if (o != "portrait" && o != "landscape") fail(line, "page orientation must be portrait or landscape");
        layout_.landscape = o == "landscape";
        if (line.words.size() > 2) {
            need(line, 6, 6);
            for (int i = 0; i < 4; ++i)
                layout_.margins[i] = number_(line, line.words[2 + i]);
        }
    }

    // font name family points [bold] [italic] [underline]
    void font(const Line& line) {
        need(line, 4, 7);
        FontDef f;
        f.family = line.words[2];
        f.points = number_(line, line.words[3]);
        // Sizes must lie above 0 and at most 200 points. number_ has already limited the value to
        // -1000..1000.
        if (f.points <= 0 || f.points > 200) fail(line, "font size out of range");
        for (size_t i = 4; i < line.words.size(); ++i) {
            const std::string s = tp::lower(line.words[i]);
            if (s == "bold")
                f.bold = true;
            else if (s == "italic")
                f.italic = true;
            else if (s == "underline")
                f.underline = true;
            else
                fail(line, "unknown font style \"" + line.words[i] + "\"");
        }
        // Fonts are keyed by their lower-cased name, so items can name them in any case. Declaring
        // a name again replaces the earlier font.
        layout_.fonts[tp::lower(line.words[1])] = f;
    }

    // table alias [file [index [tag]]]
    void table(const Line& line) {
        need(line, 2, 5);
        TableDecl t;
        // The alias is uppercased before the duplicate test, so "inv" and "INV" clash. File, index
        // and tag are optional and read by position.
        t.alias = tp::upper(line.words[1]);
        if (layout_.table(t.alias)) fail(line, "table " + t.alias + " declared twice");
        if (line.words.size() > 2) t.file = line.words[2];
        if (line.words.size() > 3) t.index = line.words[3];
        if (line.words.size() > 4) t.tag = line.words[4];
        layout_.tables.push_back(t);
    }

    // main alias
    void mainTable(const Line& line) {
        need(line, 2, 2);
        // declared() requires the table statement to come earlier in the file. A second "main"
        // line replaces the first.
        layout_.mainAlias = declared(line, line.words[1]);
    }

    // child alias: key   and   lookup alias: key
    void relation(const Line& line) {
        need(line, 2, 2);
        Relation r;
        r.kind = tp::lower(line.words[0]) == "child" ? Relation::Child : Relation::Lookup;
        r.alias = declared(line, line.words[1]);
        // Each table is related at most once, whether as a child or as a lookup.
        for (const auto& other : layout_.relations)
            if (other.alias == r.alias) fail(line, "table " + r.alias + " is related twice");
        r.key = expression(line);
        layout_.relations.push_back(std::move(r));
    }

    // unmatched alias: the first child prints its rows that no main row has
    void unmatched(const Line& line) {
        need(line, 2, 2);
        const std::string alias = declared(line, line.words[1]);
        Relation* first = nullptr;
        // The "first child" is the earliest child relation in file order, so "unmatched" must come
        // after it.
        for (auto& r : layout_.relations)
            if (r.kind == Relation::Child) {
                first = &r;
                break;
            }
        if (!first || first->alias != alias)
            fail(line, "only the first child table, the one under the main table, can print its "
                       "unmatched rows");
        if (line.hasContent) fail(line, "\"unmatched\" takes no expression");
        first->unmatched = true;
    }

    // order alias: expression (the main table or a child; checked once every table is related)
    void order(const Line& line) {
        // Whether the alias is the main table or a child is checked later in check(), because the
        // relation may come after the order. orderLines_ runs in parallel with layout_.orders so
        // that check() can report the order's own line.
        need(line, 2, 2);
        SortOrder o;
        o.alias = declared(line, line.words[1]);
        if (layout_.order(o.alias)) fail(line, "table " + o.alias + " has a second order");
        o.expr = expression(line);
        orderLines_.push_back(line.number);
        layout_.orders.push_back(std::move(o));
    }

    // variable name text|date|number|logical
    void variable(const Line& line) {
        need(line, 3, 3);
        VariableDecl v;
        v.name = tp::upper(line.words[1]);
        const std::string t = tp::lower(line.words[2]);
        if (t == "text")
            v.type = VarType::Text;
        else if (t == "date")
            v.type = VarType::Date;
        else if (t == "number")
            v.type = VarType::Number;
        else if (t == "logical")
            v.type = VarType::Logical;
        else
            fail(line, "variable type must be text, date, number or logical");
        // The name is uppercased before this test, so case alone does not tell two variables
        // apart.
        if (layout_.variable(v.name)) fail(line, "variable " + v.name + " declared twice");
        layout_.variables.push_back(v);
    }

    // band kind height[: group expression], its items on the lines up to "end"
    void band(const Line& line) { band_ = &newBand(line); }

    // Callers rely on this never returning; expression() has no return after its catch, for
    // example.
    [[noreturn]] void fail(const Line& line, const std::string& what) const {
        throw LayoutError(file_ + " line " + std::to_string(line.number) + ": " + what);
    }

    // Quotes toggle with every '"', so a ':' inside a quoted word does not split the line.
    // Example: text 1 2 3 4 "a:b": x:y gives the words text, 1, 2, 3, 4, a:b and the content
    // "x:y", because the second unquoted ':' stays in the content.
    Line split(const std::string& s, int number) const {
        Line line;
        line.number = number;
        size_t colon = std::string::npos;
        bool quoted = false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '"') quoted = !quoted;
            if (s[i] == ':' && !quoted) {
                colon = i;
                break;
            }
        }
        std::string head = s.substr(0, colon);
        if (colon != std::string::npos) {
            line.hasContent = true;
            line.content = tp::trim(std::string_view(s).substr(colon + 1));
        }
        size_t i = 0;
        while (i < head.size()) {
            if (head[i] == ' ' || head[i] == '\t') {
                ++i;
                continue;
            }
            std::string word;
            // A quoted word keeps its blanks and may be empty (""). Its closing quote ends the
            // word even if no blank follows.
            if (head[i] == '"') {
                size_t e = head.find('"', i + 1);
                if (e == std::string::npos) fail(line, "unterminated quotation");
                word = head.substr(i + 1, e - i - 1);
                i = e + 1;
            } else {
                size_t b = i;
                while (i < head.size() && head[i] != ' ' && head[i] != '\t')
                    ++i;
                word = head.substr(b, i - b);
            }
            line.words.push_back(word);
        }
        // A line that starts with ':' has no words and is refused here.
        if (line.words.empty()) fail(line, "a statement is missing before ':'");
        return line;
    }

    void need(const Line& line, size_t least, size_t most) const {
        if (line.words.size() < least || line.words.size() > most)
            fail(line, "wrong number of values for \"" + line.words[0] + "\"");
    }

    double number_(const Line& line, const std::string& word) const {
        char* end = nullptr;
        // The whole word must be a number: "12.5" passes, but "12mm" fails because end stops at
        // 'm', and "" fails. The negated range test also refuses NaN, since every comparison with
        // NaN is false.
        double v = std::strtod(word.c_str(), &end);
        if (word.empty() || *end != '\0' || !(v >= -1000 && v <= 1000))
            fail(line, "\"" + word + "\" is not a measure in millimetres");
        return v;
    }

    std::string declared(const Line& line, const std::string& alias) const {
        if (!layout_.table(alias)) fail(line, "table " + alias + " is not declared");
        // Returns the uppercased alias, the form that tables and relations are stored in.
        return tp::upper(alias);
    }

    tp::table::Expr expression(const Line& line) const {
        if (!line.hasContent || line.content.empty()) fail(line, "an expression after ':' is missing");
        try {
            return tp::table::Expr::parse(line.content);
        } catch (const tp::table::ExprError& e) {
            fail(line, e.what());
        }
    }

    Band& newBand(const Line& line) {
        // Exactly three words are needed: "band", the kind and the height. A group expression,
        // when present, follows the ':'.
        need(line, 3, 3);
        static const std::pair<const char*, BandKind> kinds[] = {
            {"reportheader", BandKind::ReportHeader}, {"pageheader", BandKind::PageHeader},
            {"groupheader", BandKind::GroupHeader},   {"detail", BandKind::Detail},
            {"groupfooter", BandKind::GroupFooter},   {"pagefooter", BandKind::PageFooter},
            {"reportfooter", BandKind::ReportFooter}};
        Band b;
        bool known = false;
        std::string k = tp::lower(line.words[1]);
        for (auto& [name, kind] : kinds)
            if (k == name) {
                b.kind = kind;
                known = true;
            }
        if (!known) fail(line, "unknown band \"" + line.words[1] + "\"");
        b.height = number_(line, line.words[2]);
        if (b.height < 0) fail(line, "a band's height cannot be negative");
        // This is the index the band will have once it is pushed below; the group's header or
        // footer slot stores it.
        int index = static_cast<int>(layout_.bands.size());
        if (b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter) {
            tp::table::Expr e = expression(line);
            // Group bands are matched by the trimmed, uppercased expression text. A header on
            // "inv.cust" and a footer on " INV.CUST" share one group, while differently spelled
            // but equal expressions make two groups.
            std::string key = tp::upper(tp::trim(e.text()));
            int g = -1;
            for (size_t i = 0; i < groupKeys_.size(); ++i)
                if (groupKeys_[i] == key) g = static_cast<int>(i);
            if (g < 0) {
                g = static_cast<int>(layout_.groups.size());
                groupKeys_.push_back(key);
                layout_.groups.push_back(Group{std::move(e), -1, -1});
            }
            // Each group holds at most one header and one footer, as band indexes; -1 means none.
            int& slot = b.kind == BandKind::GroupHeader ? layout_.groups[g].header : layout_.groups[g].footer;
            if (slot >= 0) fail(line, "a second band of that kind for the same group");
            slot = index;
            b.group = g;
        } else {
            if (line.hasContent) fail(line, "only group bands take an expression");
            // Every kind other than a group band may occur only once per layout.
            if (layout_.band(b.kind)) fail(line, "a second " + line.words[1] + " band");
        }
        layout_.bands.push_back(std::move(b));
        // The returned reference is kept in band_. It stays valid because no band is pushed while
        // band_ is set: a "band" line inside a band is read as an item and fails.
        return layout_.bands.back();
    }

    Item item(const Line& line, const std::string& kw) const {
        static const std::pair<const char*, ItemKind> kinds[] = {
            {"text", ItemKind::Text}, {"field", ItemKind::Field}, {"title", ItemKind::Title},
            {"date", ItemKind::Date}, {"page", ItemKind::Page},   {"count", ItemKind::Count},
            {"line", ItemKind::Line}, {"box", ItemKind::Box},     {"continued", ItemKind::Continued}};
        Item it;
        bool known = false;
        for (auto& [name, kind] : kinds)
            if (kw == name) {
                it.kind = kind;
                known = true;
            }
        if (!known) fail(line, "unknown item \"" + line.words[0] + "\" (or a band without \"end\")");
        // This is tested before the upper bound for lines and boxes, so every item has its four
        // measures before any option is read.
        if (line.words.size() < 5) fail(line, "an item needs its position and size: x y w h");
        it.x = number_(line, line.words[1]);
        it.y = number_(line, line.words[2]);
        it.w = number_(line, line.words[3]);
        it.h = number_(line, line.words[4]);
        if (it.kind == ItemKind::Line || it.kind == ItemKind::Box) {
            if (it.kind == ItemKind::Line) {
                // line x1 y1 x2 y2: kept as start and extent
                it.w -= it.x;
                it.h -= it.y;
            }
            // Only an optional pen width may follow the four measures of a line or box.
            need(line, 5, 6);
            if (line.words.size() == 6) it.pen = number_(line, line.words[5]);
            if (line.hasContent) fail(line, "lines and boxes take no text");
            return it;
        }
        if (it.w <= 0 || it.h <= 0) fail(line, "an item needs a width and a height");
        // Options may come in any order, and a later alignment overrides an earlier one. A font
        // must be declared before the band that uses it.
        for (size_t i = 5; i < line.words.size(); ++i) {
            std::string o = tp::lower(line.words[i]);
            if (o == "left")
                it.align = Align::Left;
            else if (o == "center" || o == "centre")
                it.align = Align::Center;
            else if (o == "right")
                it.align = Align::Right;
            else if (o == "wrap")
                it.wrap = true;
            else if (layout_.fonts.count(o))
                it.font = o;
            else
                fail(line, "\"" + line.words[i] + "\" is no alignment, \"wrap\" or declared font");
        }
        if (it.kind == ItemKind::Text) {
            if (!line.hasContent) fail(line, "a text item needs its text after ':'");
            it.text = line.content;
        } else if (it.kind == ItemKind::Continued) {
            // An empty or missing text falls back to "(continued)".
            it.text = line.hasContent && !line.content.empty() ? line.content : std::string("(continued)");
        } else if (it.kind == ItemKind::Field) {
            it.expr = expression(line);
        } else if (line.hasContent) {
            fail(line, "this item takes no text");
        }
        return it;
    }

    // These rules run only after the last line, because the statements they relate may come in any
    // order.
    void check() const {
        if (layout_.mainAlias.empty()) throw LayoutError(file_ + ": no \"main\" table is named");
        for (const auto& r : layout_.relations)
            if (r.alias == layout_.mainAlias)
                throw LayoutError(file_ + ": the main table " + r.alias + " cannot also be related");
        // A lookup table or an unrelated table cannot take an order; only the main table and child
        // tables can.
        for (size_t i = 0; i < layout_.orders.size(); ++i) {
            const std::string& alias = layout_.orders[i].alias;
            bool child = false;
            for (const auto& r : layout_.relations)
                child = child || (r.alias == alias && r.kind == Relation::Child);
            if (alias != layout_.mainAlias && !child)
                throw LayoutError(
                    file_ + " line " + std::to_string(orderLines_[i]) +
                    ": only the main table and child tables walk rows that an order can sort; " + alias +
                    " is neither");
        }
        if (!layout_.band(BandKind::Detail)) throw LayoutError(file_ + ": the layout has no detail band");
        // A "continued" item is allowed only in a group header band.
        for (const auto& b : layout_.bands)
            for (const auto& it : b.items)
                if (it.kind == ItemKind::Continued && b.kind != BandKind::GroupHeader)
                    throw LayoutError(file_ + ": a \"continued\" mark belongs in a group header");
    }

    std::string_view text_;
    std::string file_;
    Layout layout_;
    Band* band_ = nullptr; // the band whose items are being read
    std::vector<std::string> groupKeys_;
    std::vector<int> orderLines_; // the line of each order, for the checks at the end
};

} // namespace

// A new Parser is made for each call, so nothing carries over from one layout to the next.
Layout parseLayout(std::string_view text, const std::string& fileName) {
    return Parser(text, fileName).run();
}

} // namespace tp::report
