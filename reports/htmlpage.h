#pragma once
// What the four HTML reports share: the page head and title block, the table start and
// header row, data and separator rows, the page end, the status and Expected Return texts,
// and the writing of the finished page into the report folder.
//
// The page is built in memory and written in one go through a temporary file that is renamed
// over the report's name, so a browser never sees half a page and a failed write leaves the
// last complete one. Text from the tables arrives as bytes in the table's code page and is
// written as UTF-8, escaped; the page says so in its head.
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/codepage.h"
#include "platform/runtime/date.h"

class QWidget;

namespace tp::reports {

struct HtmlColumn {
    std::string caption;
    int width = 0; // pixels
    std::string align = "left";
};

// Table bytes (in `cp`, without the blanks `trim` names) as UTF-8 with & < > " ' replaced by
// character references.
std::string escapeTableText(std::string_view bytes, CodePage cp, Trim trim);
// UTF-8 text escaped the same way.
std::string escapeHtml(std::string_view utf8);

// The title of a report: the escaped company name, "<br>" and the report's title when a
// company name is set; the report's title alone otherwise.
std::string reportTitle(std::string_view title);

// The status text of a stored status code (as the status board shows it: compared whole, an
// empty code is In, a code the list does not hold is "UNKNOWN"), escaped, and whether it is the
// built-in In.
struct StatusCell {
    std::string text;
    bool in = false;
};
StatusCell statusCell(std::string_view storedCode);

// The Expected Return text: the trimmed time, the day name in capitals and the month name,
// each in three characters, and the day of the month in two ("09:30 MON Jan  5").
std::string expectedReturnText(std::string_view returnTime, const Date& returnDate);

class HtmlPage {
public:
    // The page head, style sheet and title block. `title` and `subtitle` are HTML as written.
    void REPORTHEADER(const std::string& title, const std::string& subtitle);
    // The table start and its header row.
    void COLUMNHEADER(const std::vector<HtmlColumn>& columns);
    // A data row: the name cell on the row's first line, the other cells and the row end on
    // its second. Cell texts are HTML as written.
    void dataRow(const std::string& nameText, const std::vector<std::string>& cells);
    void separatorRow(int columns);
    // The page end: after the one table of a page that has one, it closes that table too; a
    // page of blocks has closed each block's table already.
    enum class Body { OneTable, Blocks };
    void pageEnd(Body body);
    void line(std::string_view text);  // text and CR LF
    void write(std::string_view text); // text alone

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Writes the page as `fileName` into the report folder and hands it to the desktop's "open".
// When the folder is unknown or the file cannot be written, an error names the file and
// nothing is opened. True when the page was written.
bool publishReport(QWidget* owner, const std::string& fileName, const HtmlPage& page);

} // namespace tp::reports
