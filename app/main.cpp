// The program: the platform's application object, the user's formats, then START.
#include <QStringList>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "frame/shell/application.h"
#include "frame/startup.h"
#include "platform/window/errors.h"
#include "resources/icons/icons.h"

int main(int argc, char** argv) {
    const std::vector<std::string> given(argv + 1, argv + argc);
    if (tp::helpRequested(given)) {
        std::cout << tp::commandLineHelp();
        return 0;
    }

    // Index mode runs from a scheduled job, where there is no display: it shows no window, so
    // it always runs on the offscreen platform, whatever the environment or a "-platform"
    // argument says.
    std::vector<char*> qtArguments(argv, argv + argc);
    if (tp::parseCommandLine(given).indexMode) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        std::vector<char*> kept{argv[0]};
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
                ++i; // and its value
                continue;
            }
            kept.push_back(argv[i]);
        }
        qtArguments = kept;
    } else if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
               qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Without a desktop session Qt would abort with a core dump; say what is needed instead.
        std::cerr << "tallyport: no desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set): the board "
                     "needs an X11 or Wayland display. Index mode needs none: tallyport -D <folder> INDEX\n";
        return 1;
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
