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

// Every caller names the code page: for table text, the table's own (its header's byte).
std::string toUtf8(std::string_view bytes, CodePage cp);
// Characters with no byte in the code page become "?".
std::string fromUtf8(std::string_view utf8, CodePage cp);

// Which blanks a text drops between the table and the screen: a field is padded with
// blanks to its width, and most windows show it without them.
enum class Trim { None, Right, Both };

// The one way table text reaches the screen and back. `screenText`: a table's stored
// bytes in its code page as UTF-8; `tableText`: UTF-8 as bytes for a table of that code
// page, a character the code page lacks becoming "?". Each drops the blanks `trim` names.
std::string screenText(std::string_view stored, CodePage cp, Trim trim);
std::string tableText(std::string_view screen, CodePage cp, Trim trim);

} // namespace tp
