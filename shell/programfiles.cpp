/*
 * Builds the text about the files that ship beside the program. It gathers every report layout
 * name plus the message layout and asks the report service for each one's path. It then asks the
 * help service for the help page. The names neither service finds go into one list, which becomes
 * a second line after the folder line.
 */
#include "shell/programfiles.h"

#include <QFileInfo>
#include <QStringList>

#include "frame/helpdialogs.h"
#include "messages/windows.h"
#include "platform/report/rpreport.h"
#include "platform/system/environment.h"
#include "platform/window/services.h"
#include "reports/windows.h"

namespace tp {

std::string programFilesText() {
    QStringList missing;
    QStringList layouts;
    for (const char* name : reports::LayoutFiles)
        layouts << QString::fromLatin1(name);
    layouts << QString::fromLatin1(messages::MessageLayout);
    for (const QString& name : layouts)
        if (report::layoutPath(name).isEmpty()) missing << name;
    // Looked up as the help service does; named by the page it shows.
    const QString helpFile = QString::fromLatin1(HelpFileName);
    if (window::helpPagePath(QString::fromStdString(sys::programFolder()), helpFile).isEmpty())
        missing << QFileInfo(helpFile).completeBaseName() + QStringLiteral(".html");

    std::string text = "Report layouts and help page: " + report::layoutFolder().toStdString() + "\n";
    if (!missing.isEmpty())
        text += "  missing there: " + missing.join(QStringLiteral(", ")).toStdString() + "\n";
    return text;
}

} // namespace tp
