/*
 * Compiles a small expression language into a tree and evaluates it against rows. The Lexer turns
 * the text into tokens, and the Parser builds Node trees by recursive descent, one function per
 * precedence level. bind then resolves field names through an ExprContext and checks static types,
 * treating row-dependent IIF results as Unknown. eval walks the tree for each row, reading field
 * values, the deleted flag, the record number and the exact-compare setting from the same context.
 * keyLengthOf, indexKey and seekKey turn results into index key text.
 */
#include "platform/table/expr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/table/cdx.h"

namespace tp::table {

ExprValue ExprValue::ofText(std::string s) {
    ExprValue v;
    v.type = ValueType::Character;
    v.text = std::move(s);
    return v;
}
// Width and decimals travel with the number so STR() and STRZERO() can format it without explicit
// arguments.
ExprValue ExprValue::ofNumber(double n, int width, int decimals) {
    ExprValue v;
    v.type = ValueType::Numeric;
    v.number = n;
    v.width = width;
    v.decimals = decimals;
    return v;
}
ExprValue ExprValue::ofDate(tp::Date d) {
    ExprValue v;
    v.type = ValueType::Date;
    v.date = d;
    return v;
}
ExprValue ExprValue::ofLogical(bool b) {
    ExprValue v;
    v.type = ValueType::Logical;
    v.logical = b;
    return v;
}

namespace {

// Longest text a function may build; guards against expressions that would
// allocate without bound (PADR(x, 1e12)).
constexpr double kMaxText = 65535;

// Node kinds: Literal and Field are leaves, Neg, Plus and Not take one argument, Call takes zero
// to three, and every other kind takes exactly two.
enum class Op {
    Literal,
    Field,
    Neg,
    Plus,
    Not,
    And,
    Or,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    Eq,
    ExactEq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Contains,
    Call,
};

enum class Fn {
    Upper,
    Lower,
    Dtos,
    Stod,
    Dtoc,
    Ctod,
    Str,
    StrZero,
    Val,
    Substr,
    Left,
    Right,
    Rtrim,
    Ltrim,
    Alltrim,
    PadR,
    PadL,
    Iif,
    Deleted,
    Recno,
    Empty,
    Year,
    Month,
    Day,
};

// The argument count range is checked by the parser after the call's closing parenthesis is read.
struct FnDef {
    const char* name;
    Fn fn;
    int minArgs;
    int maxArgs;
};

// Several names share one Fn (TRIM and RTRIM, IF and IIF). Names are matched against the
// upper-cased identifier by scanning the whole table.
const FnDef kFunctions[] = {
    {"UPPER", Fn::Upper, 1, 1},     {"LOWER", Fn::Lower, 1, 1},     {"DTOS", Fn::Dtos, 1, 1},
    {"STOD", Fn::Stod, 1, 1},       {"DTOC", Fn::Dtoc, 1, 1},       {"CTOD", Fn::Ctod, 1, 1},
    {"STR", Fn::Str, 1, 3},         {"STRZERO", Fn::StrZero, 1, 3}, {"VAL", Fn::Val, 1, 1},
    {"SUBSTR", Fn::Substr, 2, 3},   {"LEFT", Fn::Left, 2, 2},       {"RIGHT", Fn::Right, 2, 2},
    {"TRIM", Fn::Rtrim, 1, 1},      {"RTRIM", Fn::Rtrim, 1, 1},     {"LTRIM", Fn::Ltrim, 1, 1},
    {"ALLTRIM", Fn::Alltrim, 1, 1}, {"PADR", Fn::PadR, 2, 2},       {"PADL", Fn::PadL, 2, 2},
    {"IIF", Fn::Iif, 3, 3},         {"IF", Fn::Iif, 3, 3},          {"DELETED", Fn::Deleted, 0, 0},
    {"RECNO", Fn::Recno, 0, 0},     {"EMPTY", Fn::Empty, 1, 1},     {"YEAR", Fn::Year, 1, 1},
    {"MONTH", Fn::Month, 1, 1},     {"DAY", Fn::Day, 1, 1},
};

// Static types during bind; Unknown where it depends on the row (IIF with
// branches of different types).
enum class SType { C, N, D, L, Unknown };

SType stypeOf(ValueType t) {
    switch (t) {
    case ValueType::Character:
        return SType::C;
    case ValueType::Numeric:
        return SType::N;
    case ValueType::Date:
        return SType::D;
    case ValueType::Logical:
        return SType::L;
    }
    return SType::Unknown;
}

const char* typeName(ValueType t) {
    switch (t) {
    case ValueType::Character:
        return "character";
    case ValueType::Numeric:
        return "numeric";
    case ValueType::Date:
        return "date";
    case ValueType::Logical:
        return "logical";
    }
    return "?";
}

} // namespace

// The field index stays -1 until bind resolves it, and eval refuses an unbound field. The node
// owns its arguments.
struct Expr::Node {
    Op op = Op::Literal;
    Fn fn = Fn::Upper;
    ExprValue literal;
    std::string name;  // field (upper case) or function name for messages
    std::string alias; // field: the alias it is qualified by (upper case), empty when none
    int field = -1;
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

using Node = Expr::Node;
using NodePtr = std::unique_ptr<Node>;

enum class Tok { End, Ident, Number, String, Logical, And, Or, Not, Op, LParen, RParen, Comma, Arrow };

// pos is a zero-based offset into the text, and error messages report it plus one.
struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier (upper case), operator, string contents
    double number = 0;
    int decimals = 0;
    bool logical = false;
    size_t pos = 0;
};

// State between calls: when an identifier is directly followed by ".name", qualified_ makes the
// next call emit an Arrow for that dot. This lets "a.b" parse the same as "a->b".
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // The list always ends with exactly one End token, which the parser relies on so that peek
    // never runs past the end.
    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            Token t = nextToken();
            out.push_back(t);
            if (t.kind == Tok::End) return out;
        }
    }

