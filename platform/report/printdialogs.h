#pragma once
// The print dialog, through one swappable service: tests answer it as scripted and
// send the output to a PDF file, since no test can wait for a person.
#include <QString>

#include <deque>
#include <initializer_list>

class QPrinter;
class QWidget;

namespace tp::report {

class PrintDialogService {
public:
    virtual ~PrintDialogService() = default;
    // Lets the user set up `printer` (printer, pages, copies, a file to print to);
    // false when the dialog was cancelled.
    virtual bool ask(QWidget* owner, QPrinter& printer) = 0;
};

// The current service: the platform's print dialog unless a test set another.
PrintDialogService& printDialogs();
// Not owned; nullptr restores the real dialog.
void setPrintDialogs(PrintDialogService* service);

// For tests: answers each dialog as scripted (then the default answer); an accepted
// dialog sends the job to a PDF file. Installed while the object lives.
class ScriptedPrintDialogs : public PrintDialogService {
public:
    explicit ScriptedPrintDialogs(QString pdfFile);
    ~ScriptedPrintDialogs() override;
    ScriptedPrintDialogs(const ScriptedPrintDialogs&) = delete;
    ScriptedPrintDialogs& operator=(const ScriptedPrintDialogs&) = delete;

    void script(std::initializer_list<bool> answers) { answers_.insert(answers_.end(), answers); }
    void setDefaultAnswer(bool print) { defaultAnswer_ = print; }
    int count() const { return count_; }
    const QString& pdfFile() const { return pdfFile_; }

    bool ask(QWidget* owner, QPrinter& printer) override;

private:
    PrintDialogService* previous_;
    QString pdfFile_;
    std::deque<bool> answers_;
    bool defaultAnswer_ = true;
    int count_ = 0;
};

} // namespace tp::report
