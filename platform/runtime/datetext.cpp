#include "platform/runtime/datetext.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace tp {

DateTimeSettings& dateTimeSettings() {
    static DateTimeSettings s;
    return s;
}

void takeShortDateFormat(std::string_view localeName, std::string_view pattern) {
    DateTimeSettings& s = dateTimeSettings();
    const bool neutral = localeName.empty() || localeName == "C" || localeName == "POSIX" ||
                         localeName.substr(0, 2) == "C." || localeName.substr(0, 6) == "POSIX.";
    if (neutral) {
        s.order = DateOrder::MDY;
        s.separator = '/';
        return;
    }
    const size_t d = pattern.find('d');
    const size_t m = pattern.find('M');
    const size_t y = pattern.find('y');
    if (d != std::string_view::npos && m != std::string_view::npos && y != std::string_view::npos) {
        if (y < m && y < d)
            s.order = DateOrder::YMD;
        else if (d < m)
            s.order = DateOrder::DMY;
        else
            s.order = DateOrder::MDY;
    }
    for (char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 128 && !std::isalpha(u)) {
            s.separator = c;
            break;
        }
    }
}

namespace {
std::string two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

std::string formatDate(const Date& d, bool fourDigitYear) {
    const auto& s = dateTimeSettings();
    const size_t width = fourDigitYear ? 10 : 8;
    if (d.isEmpty()) return std::string(width, ' ');
    char yb[8];
    std::snprintf(yb, sizeof yb, fourDigitYear ? "%04d" : "%02d", fourDigitYear ? d.year() : d.year() % 100);
    const std::string y = yb, m = two(d.month()), dd = two(d.day());
    const std::string sep(1, s.separator);
    switch (s.order) {
    case DateOrder::DMY:
        return dd + sep + m + sep + y;
    case DateOrder::YMD:
        return y + sep + m + sep + dd;
    case DateOrder::MDY:
        break;
    }
    return m + sep + dd + sep + y;
}
} // namespace

std::string DTOC(const Date& d) {
    return formatDate(d, false);
}
std::string dateText4(const Date& d) {
    return formatDate(d, true);
}

int expandTwoDigitYear(int yy, int currentYear) {
    const int first = currentYear - 50; // the window [first, first + 99]
    int y = (first / 100) * 100 + yy;
    if (y < first) y += 100;
    return y;
}

Date CTOD(std::string_view text) {
    // Split into three runs of digits; anything else separates.
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            cur += c;
        } else if (!cur.empty()) {
            parts.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    if (parts.size() != 3) return {};
    for (auto& p : parts)
        if (p.size() > 4) return {};
    int a = std::stoi(parts[0]), b = std::stoi(parts[1]), c = std::stoi(parts[2]);
    int y, m, d;
    std::string yText;
    switch (dateTimeSettings().order) {
    case DateOrder::DMY:
        d = a, m = b, y = c, yText = parts[2];
        break;
    case DateOrder::YMD:
        y = a, m = b, d = c, yText = parts[0];
        break;
    default:
        m = a, d = b, y = c, yText = parts[2];
        break;
    }
    if (yText.size() <= 2) y = expandTwoDigitYear(y, today().year());
    return Date::fromYmd(y, m, d);
}

std::string timeHHMM(int h, int m) {
    return two(h) + ":" + two(m);
}
std::string timeHHMMSS(int h, int m, int s) {
    return two(h) + ":" + two(m) + ":" + two(s);
}

std::string timeAmPm(int h, int m, int s) {
    const auto& st = dateTimeSettings();
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    return timeHHMMSS(h12, m, s) + (h < 12 ? st.amSuffix : st.pmSuffix);
}

std::string TIME(const DateTime& at) {
    return dateTimeSettings().amPm ? timeAmPm(at.hour, at.minute, at.second)
                                   : timeHHMMSS(at.hour, at.minute, at.second);
}
std::string TIME() {
    return TIME(clockNow());
}

} // namespace tp