private:
    [[noreturn]] void fail(const std::string& what, size_t pos) {
        throw ExprError(what + " at position " + std::to_string(pos + 1) + " in \"" + std::string(s_) + "\"");
    }

    static bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool isIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // `alias.field`: a name followed at once by "." and another name. A dotted word
    // that is an operator or a logical (`a.and.b`, `.T.`) keeps its old meaning.
    bool qualifiedByDot() const {
        // Example: in "a.and.b", after "a" the scan reads "and" and stops at a dot, so the word is
        // AND and the result is false, leaving ".and." to be read as an operator. In "cust.name"
        // the scan runs to the end and returns true.
        if (i_ + 1 >= s_.size() || s_[i_] != '.' || !isIdentStart(s_[i_ + 1])) return false;
        size_t j = i_ + 1;
        while (j < s_.size() && isIdent(s_[j]))
            ++j;
        if (j < s_.size() && s_[j] == '.') {
            std::string word = tp::upper(s_.substr(i_ + 1, j - i_ - 1));
            for (const char* op : {"AND", "OR", "NOT", "T", "F", "Y", "N"})
                if (word == op) return false;
        }
        return true;
    }

    Token nextToken() {
        // Only the dot is consumed here, so the following name is lexed as an ordinary identifier
        // on the next call.
        if (qualified_) {
            qualified_ = false;
            Token t;
            t.pos = i_;
            t.kind = Tok::Arrow;
            ++i_;
            return t;
        }
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
        Token t;
        t.pos = i_;
        if (i_ >= s_.size()) return t;
        char c = s_[i_];
        if (isIdentStart(c)) {
            size_t b = i_;
            while (i_ < s_.size() && isIdent(s_[i_]))
                ++i_;
            t.kind = Tok::Ident;
            t.text = tp::upper(s_.substr(b, i_ - b));
            qualified_ = qualifiedByDot();
            return t;
        }
        // A number starts with a digit or with a dot followed by a digit. For example, "12.50"
        // gives number 12.5 with decimals 2, and ".5" gives decimals 1. A trailing dot not
        // followed by a digit is left unconsumed.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + 1])))) {
            size_t b = i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))
                ++i_;
            int dec = 0;
            if (i_ < s_.size() && s_[i_] == '.' && i_ + 1 < s_.size() &&
                std::isdigit(static_cast<unsigned char>(s_[i_ + 1]))) {
                ++i_;
                while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
                    ++i_;
                    ++dec;
                }
            }
            t.kind = Tok::Number;
            t.text = std::string(s_.substr(b, i_ - b));
            t.number = std::strtod(t.text.c_str(), nullptr);
            t.decimals = dec;
            return t;
        }
        // A dotted word runs to the next dot, so ".T." and ".AND." are single tokens; any other
        // word is an error.
        if (c == '.') {
            size_t e = s_.find('.', i_ + 1);
            if (e == std::string_view::npos) fail("unexpected '.'", i_);
            std::string word = tp::upper(s_.substr(i_ + 1, e - i_ - 1));
            if (word == "T" || word == "Y" || word == "F" || word == "N") {
                t.kind = Tok::Logical;
                t.logical = word == "T" || word == "Y";
            } else if (word == "AND") {
                t.kind = Tok::And;
            } else if (word == "OR") {
                t.kind = Tok::Or;
            } else if (word == "NOT") {
                t.kind = Tok::Not;
            } else {
                fail("unknown operator ." + word + ".", i_);
            }
            i_ = e + 1;
            return t;
        }
        // Three delimiters are accepted, with no escapes: the contents up to the first matching
        // closer are taken verbatim, so "[it's]" can hold a quote.
        if (c == '"' || c == '\'' || c == '[') {
            char close = c == '[' ? ']' : c;
            size_t e = s_.find(close, i_ + 1);
            if (e == std::string_view::npos) fail("unterminated string", i_);
            t.kind = Tok::String;
            t.text = std::string(s_.substr(i_ + 1, e - i_ - 1));
            i_ = e + 1;
            return t;
        }
        // Two-character operators are tried before single characters so that "->", "<=" or "**"
        // are not split into two tokens.
        auto two = s_.substr(i_, 2);
        if (two == "->") {
            i_ += 2;
            t.kind = Tok::Arrow;
            return t;
        }
        static const char* twoOps[] = {"**", "==", "!=", "<>", "<=", ">="};
        for (const char* op : twoOps) {
            if (two == op) {
                i_ += 2;
                t.kind = Tok::Op;
                t.text = op;
                return t;
            }
        }
        ++i_;
        switch (c) {
        case '(':
            t.kind = Tok::LParen;
            return t;
        case ')':
            t.kind = Tok::RParen;
            return t;
        case ',':
            t.kind = Tok::Comma;
            return t;
        case '!':
            t.kind = Tok::Not;
            return t;
        case '+':
        case '-':
        case '*':
        case '/':
        case '%':
        case '^':
        case '=':
        case '#':
        case '<':
        case '>':
        case '$':
            t.kind = Tok::Op;
            t.text = std::string(1, c);
            return t;
        default:
            break;
        }
        // i_ has already been advanced past c, so the reported position steps back one.
        fail(std::string("unexpected character '") + c + "'", i_ - 1);
    }

    std::string_view s_;
    size_t i_ = 0;
    bool qualified_ = false;
};

