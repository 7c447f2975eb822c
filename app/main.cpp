// The program: the platform's application object, the user's formats, then START.
#include <QStringList>
#include <QtGlobal>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "frame/startup.h"
#include "frame/startupcheck.h"
#include "platform/window/errors.h"
#include "resources/icons/icons.h"
#include "shell/application.h"
#include "shell/programfiles.h"

namespace {

bool isPlatformOption(const char* argument) {
    return std::strcmp(argument, "-platform") == 0 || std::strcmp(argument, "--platform") == 0;
}

// Index mode's message handler: Qt's notes (such as the one about XDG_RUNTIME_DIR) are dropped;
// a fatal error is still told before the program aborts.
void keepOnlyFatalMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) std::cerr << "tallyport: " << message.toStdString() << std::endl;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> given(argv + 1, argv + argc);
    if (tp::helpRequested(given)) {
        std::cout << tp::commandLineHelp() << "\n" << tp::programFilesText();
        return 0;
    }
    const tp::CommandLine commandLine = tp::parseCommandLine(given);
    // Asked before anything starts: not a password to log in with.
    if (tp::versionRequested(given)) {
        std::cout << tp::versionText(commandLine);
        return 0;
    }
    // Refused before a display is looked for: the usage shows what was meant.
    if (const std::string refusal = tp::commandLineRefusal(commandLine); !refusal.empty()) {
        std::cerr << "tallyport: " << refusal << "\n\n" << tp::commandLineHelp();
        return 2;
    }

    // Index mode runs from a scheduled job, where there is no display: it shows no window, so
    // it always runs on the offscreen platform, whatever the environment or a "-platform"
    // argument says; and it prints only its own lines (one per problem), none of Qt's notes
    // about its environment.
    std::vector<char*> qtArguments(argv, argv + argc);
    if (commandLine.indexMode) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(keepOnlyFatalMessages);
        std::vector<char*> kept{argv[0]};
        for (int i = 1; i < argc; ++i) {
            if (isPlatformOption(argv[i])) {
                ++i; // and its value
                continue;
            }
            kept.push_back(argv[i]);
        }
        qtArguments = kept;
    } else {
        // Without a desktop session that the chosen platform can start on, Qt would abort with
        // a core dump: say what is needed instead.
        std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
        tp::PlatformNamedBy namedBy = tp::PlatformNamedBy::Environment;
        for (int i = 1; i + 1 < argc; ++i)
            if (isPlatformOption(argv[i])) {
                platform = argv[i + 1];
                namedBy = tp::PlatformNamedBy::Argument;
            }
        const std::string problem =
            tp::desktopProblem(platform, namedBy, qEnvironmentVariable("DISPLAY").toStdString(),
                               qEnvironmentVariable("WAYLAND_DISPLAY").toStdString());
        if (!problem.empty()) {
            std::cerr << "tallyport: " << problem << "\n";
            return 1;
        }
    }
    int qtArgc = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);

    tp::window::Application app(qtArgc, qtArguments.data());
    tp::quitOnTerminationSignals();
    tp::registerImageResources();
    tp::takeLocaleFormats();

    // Qt has taken its own options out of the arguments.
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        arguments.push_back(all[i].toStdString());

    tp::TallyportApp tallyport(std::move(arguments));
    return tallyport.START();
}
