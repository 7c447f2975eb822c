#pragma once
// Calendar dates as the tables store them: a day number, or the empty date.
#include <compare>
#include <string>
#include <string_view>

namespace tp {

class Date {
public:
    Date() = default; // the empty date

    // An invalid year/month/day gives the empty date.
    static Date fromYmd(int year, int month, int day);
    // "YYYYMMDD"; blanks or anything unparsable give the empty date.
    static Date fromDtos(std::string_view text);

    bool isEmpty() const { return day_ == 0; }
    int year() const;
    int month() const;
    int day() const;
    // 1 = Sunday ... 7 = Saturday; 0 for the empty date.
    int dayOfWeek() const;

    // Day arithmetic; the empty date stays empty.
    Date addDays(long days) const;
    Date operator+(long days) const { return addDays(days); }
    Date operator-(long days) const { return addDays(-days); }
    // Days between two dates (0 when either is empty).
    long operator-(const Date& other) const;

    // "YYYYMMDD", eight blanks for the empty date.
    std::string dtos() const;

    // Days since 0001-01-01 plus one; 0 is the empty date.
    long serial() const { return day_; }
    static Date fromSerial(long serial);

    auto operator<=>(const Date&) const = default;

private:
    long day_ = 0;
};

std::string DTOS(const Date& d);
Date STOD(std::string_view text);
bool isLeapYear(int year);
int daysInMonth(int year, int month);

} // namespace tp