// Precedence from lowest to highest is OR, AND, NOT, relational, + and -, then * / %, then power,
// unary sign, and primary. Every binary level loops left-associatively, so 2^3^2 parses as (2^3)^2
// = 64.
class Parser {
public:
    Parser(std::string_view text, std::vector<Token> toks) : text_(text), t_(std::move(toks)) {}

    NodePtr parseAll() {
        NodePtr n = parseOr();
        if (peek().kind != Tok::End) fail("unexpected text");
        return n;
    }

private:
    // Nesting guard: a deeply nested text must not exhaust the stack.
    static constexpr int kMaxDepth = 200;

    const Token& peek() const { return t_[i_]; }
    // take never moves past the final End token, so reading at the end keeps returning End.
    Token take() { return t_[i_ < t_.size() - 1 ? i_++ : i_]; }
    bool isOp(const char* op) const { return peek().kind == Tok::Op && peek().text == op; }

    [[noreturn]] void fail(const std::string& what) const {
        throw ExprError(what + " at position " + std::to_string(peek().pos + 1) + " in \"" +
                        std::string(text_) + "\"");
    }

    // Only parseOr, parseNot, parseUnary and parsePrimary count depth, so each parenthesis level
    // adds four. The innermost primary under p parentheses sits at depth 4(p+1), so 49 levels fit
    // under the limit of 200. The destructor undoes the count even when parsing throws.
    struct DepthGuard {
        explicit DepthGuard(Parser& p) : p_(p) {
            if (++p_.depth_ > kMaxDepth) p_.fail("expression nested too deeply");
        }
        ~DepthGuard() { --p_.depth_; }
        Parser& p_;
    };

    // Without b the result is a one-argument node (Neg, Plus, Not).
    static NodePtr make(Op op, NodePtr a, NodePtr b = nullptr) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->args.push_back(std::move(a));
        if (b) n->args.push_back(std::move(b));
        return n;
    }

    NodePtr parseOr() {
        DepthGuard g(*this);
        NodePtr l = parseAnd();
        while (peek().kind == Tok::Or) {
            take();
            l = make(Op::Or, std::move(l), parseAnd());
        }
        return l;
    }
    NodePtr parseAnd() {
        NodePtr l = parseNot();
        while (peek().kind == Tok::And) {
            take();
            l = make(Op::And, std::move(l), parseNot());
        }
        return l;
    }
    NodePtr parseNot() {
        DepthGuard g(*this);
        if (peek().kind == Tok::Not) {
            take();
            return make(Op::Not, parseNot());
        }
        return parseRel();
    }
    // Relational operators also chain left to right, and isOp compares the whole token text, so
    // "=" and "==" become different nodes.
    NodePtr parseRel() {
        NodePtr l = parseAdd();
        for (;;) {
            static const std::pair<const char*, Op> rels[] = {
                {"=", Op::Eq}, {"==", Op::ExactEq}, {"!=", Op::Ne}, {"<>", Op::Ne}, {"#", Op::Ne},
                {"<", Op::Lt}, {"<=", Op::Le},      {">", Op::Gt},  {">=", Op::Ge}, {"$", Op::Contains}};
            bool matched = false;
            for (auto& [text, op] : rels) {
                if (isOp(text)) {
                    take();
                    l = make(op, std::move(l), parseAdd());
                    matched = true;
                    break;
                }
            }
            if (!matched) return l;
        }
    }
    NodePtr parseAdd() {
        NodePtr l = parseMul();
        for (;;) {
            if (isOp("+")) {
                take();
                l = make(Op::Add, std::move(l), parseMul());
            } else if (isOp("-")) {
                take();
                l = make(Op::Sub, std::move(l), parseMul());
            } else {
                return l;
            }
        }
    }
    NodePtr parseMul() {
        NodePtr l = parsePow();
        for (;;) {
            if (isOp("*")) {
                take();
                l = make(Op::Mul, std::move(l), parsePow());
            } else if (isOp("/")) {
                take();
                l = make(Op::Div, std::move(l), parsePow());
            } else if (isOp("%")) {
                take();
                l = make(Op::Mod, std::move(l), parsePow());
            } else {
                return l;
            }
        }
    }
    NodePtr parsePow() {
        NodePtr l = parseUnary();
        while (isOp("**") || isOp("^")) {
            take();
            l = make(Op::Pow, std::move(l), parseUnary());
        }
        return l;
    }
    // Sign binds tighter than power because parsePow calls here: -2^2 becomes Pow(Neg(2), 2) = 4,
    // and "--5" nests two Neg nodes.
    NodePtr parseUnary() {
        DepthGuard g(*this);
        if (isOp("-")) {
            take();
            return make(Op::Neg, parseUnary());
        }
        if (isOp("+")) {
            take();
            return make(Op::Plus, parseUnary());
        }
        return parsePrimary();
    }
    NodePtr parsePrimary() {
        DepthGuard g(*this);
        const Token& t = peek();
        auto n = std::make_unique<Node>();
        switch (t.kind) {
        case Tok::Number: {
            Token tk = take();
            n->op = Op::Literal;
            // Literal width is 10 without decimals, else 11 plus the decimals; for example, "1.25"
            // gets width 13 and decimals 2.
            n->literal = ExprValue::ofNumber(tk.number, tk.decimals ? 10 + 1 + tk.decimals : 10, tk.decimals);
            return n;
        }
        case Tok::String:
            n->op = Op::Literal;
            n->literal = ExprValue::ofText(take().text);
            return n;
        case Tok::Logical:
            n->op = Op::Literal;
            n->literal = ExprValue::ofLogical(take().logical);
            return n;
        case Tok::LParen: {
            take();
            NodePtr inner = parseOr();
            if (peek().kind != Tok::RParen) fail("')' expected");
            take();
            return inner;
        }
        case Tok::Ident: {
            std::string name = take().text;
            // Both "a->b" and the lexer's "a.b" arrive here. The alias FIELD is dropped, so
            // "FIELD->x" binds like a plain x.
            if (peek().kind == Tok::Arrow) {
                take();
                if (peek().kind != Tok::Ident) fail("field name expected after the alias");
                n->op = Op::Field;
                if (name != "FIELD") n->alias = name;
                n->name = take().text;
                return n;
            }
            // A call needs "(" right after the name; an empty list is accepted only when ")"
            // follows at once, and the arity check then rejects counts outside the table's range.
            if (peek().kind == Tok::LParen) {
                take();
                const FnDef* def = nullptr;
                for (const FnDef& f : kFunctions) {
                    if (name == f.name) def = &f;
                }
                if (!def) fail("unknown function " + name + "()");
                n->op = Op::Call;
                n->fn = def->fn;
                n->name = name;
                if (peek().kind != Tok::RParen) {
                    for (;;) {
                        n->args.push_back(parseOr());
                        if (peek().kind == Tok::Comma) {
                            take();
                            continue;
                        }
                        break;
                    }
                }
                if (peek().kind != Tok::RParen) fail("')' expected");
                take();
                int argc = static_cast<int>(n->args.size());
                if (argc < def->minArgs || argc > def->maxArgs)
                    fail("wrong number of arguments to " + name + "()");
                return n;
            }
            // A bare identifier with no arrow or parenthesis is a field of the current row.
            n->op = Op::Field;
            n->name = name;
            return n;
        }
        case Tok::End:
            fail("unexpected end of expression");
        default:
            fail("unexpected token");
        }
    }

    std::string_view text_;
    std::vector<Token> t_;
    size_t i_ = 0;
    int depth_ = 0;
};

