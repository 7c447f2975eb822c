#include "platform/runtime/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tp {

std::string padRight(std::string_view s, size_t w) {
    std::string r(s.substr(0, w));
    r.resize(w, ' ');
    return r;
}

std::string padLeft(std::string_view s, size_t w) {
    if (s.size() >= w) return std::string(s.substr(0, w));
    return std::string(w - s.size(), ' ') + std::string(s);
}

std::string trimRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\0'))
        --e;
    return std::string(s.substr(0, e));
}

std::string trimLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    return std::string(s.substr(b));
}

std::string trim(std::string_view s) {
    return trimLeft(trimRight(s));
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool startsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return upper(a) == upper(b);
}

double VAL(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    std::string buf;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) buf += s[i++];
    bool digits = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        buf += s[i++], digits = true;
    if (i < s.size() && s[i] == '.') {
        buf += s[i++];
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            buf += s[i++], digits = true;
    }
    if (!digits) return 0.0;
    if (i + 1 < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        std::string ex = "e";
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) ex += s[j++];
        size_t k = j;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
            ex += s[k++];
        if (k > j) buf += ex;
    }
    return std::strtod(buf.c_str(), nullptr);
}

std::string decimalText(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(value)) return "*";
    // Fifteen significant digits hold what a person typed; round that decimal text.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // buf: d.dddddddddddddde[+-]XX
    std::string mant;
    mant += buf[0];
    mant.append(buf + 2, 14);
    const int exp10 = std::atoi(buf + 17);
    // Digits of the value: mant * 10^(exp10 - 14). Integer digits count:
    // position of the decimal point within mant is exp10 + 1.
    int point = exp10 + 1;
    std::string digits = mant;
    if (point <= 0) {
        digits.insert(0, static_cast<size_t>(-point + 1), '0');
        point = 1;
    }
    if (static_cast<int>(digits.size()) < point + decimals + 1)
        digits.append(static_cast<size_t>(point + decimals + 1 - static_cast<int>(digits.size())), '0');
    // Keep point + decimals digits; round on the next one.
    const size_t keep = static_cast<size_t>(point + decimals);
    bool roundUp = digits[keep] >= '5';
    digits.resize(keep);
    if (roundUp) {
        int i = static_cast<int>(keep) - 1;
        while (i >= 0 && digits[static_cast<size_t>(i)] == '9')
            digits[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
            digits.insert(0, 1, '1');
            ++point;
        } else {
            ++digits[static_cast<size_t>(i)];
        }
    }
    std::string intPart = digits.substr(0, static_cast<size_t>(point));
    std::string frac = digits.substr(static_cast<size_t>(point));
    size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    bool zero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;
    std::string r = (value < 0 && !zero) ? "-" : "";
    r += intPart;
    if (decimals > 0) r += "." + frac;
    return r;
}

std::string STR(double value, int width, int decimals) {
    if (width <= 0) return {};
    std::string t = decimalText(value, decimals);
    if (static_cast<int>(t.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return padLeft(t, static_cast<size_t>(width));
}

} // namespace tp
