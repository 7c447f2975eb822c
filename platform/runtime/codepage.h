#pragma once
// Table text is held as bytes in the table's code page; these convert it to and
// from Unicode (UTF-8) at the edges: windows, HTML and mail.
#include <cstdint>
#include <string>
#include <string_view>

namespace tp {

enum class CodePage { CP437, CP850, CP1252 };

// By the table header's code-page byte: 0x01 437, 0x02 850, 0x03 1252; 0 or unknown: 437.
CodePage codePageFromByte(uint8_t b);

std::string toUtf8(std::string_view bytes, CodePage cp = CodePage::CP437);
// Characters with no byte in the code page become "?".
std::string fromUtf8(std::string_view utf8, CodePage cp = CodePage::CP437);

} // namespace tp