[[noreturn]] void typeError(const Node& n, const char* what) {
    std::string where = n.op == Op::Call ? n.name + "()" : std::string("operator");
    throw ExprError(std::string("type mismatch in ") + where + ": " + what);
}

// Unknown passes every check here, leaving the test to want() at evaluation time.
void expectS(const Node& n, SType got, SType want, const char* what) {
    if (got != SType::Unknown && got != want) typeError(n, what);
}

// Binds post-order: the arguments of every non-leaf are typed first, then the node's own rule is
// checked. It stores the resolved field index in Field nodes and returns the static type. Unknown
// from IIF propagates upward rather than failing.
SType bindNode(Node& n, const ExprContext& ctx) {
    std::vector<SType> a;
    if (n.op != Op::Literal && n.op != Op::Field) {
        for (auto& c : n.args)
            a.push_back(bindNode(*c, ctx));
    }
    switch (n.op) {
    case Op::Literal:
        return stypeOf(n.literal.type);
    case Op::Field: {
        n.field = n.alias.empty() ? ctx.fieldIndex(n.name) : ctx.fieldIndex(n.alias, n.name);
        if (n.field < 0)
            throw ExprError("unknown field " + (n.alias.empty() ? n.name : n.alias + "." + n.name));
        return stypeOf(ctx.fieldInfo(n.field).type);
    }
    case Op::Neg:
    case Op::Plus:
        expectS(n, a[0], SType::N, "number expected");
        return SType::N;
    case Op::Not:
        expectS(n, a[0], SType::L, "logical expected");
        return SType::L;
    case Op::And:
    case Op::Or:
        expectS(n, a[0], SType::L, "logical expected");
        expectS(n, a[1], SType::L, "logical expected");
        return SType::L;
    case Op::Add:
        // typeError never returns, so each failing case ends here instead of falling into the next
        // case.
        if (a[0] == SType::Unknown || a[1] == SType::Unknown) return SType::Unknown;
        if (a[0] == SType::C && a[1] == SType::C) return SType::C;
        if (a[0] == SType::N && a[1] == SType::N) return SType::N;
        if ((a[0] == SType::D && a[1] == SType::N) || (a[0] == SType::N && a[1] == SType::D)) return SType::D;
        typeError(n, "operands of + do not fit");
    case Op::Sub:
        if (a[0] == SType::Unknown || a[1] == SType::Unknown) return SType::Unknown;
        if (a[0] == SType::C && a[1] == SType::C) return SType::C;
        if (a[0] == SType::N && a[1] == SType::N) return SType::N;
        if (a[0] == SType::D && a[1] == SType::N) return SType::D;
        // Date minus date yields a day count, while date minus number stays a date.
        if (a[0] == SType::D && a[1] == SType::D) return SType::N;
        typeError(n, "operands of - do not fit");
    case Op::Mul:
    case Op::Div:
    case Op::Mod:
    case Op::Pow:
        expectS(n, a[0], SType::N, "number expected");
        expectS(n, a[1], SType::N, "number expected");
        return SType::N;
    case Op::Eq:
    case Op::ExactEq:
    case Op::Ne:
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge:
        // A comparison with an Unknown side is accepted now and checked again per row in
        // compareValues.
        if (a[0] != SType::Unknown && a[1] != SType::Unknown && a[0] != a[1])
            typeError(n, "comparison of different types");
        return SType::L;
    case Op::Contains:
        expectS(n, a[0], SType::C, "text expected");
        expectS(n, a[1], SType::C, "text expected");
        return SType::L;
    case Op::Call:
        break;
    }
    switch (n.fn) {
    case Fn::Upper:
    case Fn::Lower:
    case Fn::Rtrim:
    case Fn::Ltrim:
    case Fn::Alltrim:
        expectS(n, a[0], SType::C, "text expected");
        return SType::C;
    case Fn::Dtos:
    case Fn::Dtoc:
        expectS(n, a[0], SType::D, "date expected");
        return SType::C;
    case Fn::Stod:
    case Fn::Ctod:
        expectS(n, a[0], SType::C, "text expected");
        return SType::D;
    case Fn::Str:
    case Fn::StrZero:
        for (SType t : a)
            expectS(n, t, SType::N, "number expected");
        return SType::C;
    case Fn::Val:
        expectS(n, a[0], SType::C, "text expected");
        return SType::N;
    case Fn::Substr:
    case Fn::Left:
    case Fn::Right:
    case Fn::PadR:
    case Fn::PadL:
        expectS(n, a[0], SType::C, "text expected");
        for (size_t i = 1; i < a.size(); ++i)
            expectS(n, a[i], SType::N, "number expected");
        return SType::C;
    case Fn::Iif:
        expectS(n, a[0], SType::L, "logical condition expected");
        // Branches of equal type give that type; otherwise the type depends on the condition at
        // each row.
        return a[1] == a[2] ? a[1] : SType::Unknown;
    case Fn::Deleted:
        return SType::L;
    case Fn::Recno:
        return SType::N;
    // EMPTY takes any type, so its argument is not checked.
    case Fn::Empty:
        return SType::L;
    case Fn::Year:
    case Fn::Month:
    case Fn::Day:
        expectS(n, a[0], SType::D, "date expected");
        return SType::N;
    }
    return SType::Unknown;
}

