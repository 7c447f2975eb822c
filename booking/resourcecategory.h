#pragma once
// The category dialog "Resource Category": adds one resource category, renames one, or deletes
// one that no resource belongs to any more. Every action opens the category table for itself.
#include <QString>

#include <string>

#include "data/rowedit.h"
#include "platform/runtime/codepage.h"
#include "platform/window/dialog.h"

namespace tp::booking {

class RESOURCECATEGORY_ : public window::DataDialog {
    Q_OBJECT
public:
    explicit RESOURCECATEGORY_(QWidget* owner);
};

class RESOURCECATEGORY : public RESOURCECATEGORY_ {
    Q_OBJECT
public:
    // Refuses (says so and ends at once) for a user below security level "1".
    explicit RESOURCECATEGORY(QWidget* owner);

    static QString addFailedText();
    static QString lockFailedText();
    static QString hasResourcesText();
    static QString deletedElsewhereText();
    // A rename that found the category renamed elsewhere since the dialog read it.
    static QString renamedElsewhereText();
    static QString noFreeIdText();
    // What a refused save names as not saved (the cause follows it).
    static QString notSavedWhat();

    // Add mode: the edit starts empty, Save reads "Add", Delete is hidden.
    RESOURCECATEGORY& ADDCATEGORY();
    // Edit mode for a category id as stored; the edit shows its name.
    RESOURCECATEGORY& EDITCATEGORY(const std::string& id);

    bool ISADDING() const { return ISADDING_; }
    const std::string& THISID() const { return THISID_; }
    bool refused() const { return refused_; }

    QString MRESOURCECATEGORY() const;
    void MRESOURCECATEGORY(const QString& text);

public slots:
    void BUTTON_SAVE();
    void BUTTON_CANCEL();
    void BUTTON_DELETE();

private:
    data::FormValues formValues(CodePage cp) const;
    // Edit mode: shows the stored name of THISID and keeps it as read.
    void readStored();

    bool ISADDING_ = false;
    std::string THISID_;
    bool refused_ = false;
    data::EditedRow edited_;
};

} // namespace tp::booking
