#pragma once
// One fuzz input: a table and its index in one byte string. The first four
// bytes (little-endian) give the table's length; the index is the rest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tp::table::fuzz {

inline std::string packInput(std::string_view dbf, std::string_view cdx) {
    std::string out(4, '\0');
    const auto n = static_cast<uint32_t>(dbf.size());
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
    out.append(dbf);
    out.append(cdx);
    return out;
}

// False when the input is too short to hold the length word.
inline bool unpackInput(const uint8_t* data, size_t size, std::string_view& dbf, std::string_view& cdx) {
    if (size < 4) return false;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(data[i]) << (8 * i);
    const size_t rest = size - 4;
    const size_t dbfLen = n < rest ? n : rest;
    dbf = std::string_view(reinterpret_cast<const char*>(data) + 4, dbfLen);
    cdx = std::string_view(reinterpret_cast<const char*>(data) + 4 + dbfLen, rest - dbfLen);
    return true;
}

} // namespace tp::table::fuzz