// Returns the same value it was given, so calls can chain directly to the member they need.
const ExprValue& want(const Node& n, const ExprValue& v, ValueType t) {
    if (v.type != t) {
        std::string msg = std::string(typeName(t)) + " expected, got " + typeName(v.type);
        typeError(n, msg.c_str());
    }
    return v;
}

int numDecimals(const ExprValue& a, const ExprValue& b) {
    return std::max(a.decimals, b.decimals);
}
// Infinite or NaN results raise an error instead of being stored; width follows the same rule as
// numeric literals.
ExprValue computedNumber(double v, int decimals) {
    if (!std::isfinite(v)) throw ExprError("numeric overflow");
    return ExprValue::ofNumber(v, decimals ? 10 + 1 + decimals : 10, decimals);
}

// A count argument of a text function, checked so it cannot ask for a huge text.
long countArg(const Node& n, const ExprValue& v) {
    double d = want(n, v, ValueType::Numeric).number;
    if (std::isnan(d)) typeError(n, "number expected");
    if (d > kMaxText) throw ExprError(n.name + "(): length too large");
    if (d < -kMaxText) return static_cast<long>(-kMaxText);
    return static_cast<long>(d);
}

// Returns -1, 0 or 1. In non-exact mode the left side is compared only over the right side's
// length: "ABC" equals "AB", "AB" is less than "ABC", and anything equals "". In exact mode
// trailing blanks are ignored on both sides, so "AB " equals "AB".
int compareText(const std::string& l, const std::string& r, bool exact) {
    if (exact) {
        std::string_view a(l), b(r);
        while (!a.empty() && a.back() == ' ')
            a.remove_suffix(1);
        while (!b.empty() && b.back() == ' ')
            b.remove_suffix(1);
        int c = a.compare(b);
        return c < 0 ? -1 : c > 0;
    }
    if (r.size() <= l.size()) {
        int c = r.empty() ? 0 : std::memcmp(l.data(), r.data(), r.size());
        return c < 0 ? -1 : c > 0;
    }
    int c = l.empty() ? 0 : std::memcmp(l.data(), r.data(), l.size());
    if (c == 0) return -1;
    return c < 0 ? -1 : 1;
}

// Logical values order false before true. Mixed types are rejected here because bind lets Unknown
// operands through.
int compareValues(const Node& n, const ExprValue& l, const ExprValue& r, bool exact) {
    if (l.type != r.type) typeError(n, "comparison of different types");
    switch (l.type) {
    case ValueType::Character:
        return compareText(l.text, r.text, exact);
    case ValueType::Numeric:
        return l.number < r.number ? -1 : l.number > r.number;
    case ValueType::Date:
        return l.date < r.date ? -1 : l.date > r.date;
    case ValueType::Logical:
        return static_cast<int>(l.logical) - static_cast<int>(r.logical);
    }
    return 0;
}

// VAL: blanks, sign, digits, point, digits; the first other character ends it.
ExprValue valOf(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    double v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        v = v * 10 + (s[i++] - '0');
    int dec = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        double scale = 1;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            scale /= 10;
            v += (s[i++] - '0') * scale;
            ++dec;
        }
    }
    int width = static_cast<int>(std::min<size_t>(s.size(), 255));
    return ExprValue::ofNumber(neg ? -v : v, width > 0 ? width : 10, dec);
}

