#include "platform/runtime/date.h"

#include <cctype>

namespace tp {
namespace {

// Days from the civil calendar, proleptic Gregorian (H. Hinnant's algorithm).
constexpr long daysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Offset so that 0001-01-01 has serial 1 and 0 stays free for "empty". A constant
// expression, so dates made during static initialisation of other files are right too.
constexpr long kEpochShift = 1 - daysFromCivil(1, 1, 1);

} // namespace

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

Date Date::fromYmd(int y, int m, int d) {
    Date r;
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return r;
    r.day_ = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kEpochShift;
    return r;
}

Date Date::fromSerial(long serial) {
    Date r;
    if (serial > 0) {
        int y, m, d;
        civilFromDays(serial - kEpochShift, y, m, d);
        if (y >= 1 && y <= 9999) r.day_ = serial;
    }
    return r;
}

Date Date::fromDtos(std::string_view t) {
    if (t.size() < 8) return {};
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return {};
        v[i] = t[i] - '0';
    }
    return fromYmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

int Date::year() const {
    if (isEmpty()) return 0;
    int y, m, d;
    civilFromDays(day_ - kEpochShift, y, m, d);
    return y;
}
int Date::month() const {
    if (isEmpty()) return 0;
    int y, m, d;
    civilFromDays(day_ - kEpochShift, y, m, d);
    return m;
}
int Date::day() const {
    if (isEmpty()) return 0;
    int y, m, d;
    civilFromDays(day_ - kEpochShift, y, m, d);
    return d;
}

int Date::dayOfWeek() const {
    if (isEmpty()) return 0;
    // 1970-01-01 (civil day 0) was a Thursday (5 with Sunday = 1).
    long z = day_ - kEpochShift;
    long w = ((z % 7) + 7 + 4) % 7; // 0 = Sunday
    return static_cast<int>(w) + 1;
}

Date Date::addDays(long n) const {
    return isEmpty() ? Date{} : fromSerial(day_ + n);
}

long Date::operator-(const Date& o) const {
    return isEmpty() || o.isEmpty() ? 0 : day_ - o.day_;
}

std::string Date::dtos() const {
    if (isEmpty()) return std::string(8, ' ');
    int y, m, d;
    civilFromDays(day_ - kEpochShift, y, m, d);
    // By hand: index keys format a date per row, and the formatted-output
    // machinery costs more than the rest of the key.
    std::string s(8, '0');
    s[0] = static_cast<char>('0' + y / 1000);
    s[1] = static_cast<char>('0' + y / 100 % 10);
    s[2] = static_cast<char>('0' + y / 10 % 10);
    s[3] = static_cast<char>('0' + y % 10);
    s[4] = static_cast<char>('0' + m / 10);
    s[5] = static_cast<char>('0' + m % 10);
    s[6] = static_cast<char>('0' + d / 10);
    s[7] = static_cast<char>('0' + d % 10);
    return s;
}

std::string DTOS(const Date& d) {
    return d.dtos();
}
Date STOD(std::string_view t) {
    return Date::fromDtos(t);
}

} // namespace tp
