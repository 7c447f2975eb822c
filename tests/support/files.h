#pragma once
// Whole files as bytes, for tests that compare files before and after.
#include <fstream>
#include <iterator>
#include <string>

namespace tp::test {

// Every byte of the file; empty when it cannot be read.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tp::test
