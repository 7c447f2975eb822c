/*
 * Builds each HTML report as one string in memory, then writes it out. Table bytes become UTF-8
 * through screenText and are escaped by escapeHtml. A report calls HtmlPage's methods in page
 * order: the header, then the column header, then rows, then pageEnd. Each call appends to the
 * same text, using CR LF line ends except for write. publishReport saves that text as a single
 * QSaveFile commit and then opens it.
 */
#include "reports/htmlpage.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <array>
#include <cstdio>

#include "data/conventions.h"
#include "frame/helpers.h"
#include "frame/options.h"
#include "frame/startup.h"
#include "frame/statuscodes.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/datetext.h"
#include "platform/runtime/text.h"
#include "platform/window/services.h"

namespace tp::reports {

namespace {

constexpr std::string_view CrLf = "\r\n";

// Pads with blanks or cuts to exactly width bytes, so an empty day or month name still takes three
// places and the columns of the Expected Return text line up.
std::string fixedWidth(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

} // namespace

// Works byte by byte; bytes of multi-byte UTF-8 characters are never these ASCII values, so they
// pass through unchanged. The reserve covers only the unescaped size; each replacement grows the
// string further.
std::string escapeHtml(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // HTML 4 has no &apos;.
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string escapeTableText(std::string_view bytes, CodePage cp, Trim trim) {
    return escapeHtml(screenText(bytes, cp, trim));
}

std::string reportTitle(std::string_view title) {
    const std::string& company = programOptions().CompanyName;
    // With no company name the title goes out as given, without escaping.
    if (company.empty()) return std::string(title);
    // The company name comes from the ini file, which is written as UTF-8.
    return escapeHtml(company) + "<br>" + std::string(title);
}

StatusCell statusCell(std::string_view storedCode) {
    // The same exact lookup the status board shows its rows with.
    const StatusShown shown = statusShown(storedCode);
    // With no status row, the lookup's own description is used as it stands, unescaped, and the
    // cell is never In.
    if (!shown.row) return {shown.description, false};
    return {escapeTableText(shown.description, StatusCodeTableCodePage(), Trim::None),
            shown.row->S_ID == data::StatusIn};
}

std::string expectedReturnText(std::string_view returnTime, const Date& returnDate) {
    static const std::array<const char*, 7> days = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string dayName, monthName;
    int day = 0;
    // An empty date leaves both names empty and day 0, so "09:30" becomes "09:30" followed by two
    // three-blank fields and " 0".
    if (!returnDate.isEmpty()) {
        // The names are indexed by dayOfWeek() - 1 and month() - 1, so 1 picks SUN and Jan, 7
        // picks SAT and 12 picks Dec.
        dayName = days[static_cast<size_t>(returnDate.dayOfWeek() - 1)];
        monthName = months[static_cast<size_t>(returnDate.month() - 1)];
        day = returnDate.day();
    }
    char dayText[8];
    // Right-aligns the day in two places: 5 gives " 5", 28 gives "28".
    std::snprintf(dayText, sizeof dayText, "%2d", day);
    return escapeHtml(trim(returnTime)) + " " + fixedWidth(dayName, 3) + " " + fixedWidth(monthName, 3) +
           " " + dayText;
}

void HtmlPage::line(std::string_view text) {
    text_ += text;
    text_ += CrLf;
}

void HtmlPage::write(std::string_view text) {
    text_ += text;
}

void HtmlPage::REPORTHEADER(const std::string& title, const std::string& subtitle) {
    // Read once, so the date and the time in the header come from the same moment.
    const DateTime now = clockNow();
    line("<!DOCTYPE HTML PUBLIC '-//W3C//DTD HTML 4.0 Transitional//EN'>");
    line("<html>");
    line("<head>");
    // Table text is written as UTF-8; without this line browsers guess the encoding.
    line("<meta http-equiv='Content-Type' content='text/html; charset=utf-8'>");
    // The title is inserted as HTML without escaping; reportTitle has escaped what needs it.
    line(" <title>" + title + "</title>");
    line(" <style>");
    line("BODY {COLOR: black; FONT-FAMILY: Arial, Helvetica, sans-serif; FONT-SIZE: 10pt; MARGIN: 2px}");
    line("TD {FONT-FAMILY: Arial, Helvetica, sans-serif; FONT-SIZE: 10pt;}");
    line(".TEXT {font-family:arial;font-size:10pt;} ");
    line(".ReportHeader1 {FONT-FAMILY: Arial, Helvetica, sans-serif; FONT-SIZE: 14pt; FONT-WEIGHT: bold;}");
    line(".ReportHeader2 {FONT-FAMILY: Arial, Helvetica, sans-serif; FONT-SIZE: 11pt; FONT-WEIGHT: bold;}");
    line(".ReportText {FONT-FAMILY: Arial, Helvetica, sans-serif; FONT-SIZE: 10pt;}");
    line(".ColumnHeader {FONT-FAMILY: verdana, arial, helvetica; BACKGROUND: #336699; COLOR: #ffffff; "
         "FONT-SIZE: 12px; FONT-WEIGHT: bold; LINE-HEIGHT: 18px}");
    line(".smalltext {FONT-FAMILY: Arial, Helvetica, sans-serif; FONT-SIZE: 8pt;}");
    line("</style>");
    line("</head>");
    line("<body>");
    line(" <table width='100%' cellspacing=0 cellpadding=0>");
    line(" <tr valign='bottom'>");
    // This blank 100-pixel cell balances the 100-pixel Report Date cell on the right, so the title
    // cell stays centred on the page.
    line("  <td width='100' CLASS='smalltext'>&nbsp;</td>");
    line("  <td ALIGN='center'><div CLASS='ReportHeader1'>" + title + "</div>");
    line("  \t<div CLASS='ReportHeader2'>" + subtitle + "</div>");
    line("  </td>");
    line("  <td width='100' ALIGN='right' CLASS='smalltext'>Report Date<br>" + DTOC(now.date) + " " +
         timeHHMMSS(now.hour, now.minute, now.second) + "</td>");
    line(" </tr>");
    line(" <tr><td>&nbsp;</td></tr>");
    line("</table>");
}

void HtmlPage::COLUMNHEADER(const std::vector<HtmlColumn>& columns) {
    // The centre block and the table are left open; pageEnd with OneTable or a block's end closes
    // them.
    line("<center>");
    line("<table cellspacing=0 cellpadding=1>");
    line("<tr valign='bottom' CLASS='columnheader'>");
    for (const HtmlColumn& c : columns)
        line("<td width='" + std::to_string(c.width) + "' align='" + c.align + "'>" + c.caption +
             "&nbsp;</td>");
    line("</tr>");
}

void HtmlPage::dataRow(const std::string& nameText, const std::vector<std::string>& cells) {
    // The row start and the name cell share one line, and the remaining cells and the row end
    // share the next.
    write("<tr valign='top' CLASS='reporttext'>");
    line("<td>" + nameText + "&nbsp;&nbsp;</td>");
    for (const std::string& cell : cells)
        write("<td>" + cell + "</td>");
    line("</tr>");
}

void HtmlPage::separatorRow(int columns) {
    // The colour comes straight from the options, without escaping; colspan must match the column
    // count so the line spans the whole table.
    line("<tr height='1' bgcolor='" + programOptions().ReportLineColor + "'><td colspan='" +
         std::to_string(columns) + "'></td></tr>");
}

void HtmlPage::pageEnd(Body body) {
    line(body == Body::OneTable ? "</table></center></html>" : "</html>");
}

bool publishReport(QWidget* owner, const std::string& fileName, const HtmlPage& page) {
    const std::string& folder = programOptions().ReportPath;
    if (folder.empty()) {
        // Start-up could not make the folder: name the one it tried.
        const std::string tried = userReportFolderPath();
        ERROR(owner,
              tried.empty()
                  ? QStringLiteral("The report could not be written: there is no report folder (the system "
                                   "names no folder for this user's data).")
                  : QStringLiteral("The report could not be written: there is no report folder %1.")
                        .arg(QString::fromStdString(tried)));
        return false;
    }
    // The folder and file name are joined as they are, so ReportPath must end in a separator;
    // cleanPath collapses any doubled separators.
    const QString path = QDir::cleanPath(QString::fromStdString(folder + fileName));
    QSaveFile file(path);
    const QByteArray bytes(page.text().data(), static_cast<qsizetype>(page.text().size()));
    // The steps stop at the first failure; only commit replaces the file, so a failed open or
    // short write leaves the previous report in place, and errorString names the failing step.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ERROR(owner,
              QStringLiteral("The report could not be written to %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Handed over by absolute path so the desktop receives a full file location.
    window::openPage(owner, QFileInfo(path).absoluteFilePath());
    return true;
}

} // namespace tp::reports
