#pragma once
// The company set-up "Company Set-up": the company name and the four feature switches of the
// ini file's section "SETUP", which every workstation shares. Each box shows its key as start-up
// reads it, so that "Apply" with nothing changed changes no behaviour. "Apply" writes only the
// keys changed in this window (and fills in a key the file still lacks), so that it never puts
// back what another workstation stored meanwhile; when another workstation changed one of those
// very keys since the window read them, it writes nothing, shows the set-up as stored now and
// says so. The program-wide options take the values that then stand in the file.
#include <QString>

#include <string>
#include <vector>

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
    // An "Apply" refused because another workstation changed a key that this window changes too.
    static QString changedElsewhereText();
    // The most characters of a company name that the ini file gives back whole.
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
    // The values of the five keys as "Apply" would write them from the form now, in the order
    // "Apply" writes the keys.
    std::vector<std::string> formValues() const;
    bool refused_ = false;
    // Each key as POSTINIT read it from the file, and as the form then stood (in that order too).
    std::vector<std::string> read_;
    std::vector<std::string> shown_;
};

} // namespace tp::admin
