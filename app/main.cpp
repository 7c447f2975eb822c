// The program: the platform's application object, the user's formats, then START.
#include <QStringList>

#include <string>
#include <vector>

#include "frame/shell/application.h"
#include "platform/window/errors.h"
#include "resources/icons/icons.h"

int main(int argc, char** argv) {
    tp::window::Application app(argc, argv);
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
