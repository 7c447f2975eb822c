#pragma once
// The name of one case of a table of cases, as the test framework accepts it: its description
// with every character but letters and digits made '_'.
#include <cctype>
#include <string>

namespace tp::test {

inline std::string caseName(const std::string& what) {
    std::string name;
    for (const char ch : what)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

} // namespace tp::test
