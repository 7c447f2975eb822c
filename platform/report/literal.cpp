#include "platform/report/literal.h"

#include <vector>

namespace tp::report {

std::string textLiteral(std::string_view value) {
    // Delimiter pairs of the expression language; a literal ends at the first
    // closing delimiter, and there is no escape, so each piece is wrapped in a pair
    // whose closing character it does not hold.
    static const char* kPairs[] = {"''", "\"\"", "[]"};
    std::vector<std::string> pieces;
    while (!value.empty()) {
        size_t best = 0;
        const char* pair = kPairs[0];
        for (const char* p : kPairs) {
            size_t n = value.find(p[1]);
            if (n == std::string_view::npos) n = value.size();
            if (n > best) {
                best = n;
                pair = p;
            }
        }
        // Every character is the closing one of at most one pair, so some pair
        // always takes at least one character.
        pieces.push_back(pair[0] + std::string(value.substr(0, best)) + pair[1]);
        value.remove_prefix(best);
    }
    if (pieces.empty()) return "''";
    if (pieces.size() == 1) return pieces.front();
    std::string out = "(";
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += "+";
        out += pieces[i];
    }
    return out + ")";
}

std::string dateLiteral(const tp::Date& date) {
    return "STOD('" + (date.isEmpty() ? std::string(8, ' ') : date.dtos()) + "')";
}

} // namespace tp::report
