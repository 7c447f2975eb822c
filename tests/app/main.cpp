/*
 * Shows one empty, titled main window and runs Qt's event loop.
 */
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle("TALLYPORT v9.1");
    w.show();
    return app.exec();
}
