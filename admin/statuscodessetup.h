#pragma once
// The status-code set-up "Status Code Setup": the Out reasons employees choose from, each with
// a description, a default rule for the expected return (a time of day, or minutes from now),
// days to add for the return date and an icon. The built-in "In" and "Out" head the list and
// are never stored. Closing the window rebuilds the program's status-code list.
//
// The stored codes are read in steps from the event loop (listreader.h); Add, Edit, Delete and
// Save wait until the list is whole.
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "data/rowedit.h"
#include "data/writefailure.h"
#include "platform/window/dialog.h"
#include "platform/window/menu.h"

class QScrollBar;

namespace tp {
namespace data {
class STATCODE;
}
class ListReader;
class REBAR;
} // namespace tp

namespace tp::admin {

// The layout half: the controls of dialog resource "_StatusCodes", and the icon arrows.
class STATUSCODES_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit STATUSCODES_(QWidget* owner);
    QScrollBar* VERTSCROLLICON() const { return arrows_; }

private:
    QScrollBar* arrows_;
};

class STATUSCODESSETUP : public STATUSCODES_, public window::MenuCommandHandler {
    Q_OBJECT
public:
    // Refuses (says so and ends at once) for a user below security level "1".
    explicit STATUSCODESSETUP(QWidget* owner);
    ~STATUSCODESSETUP() override;

    static QString descriptionMissingText();
    // A "Specific Time" rule with an hour but no minutes, or minutes but no hour.
    static QString minutesMissingText();
    static QString hourMissingText();
    static QString appendFailedText();
    static QString notFoundText();
    // Add with no status code table: that it is missing, and the driver's reason when it gave one.
    static QString tableMissingText(const std::string& why);
    static QString inWarningText();
    static QString outWarningText();
    static QString deletedElsewhereText();
    // A save that found the code changed elsewhere in a part it changes too.
    static QString changedElsewhereText();
    static QString noFreeIdText();
    // A save of the built-in "In" or "Out", which are never stored: nothing was written.
    static QString builtInNotStoredText();

    bool ISADDING = false;
    int ICONINDEX = 0;

    // "In", "Out" and then the stored codes, read in steps; `then` runs once the list is whole
    // (not when the window closes first).
    void BUILDLISTBOX(std::function<void()> then = {});
    // The list is still being read.
    bool filling() const;
    // Whether a step that needs the whole list may go on; a list a failure left not whole is read
    // again first (tp::wholeForStep).
    bool wholeForStep();
    void SCATTER();
    void EDITS_ENABLE();
    void EDITS_DISABLE();
    bool editing() const { return editing_; }
    REBAR* rebar() const { return rebar_; }
    bool refused() const { return refused_; }

    bool menuCommand(const window::MenuCommand& command) override;

public slots:
    void BUTTON_ADD();
    void BUTTON_EDIT();
    void BUTTON_DELETE();
    void BUTTON_SAVE();
    void BUTTON_CANCEL();

protected:
    void buttonClick(QAbstractButton* button) override;
    void listBoxSelect(QWidget* list) override;
    void closing() override;

private:
    void CREATEREBAR();
    // Add, Edit and Delete as the editing state and the list allow.
    void updateActions();
    void fillLists();
    // The controls as the status-code table would store them.
    data::FormValues formValues();
    // NotSaved: the table refused the write; Busy: another held the row. The cause is in
    // notSaved_.
    enum class [[nodiscard]] Gathered{Written, Busy, Gone, ChangedElsewhere, NotSaved};
    data::WriteFailure notSaved_;
    // Writes the controls into row `recno` under its lock, when it still is the code `rowId_`:
    // a new code whole, an edited one only in what was changed here.
    Gathered GATHER(long recno);
    // False, after saying which part is missing, when a "Specific Time" rule has only one of
    // its hour and minutes.
    bool returnRuleComplete();
    void iconArrow(int action);
    void showIcon();
    void showRule(bool specific);
    void releaseRule();
    // Marks the row of an unsaved Add deleted.
    void dropAddedRow();
    // The row of a stored code with exactly this two-character id; 0 when there is none.
    long findCode(const QString& id);

    std::unique_ptr<data::STATCODE> ODBSTATCODE;
    std::unique_ptr<ListReader> list_;
    REBAR* rebar_ = nullptr;
    bool refused_ = false;
    bool editing_ = false;
    long addedRecno_ = 0;
    long editRecno_ = 0;
    // The id of the row that Save writes (the added or the edited code).
    std::string rowId_;
    // The code on view as read. The parts of the return rule stand or fall together: a time of
    // day changed here and the rule switched to minutes elsewhere make no rule at all.
    data::EditedRow edited_{{{"S_TYPE", "S_HOUR", "S_MIN", "S_AMPM", "S_TIME"}}};
};

} // namespace tp::admin
