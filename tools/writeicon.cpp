// writeicon FILE: writes the program's icon as a PNG file, for the desktop entry that the
// install puts in place (the icon is drawn by the program, so it exists as a file only so).
#include <QImage>
#include <QString>

#include <iostream>

#include "resources/icons/drawings.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: writeicon <file.png>\n";
        return 2;
    }
    const QImage icon = tp::icons::drawAAAICON();
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::cerr << "writeicon: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
