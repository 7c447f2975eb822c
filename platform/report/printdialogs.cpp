/*
 * Sends every print dialog through one pointer: printDialogs() returns the installed service, or
 * else a function-static real dialog. Each ScriptedPrintDialogs installs itself when it is built
 * and puts back the service it replaced when it is destroyed, so nested scripted services must be
 * destroyed in reverse order.
 */
#include "platform/report/printdialogs.h"

#include <QPrintDialog>
#include <QPrinter>

namespace tp::report {

namespace {

class RealPrintDialogs : public PrintDialogService {
public:
    bool ask(QWidget* owner, QPrinter& printer) override {
        QPrintDialog dialog(&printer, owner);
        return dialog.exec() == QDialog::Accepted;
    }
};

PrintDialogService* current = nullptr;

} // namespace

PrintDialogService& printDialogs() {
    static RealPrintDialogs real;
    return current ? *current : real;
}

void setPrintDialogs(PrintDialogService* service) {
    current = service;
}

ScriptedPrintDialogs::ScriptedPrintDialogs(QString pdfFile) : previous_(current), pdfFile_(std::move(pdfFile)) {
    current = this;
}

ScriptedPrintDialogs::~ScriptedPrintDialogs() {
    current = previous_;
}

bool ScriptedPrintDialogs::ask(QWidget*, QPrinter& printer) {
    ++count_;
    bool yes = defaultAnswer_;
    // Scripted answers are used in order, each once; after they run out, every call gets the
    // default answer.
    if (!answers_.empty()) {
        yes = answers_.front();
        answers_.pop_front();
    }
    if (yes) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile_);
    }
    return yes;
}

} // namespace tp::report
