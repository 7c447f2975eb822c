#pragma once
// The company set-up "Company Set-up": the company name and the four feature switches of the
// ini file's section "SETUP". Each box shows its key as start-up reads it, so that "Apply"
// with nothing changed changes no behaviour; "Apply" writes all five keys, checks every
// write, and sets the program-wide options at once.
#include <QString>

#include "frame/inifile.h"
#include "platform/window/dialog.h"

namespace tp::admin {

class COMPANYSETUP : public window::DataDialog {
    Q_OBJECT
public:
    // Refuses (says so and ends at once) for a user below security level "1".
    explicit COMPANYSETUP(QWidget* owner);

    static QString appliedText();
    // The error when the ini file could not be written.
    static QString writeFailedText(const QString& file);
    // The error for a company name longer than the ini file gives back.
    static QString nameTooLongText();
    // The most bytes (UTF-8) of a company name that the ini file gives back whole.
    static constexpr size_t CompanyNameLimit = INIFILE::ValueBuffer - 1;

    void POSTINIT();
    bool refused() const { return refused_; }

    QString SLECOMPANYNAME() const;
    void SLECOMPANYNAME(const QString& text);
    bool CBFUTURECALENDAR() const;
    void CBFUTURECALENDAR(bool on);
    bool CBRESOURCES() const;
    void CBRESOURCES(bool on);
    bool CBHISTORY() const;
    void CBHISTORY(bool on);
    bool CBAUTOCLOSE() const;
    void CBAUTOCLOSE(bool on);

public slots:
    void BUTTON_APPLY();
    void BUTTON_CANCEL();

private:
    bool box(const char* name) const;
    void box(const char* name, bool on);
    bool refused_ = false;
};

} // namespace tp::admin
