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

std::array<DatePart, 3> datePartOrder() {
    switch (dateTimeSettings().order) {
    case DateOrder::DMY:
        return {DatePart::Day, DatePart::Month, DatePart::Year};
    case DateOrder::YMD:
        return {DatePart::Year, DatePart::Month, DatePart::Day};
    case DateOrder::MDY:
        break;
    }
    return {DatePart::Month, DatePart::Day, DatePart::Year};
}

namespace {
// Three runs of digits in the run time's order as a date; a year of up to two digits falls
// in the hundred years round the current one.
Date dateFromRuns(const std::array<std::string, 3>& runs) {
    int y = 0, m = 0, d = 0;
    const std::array<DatePart, 3> order = datePartOrder();
    for (size_t i = 0; i < runs.size(); ++i) {
        const int v = std::stoi(runs[i]);
        switch (order[i]) {
        case DatePart::Month:
            m = v;
            break;
        case DatePart::Day:
            d = v;
            break;
        case DatePart::Year:
            y = runs[i].size() <= 2 ? expandTwoDigitYear(v, today().year()) : v;
            break;
        }
    }
    return Date::fromYmd(y, m, d);
}

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
} // namespace

Date CTOD(std::string_view text) {
    // Split into three runs of digits; anything else separates.
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (isDigit(c)) {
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
    return dateFromRuns({parts[0], parts[1], parts[2]});
}

bool isDateSeparator(char c) {
    return c == dateTimeSettings().separator || c == '/' || c == '-' || c == '.' || c == ' ';
}

Date typedDate(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::vector<std::string> runs(1);
    for (char c : text) {
        if (isDigit(c)) {
            runs.back() += c;
        } else if (isDateSeparator(c) && !runs.back().empty() && runs.size() < 3) {
            runs.emplace_back();
        } else {
            return {};
        }
    }
    const std::array<DatePart, 3> order = datePartOrder();
    std::array<std::string, 3> parts;
    if (runs.size() == 1) {
        // Digits together: two for the month and the day each, the rest for the year.
        const std::string& all = runs.front();
        if (all.size() != 6 && all.size() != 8) return {};
        const size_t yearWidth = all.size() - 4;
        size_t at = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t width = order[i] == DatePart::Year ? yearWidth : 2;
            parts[i] = all.substr(at, width);
            at += width;
        }
    } else if (runs.size() == 3) {
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t n = runs[i].size();
            if (order[i] == DatePart::Year ? (n != 2 && n != 4) : (n < 1 || n > 2)) return {};
            parts[i] = runs[i];
        }
    } else {
        return {};
    }
    return dateFromRuns(parts);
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