// Evaluated arguments of one call (no function takes more than three).
struct Args {
    ExprValue v[3];
    size_t count = 0;
    void push(ExprValue x) {
        if (count >= 3) throw ExprError("too many arguments");
        v[count++] = std::move(x);
    }
    size_t size() const { return count; }
    ExprValue& operator[](size_t i) { return v[i]; }
    const ExprValue& operator[](size_t i) const { return v[i]; }
};

// Width and decimals come from the value unless given. A width argument resets decimals to 0, and
// decimals are always clamped to 0..15. For zero filling, blanks before the sign and digits become
// zeros after the sign: if STR yields "   -5", the result is "-0005". Output containing '*' is
// left unchanged.
std::string strOf(const Node& n, const Args& a, bool zeros) {
    const ExprValue& v = want(n, a[0], ValueType::Numeric);
    int width = v.width;
    int dec = v.decimals;
    if (a.size() >= 2) {
        long w = countArg(n, a[1]);
        if (w > 255) throw ExprError(n.name + "(): width too large");
        width = static_cast<int>(w);
        dec = 0;
    }
    if (a.size() >= 3) {
        long d = countArg(n, a[2]);
        dec = static_cast<int>(std::clamp<long>(d, 0, 15));
    }
    if (width <= 0) return "";
    dec = std::clamp(dec, 0, 15);
    if (!std::isfinite(v.number)) return std::string(static_cast<size_t>(width), '*');
    std::string s = tp::STR(v.number, width, dec);
    if (zeros && s.find('*') == std::string::npos) {
        size_t first = s.find_first_not_of(' ');
        if (first != std::string::npos && first > 0) {
            bool neg = s[first] == '-';
            std::string digits = s.substr(neg ? first + 1 : first);
            s = (neg ? "-" : "") + std::string(s.size() - digits.size() - (neg ? 1 : 0), '0') + digits;
        }
    }
    return s;
}

