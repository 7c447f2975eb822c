// The sortable 8-byte forms of numeric and date keys.
#include <bit>
#include <cmath>

#include "platform/table/cdx.h"

namespace tp::table {

std::string numberKey(double value) {
    if (value == 0 || std::isnan(value)) value = 0; // -0 sorts as +0
    uint64_t bits = std::bit_cast<uint64_t>(value);
    if (value >= 0)
        bits ^= 0x8000000000000000ULL;
    else
        bits = ~bits;
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
    return out;
}

// Reverses numberKey: a set top bit marks a key made from a non-negative value, so only that bit
// is cleared; otherwise every bit is inverted back. A key shorter than 8 bytes reads as 0.
double numberFromKey(std::string_view key) {
    if (key.size() < 8) return 0;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | static_cast<uint8_t>(key[i]);
    if (bits & 0x8000000000000000ULL)
        bits ^= 0x8000000000000000ULL;
    else
        bits = ~bits;
    return std::bit_cast<double>(bits);
}

namespace {
// Julian day number of the day with serial 1 (0001-01-01) is 1721426.
constexpr long kJulianOffset = 1721425;
} // namespace

// An empty date keys as the number 0; any other date keys as its serial plus kJulianOffset.
std::string dateKey(const tp::Date& date) {
    return numberKey(date.isEmpty() ? 0.0 : static_cast<double>(date.serial() + kJulianOffset));
}

tp::Date dateFromKey(std::string_view key) {
    double jdn = numberFromKey(key);
    // The `!(jdn > kJulianOffset)` test also catches NaN. A key at or below the offset (including
    // 0, an empty date's key), or above 1e9, gives an empty date.
    if (!(jdn > kJulianOffset) || jdn > 1e9) return {};
    return tp::Date::fromSerial(static_cast<long>(std::llround(jdn)) - kJulianOffset);
}

} // namespace tp::table