// Text made only of blanks, tabs or line breaks counts as empty, and so does "".
bool isEmptyValue(const ExprValue& v) {
    switch (v.type) {
    case ValueType::Character:
        return std::all_of(v.text.begin(), v.text.end(),
                           [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    case ValueType::Numeric:
        return v.number == 0;
    case ValueType::Date:
        return v.date.isEmpty();
    case ValueType::Logical:
        return !v.logical;
    }
    return true;
}

ExprValue eval(const Node& n, const ExprContext& ctx);

// IIF evaluates its condition and then only the chosen branch, so the other branch may hold a type
// error that is never raised. Every other function evaluates all its arguments first.
ExprValue callFn(const Node& n, const ExprContext& ctx) {
    if (n.fn == Fn::Iif) {
        ExprValue c = eval(*n.args[0], ctx);
        return eval(*n.args[want(n, c, ValueType::Logical).logical ? 1 : 2], ctx);
    }
    Args a;
    for (auto& c : n.args)
        a.push(eval(*c, ctx));
    switch (n.fn) {
    case Fn::Upper:
        return ExprValue::ofText(tp::upper(want(n, a[0], ValueType::Character).text));
    case Fn::Lower:
        return ExprValue::ofText(tp::lower(want(n, a[0], ValueType::Character).text));
    case Fn::Dtos:
        return ExprValue::ofText(want(n, a[0], ValueType::Date).date.dtos());
    case Fn::Stod:
        return ExprValue::ofDate(tp::Date::fromDtos(want(n, a[0], ValueType::Character).text));
    case Fn::Dtoc:
        return ExprValue::ofText(tp::DTOC(want(n, a[0], ValueType::Date).date));
    case Fn::Ctod:
        return ExprValue::ofDate(tp::CTOD(want(n, a[0], ValueType::Character).text));
    case Fn::Str:
        return ExprValue::ofText(strOf(n, a, false));
    case Fn::StrZero:
        return ExprValue::ofText(strOf(n, a, true));
    case Fn::Val:
        return valOf(want(n, a[0], ValueType::Character).text);
    case Fn::Substr: {
        const std::string& s = want(n, a[0], ValueType::Character).text;
        long len = static_cast<long>(s.size());
        long start = countArg(n, a[1]);
        // Start 0 is treated as 1, and a negative start counts from the end. For "HELLO" with
        // start -2, start = max(1, 5-2+1) = 4, giving "LO". A start past the end yields "", and
        // the count defaults to the whole length.
        if (start == 0) start = 1;
        if (start < 0) start = std::max(1L, len + start + 1);
        if (start > len) return ExprValue::ofText("");
        long count = a.size() > 2 ? countArg(n, a[2]) : len;
        if (count <= 0) return ExprValue::ofText("");
        return ExprValue::ofText(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
    }
    case Fn::Left: {
        const std::string& s = want(n, a[0], ValueType::Character).text;
        long count = countArg(n, a[1]);
        return ExprValue::ofText(count <= 0 ? std::string() : s.substr(0, static_cast<size_t>(count)));
    }
    case Fn::Right: {
        const std::string& s = want(n, a[0], ValueType::Character).text;
        long count = countArg(n, a[1]);
        if (count <= 0) return ExprValue::ofText("");
        // The count is capped at the text length, so RIGHT("AB", 5) gives "AB".
        size_t c = std::min(static_cast<size_t>(count), s.size());
        return ExprValue::ofText(s.substr(s.size() - c));
    }
    case Fn::Rtrim:
        return ExprValue::ofText(tp::trimRight(want(n, a[0], ValueType::Character).text));
    case Fn::Ltrim:
        return ExprValue::ofText(tp::trimLeft(want(n, a[0], ValueType::Character).text));
    case Fn::Alltrim:
        return ExprValue::ofText(tp::trim(want(n, a[0], ValueType::Character).text));
    case Fn::PadR:
    case Fn::PadL: {
        const std::string& s = want(n, a[0], ValueType::Character).text;
        long count = std::max(0L, countArg(n, a[1]));
        return ExprValue::ofText(n.fn == Fn::PadR ? tp::padRight(s, static_cast<size_t>(count))
                                                  : tp::padLeft(s, static_cast<size_t>(count)));
    }
    case Fn::Deleted:
        return ExprValue::ofLogical(ctx.deleted());
    case Fn::Recno:
        return ExprValue::ofNumber(ctx.recno(), 10, 0);
    case Fn::Empty:
        return ExprValue::ofLogical(isEmptyValue(a[0]));
    case Fn::Year:
    case Fn::Month:
    case Fn::Day: {
        const tp::Date& d = want(n, a[0], ValueType::Date).date;
        // An empty date gives 0. The width is 4 for the year and 2 for the month or day.
        int v = d.isEmpty() ? 0 : n.fn == Fn::Year ? d.year() : n.fn == Fn::Month ? d.month() : d.day();
        return ExprValue::ofNumber(v, n.fn == Fn::Year ? 4 : 2, 0);
    }
    case Fn::Iif:
        break;
    }
    throw ExprError("unknown function " + n.name + "()");
}

// AND and OR short-circuit, so their right side is neither evaluated nor type-checked when the
// left decides the result.
ExprValue eval(const Node& n, const ExprContext& ctx) {
    switch (n.op) {
    case Op::Literal:
        return n.literal;
    case Op::Field:
        if (n.field < 0) throw ExprError("field " + n.name + " is not bound");
        return ctx.fieldValue(n.field);
    case Op::Neg: {
        ExprValue v = eval(*n.args[0], ctx);
        want(n, v, ValueType::Numeric);
        v.number = -v.number;
        if (v.number == 0) v.number = 0; // no negative zero
        return v;
    }
    case Op::Plus: {
        ExprValue v = eval(*n.args[0], ctx);
        want(n, v, ValueType::Numeric);
        return v;
    }
    case Op::Not:
        return ExprValue::ofLogical(!want(n, eval(*n.args[0], ctx), ValueType::Logical).logical);
    case Op::And: {
        if (!want(n, eval(*n.args[0], ctx), ValueType::Logical).logical) return ExprValue::ofLogical(false);
        return ExprValue::ofLogical(want(n, eval(*n.args[1], ctx), ValueType::Logical).logical);
    }
    case Op::Or: {
        if (want(n, eval(*n.args[0], ctx), ValueType::Logical).logical) return ExprValue::ofLogical(true);
        return ExprValue::ofLogical(want(n, eval(*n.args[1], ctx), ValueType::Logical).logical);
    }
    case Op::Call:
        return callFn(n, ctx);
    default:
        break;
    }
    // The remaining operators are binary and evaluate both operands before choosing a rule by
    // their runtime types.
    ExprValue l = eval(*n.args[0], ctx);
    ExprValue r = eval(*n.args[1], ctx);
    switch (n.op) {
    case Op::Add:
        if (l.type == ValueType::Character && r.type == ValueType::Character) {
            if (l.text.size() + r.text.size() > kMaxText) throw ExprError("text too long");
            l.text += r.text;
            return l;
        }
        if (l.type == ValueType::Numeric && r.type == ValueType::Numeric)
            return computedNumber(l.number + r.number, numDecimals(l, r));
        if (l.type == ValueType::Date && r.type == ValueType::Numeric)
            return ExprValue::ofDate(l.date.addDays(std::lround(r.number)));
        if (l.type == ValueType::Numeric && r.type == ValueType::Date)
            return ExprValue::ofDate(r.date.addDays(std::lround(l.number)));
        typeError(n, "operands of + do not fit");
    case Op::Sub:
        if (l.type == ValueType::Character && r.type == ValueType::Character) {
            if (l.text.size() + r.text.size() > kMaxText) throw ExprError("text too long");
            // Trailing blanks of the left text move to the end: "AB  " - "CD" gives "ABCD  ".
            std::string t = tp::trimRight(l.text);
            size_t blanks = l.text.size() - t.size();
            return ExprValue::ofText(t + r.text + std::string(blanks, ' '));
        }
        if (l.type == ValueType::Numeric && r.type == ValueType::Numeric)
            return computedNumber(l.number - r.number, numDecimals(l, r));
        if (l.type == ValueType::Date && r.type == ValueType::Numeric)
            return ExprValue::ofDate(l.date.addDays(-std::lround(r.number)));
        if (l.type == ValueType::Date && r.type == ValueType::Date) return computedNumber(l.date - r.date, 0);
        typeError(n, "operands of - do not fit");
    case Op::Mul:
        want(n, l, ValueType::Numeric);
        want(n, r, ValueType::Numeric);
        // Multiplication keeps the sum of both operands' decimals, at most 15.
        return computedNumber(l.number * r.number, std::min(15, l.decimals + r.decimals));
    case Op::Div:
        want(n, l, ValueType::Numeric);
        want(n, r, ValueType::Numeric);
        if (r.number == 0) throw ExprError("division by zero");
        // Division keeps at least 2 decimals, so 7/2 gives 3.5 with decimals 2.
        return computedNumber(l.number / r.number, std::max(2, numDecimals(l, r)));
    case Op::Mod:
        want(n, l, ValueType::Numeric);
        want(n, r, ValueType::Numeric);
        if (r.number == 0) throw ExprError("division by zero");
        return computedNumber(std::fmod(l.number, r.number), numDecimals(l, r));
    case Op::Pow:
        want(n, l, ValueType::Numeric);
        want(n, r, ValueType::Numeric);
        return computedNumber(std::pow(l.number, r.number), std::max(2, numDecimals(l, r)));
    case Op::Eq:
        return ExprValue::ofLogical(compareValues(n, l, r, ctx.exact()) == 0);
    case Op::ExactEq:
        // Text under == compares bytes exactly, trailing blanks included, unlike the exact mode of
        // compareText.
        if (l.type == ValueType::Character && r.type == ValueType::Character)
            return ExprValue::ofLogical(l.text == r.text);
        return ExprValue::ofLogical(compareValues(n, l, r, true) == 0);
    case Op::Ne:
        return ExprValue::ofLogical(compareValues(n, l, r, ctx.exact()) != 0);
    case Op::Lt:
        return ExprValue::ofLogical(compareValues(n, l, r, ctx.exact()) < 0);
    case Op::Le:
        return ExprValue::ofLogical(compareValues(n, l, r, ctx.exact()) <= 0);
    case Op::Gt:
        return ExprValue::ofLogical(compareValues(n, l, r, ctx.exact()) > 0);
    case Op::Ge:
        return ExprValue::ofLogical(compareValues(n, l, r, ctx.exact()) >= 0);
    case Op::Contains:
        // True when the left text occurs inside the right: "B" $ "ABC" is true, and an empty left
        // is always found.
        return ExprValue::ofLogical(
            want(n, r, ValueType::Character).text.find(want(n, l, ValueType::Character).text) !=
            std::string::npos);
    default:
        break;
    }
    throw ExprError("bad expression node");
}

} // namespace

Expr::Expr() = default;
Expr::~Expr() = default;
Expr::Expr(Expr&&) noexcept = default;
Expr& Expr::operator=(Expr&&) noexcept = default;

// Blank text gives an expression with no tree that keeps the original text and evaluates to true.
// Lexing runs over the whole text before parsing starts.
Expr Expr::parse(std::string_view text) {
    Expr e;
    e.text_ = std::string(text);
    if (tp::trim(text).empty()) return e;
    Lexer lex(text);
    Parser p(text, lex.run());
    e.root_ = p.parseAll();
    return e;
}

bool Expr::empty() const {
    return !root_;
}
const std::string& Expr::text() const {
    return text_;
}
bool Expr::isBound() const {
    return bound_;
}
ValueType Expr::resultType() const {
    return type_;
}

// An empty expression binds as logical. Unknown is reported as character because the row decides
// the actual type.
void Expr::bind(const ExprContext& ctx) {
    if (!root_) {
        bound_ = true;
        type_ = ValueType::Logical;
        return;
    }
    SType t = bindNode(*root_, ctx);
    switch (t) {
    case SType::C:
        type_ = ValueType::Character;
        break;
    case SType::N:
        type_ = ValueType::Numeric;
        break;
    case SType::D:
        type_ = ValueType::Date;
        break;
    case SType::L:
        type_ = ValueType::Logical;
        break;
    case SType::Unknown:
        type_ = ValueType::Character;
        break;
    }
    bound_ = true;
}

// An expression not yet bound is bound on first use with the context given here.
ExprValue Expr::evaluate(const ExprContext& ctx) const {
    if (!root_) return ExprValue::ofLogical(true);
    if (!bound_) const_cast<Expr*>(this)->bind(ctx);
    return eval(*root_, ctx);
}

// Non-logical results raise an error naming the expression text instead of being converted.
bool Expr::isTrue(const ExprContext& ctx) const {
    ExprValue v = evaluate(ctx);
    if (v.type != ValueType::Logical) throw ExprError("condition \"" + text_ + "\" is not logical");
    return v.logical;
}

// Text keys take their own length, numbers and dates use 8, and logical values use 1.
size_t keyLengthOf(const ExprValue& v) {
    switch (v.type) {
    case ValueType::Character:
        return v.text.size();
    case ValueType::Numeric:
    case ValueType::Date:
        return 8;
    case ValueType::Logical:
        return 1;
    }
    return 0;
}

// Text is padded to keyLength; the other types are encoded by numberKey or dateKey, or as "T"/"F",
// without using keyLength.
std::string indexKey(const ExprValue& v, size_t keyLength) {
    switch (v.type) {
    case ValueType::Character:
        return tp::padRight(v.text, keyLength);
    case ValueType::Numeric:
        return numberKey(v.number);
    case ValueType::Date:
        return dateKey(v.date);
    case ValueType::Logical:
        return v.logical ? "T" : "F";
    }
    return {};
}

// Text is cut to keyLength but not padded, so a shorter search value stays a prefix of the keys it
// should match.
std::string seekKey(const ExprValue& v, size_t keyLength) {
    if (v.type == ValueType::Character) return v.text.substr(0, std::min(keyLength, v.text.size()));
    return indexKey(v, keyLength);
}

} // namespace tp::table
