#pragma once
// Input controls that dialogs build from their resources: edits with a length limit, password
// echo, upper case or a picture; multi-line edits with a text limit; list boxes and drop-down
// lists of (text, value) pairs; radio groups with values; date boxes that allow the empty date.
#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVariant>

#include <vector>

#include "platform/runtime/codepage.h"

class QAbstractButton;
class QRadioButton;

// Only declared here: moc cannot parse the standard headers that date.h pulls in.
namespace tp {
class Date;
}

namespace tp::window {

QDate toQDate(const tp::Date& d);   // the empty date gives a null QDate
tp::Date fromQDate(const QDate& d); // a null or invalid QDate gives the empty date

// Whether a table of code page `cp` holds the character (a code point): text fields that the
// program stores refuse any other as it is typed, so that what is shown is what is stored.
bool storableInTable(char32_t c, tp::CodePage cp);

// Keeps Alt (and Meta) chords out of the program's text fields, for the whole program: a chord
// that no mnemonic or shortcut took reaches the field with its letter as text, and Qt's fields
// would type it ("Acme Ltd" and Alt+A, Apply having no mnemonic, gave "Acme Ltda"). The chords
// that type characters on purpose come with Ctrl (AltGr on Windows) or as another modifier
// (AltGr on X11) and pass. Dialogs and frame windows call it as they are built; once is enough.
void keepAltChordsOutOfFields();

// Keeps an edit's text as the field stores it: a line break becomes a blank; characters the
// table's code page cannot hold are refused (with a beep) when `tableText` is set; "@!" or
// `upperCase` turns letters to upper case, the cursor staying after what was typed; a template
// of 9 (digit), A (letter), N (letter or digit), X (any), ! (any, upper case) limits each
// position.
class PictureValidator : public QValidator {
    Q_OBJECT
public:
    PictureValidator(const QString& picture, bool upperCase, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    int templateLength() const { return static_cast<int>(template_.size()); }
    void setTableText(bool on, tp::CodePage cp) {
        tableText_ = on;
        codePage_ = cp;
    }

private:
    QString template_;
    bool upper_ = false;
    bool tableText_ = false;
    tp::CodePage codePage_ = tp::CodePage::CP437;
};

// A push button whose caption, when it does not fit on one line, wraps onto as many lines as
// the button holds (a caption such as "Add Employee to MyFolder" on a button sized for two
// lines), instead of losing its ends.
class PushButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    // True when the caption is drawn wrapped.
    bool wrapsCaption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect captionRect() const;
};

class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget* parent = nullptr);
    void setUpperCase(bool on);
    bool upperCase() const { return upper_; }
    void setPicture(const QString& picture);
    const QString& picture() const { return picture_; }
    void setLimit(int characters); // 0: no limit
    // Takes only characters that code page `cp` holds, that of the table the text goes to
    // (the edits of dialogs do).
    void setTableText(bool on, tp::CodePage cp = tp::CodePage::CP437);
    bool tableText() const { return tableText_; }
    tp::CodePage codePage() const { return codePage_; }

private:
    void updateValidator();
    bool upper_ = false;
    bool tableText_ = false;
    tp::CodePage codePage_ = tp::CodePage::CP437;
    QString picture_;
};

// A multi-line edit. Typed or pasted text that would not fit the limit is dropped (what is
// already there stays, and the cursor with it); in a box that keeps line breaks a line break
// counts as the two characters it is stored as.
class MultiLineEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineEdit(QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    // Takes line breaks as LF or CR LF.
    void setText(const QString& text);
    // The text with its line breaks as CR LF, as the tables store them.
    QString storedText() const;
    // Most characters the box holds, counted as stored; longer text set is cut. 0: no limit.
    void setLimit(int characters);
    int limit() const { return limit_; }
    // Enter starts a new line and line breaks are kept; off, the box holds one line: Enter
    // goes to the dialog and a line break pasted or set becomes a blank.
    void setWantReturn(bool on);
    bool wantReturn() const { return wantReturn_; }
    // Takes only characters that code page `cp` holds, that of the table the text goes to
    // (the edits of dialogs do).
    void setTableText(bool on, tp::CodePage cp = tp::CodePage::CP437) {
        tableText_ = on;
        codePage_ = cp;
    }
    bool tableText() const { return tableText_; }
    tp::CodePage codePage() const { return codePage_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    QString acceptable(const QString& input, bool* refused) const;
    int room() const;
    void enforceLimit();
    int limit_ = 0;
    bool wantReturn_ = true;
    bool tableText_ = false;
    tp::CodePage codePage_ = tp::CodePage::CP437;
    bool enforcing_ = false;
};

class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);
    // Adds an entry; in a sorted box it goes to its place by text. Returns its row.
    int addItem(const QString& text, const QVariant& value = {});
    void setSortedByText(bool on);
    QVariant value() const; // of the current entry; invalid when none
    QString currentText() const;
    bool selectValue(const QVariant& value);
    bool selectText(const QString& text);
    QVariant valueAt(int row) const;

signals:
    // The user changed the selection (not emitted for changes made by the calls above).
    void userSelected();

private:
    bool sorted_ = false;
    bool quiet_ = false;
};

class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
    int addEntry(const QString& text, const QVariant& value = {});
    void setSortedByText(bool on) { sorted_ = on; }
    QVariant value() const;                  // of the selected entry; invalid when none
    bool selectValue(const QVariant& value); // false (and nothing selected) when no entry has it
    bool selectText(const QString& text);
    void clearSelection() { setCurrentIndex(-1); }

private:
    bool sorted_ = false;
};

// A group box whose radio buttons form one group; each button carries a value.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr);
    void addButton(QRadioButton* button, const QString& value);
    QString value() const;               // of the checked button; empty when none
    bool setValue(const QString& value); // false when no button has it
    QButtonGroup* group() const { return group_; }
    std::vector<QRadioButton*> buttons() const;

private:
    QButtonGroup* group_;
};

// A date box: the date in the run time's short date format with a four-digit year, and a
// drop-down calendar (the arrow at its right edge, Alt+Down or F4). It takes a date typed the
// ways people type one, in the run time's date order: over a selection ("12/16/2026",
// "16.12.26", "12162026"; come to by Tab, or as its window opens, the box selects its whole
// text), or part by part (a click selects the part under it, the digits typed replace it, and
// a full part, or a separator, moves on to the next). What no date reads as is never replaced
// by another date: the box keeps the text and, once the focus has left it, shows it as not a
// date; holdsDate() is false, and the form that reads the box refuses it. The empty date is
// the empty box, where allowed (Delete empties it).
class DatePicker : public QLineEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);
    ~DatePicker() override;
    void setAllowEmpty(bool on);
    bool allowEmpty() const { return allowEmpty_; }
    // The date the text reads as; the empty date for an empty box and for a text that is not
    // a date (holdsDate() tells the two apart).
    tp::Date value() const;
    void setValue(const tp::Date& d); // the empty date empties the picker when allowed
    bool isEmpty() const;
    void clearDate();
    // Whether the text is a date, or nothing where the empty date is allowed.
    bool holdsDate() const;
    // Whether the box shows its text as not a date.
    bool showsNotADate() const { return marked_; }
    // Opens the drop-down calendar on the box's date (today's when it holds none).
    void showCalendar();
    QWidget* calendarPopup() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    struct Typing {
        int part = -1;  // the part (0 to 2, in the order of the text) that digits go into
        QString digits; // typed into it so far
        QString text;   // the box's text as the typing left it
    };
    bool typeCharacter(QChar c);
    // Text put in by a paste, a drop or an input method, read as a typed date is.
    void insertText(const QString& given);
    void typeIntoPart();
    void moveToPart(int part, bool automatic);
    void step(int by);
    void markNotADate(bool on);
    void textWasChanged();

    bool allowEmpty_ = true;
    bool marked_ = false;
    bool hadFocus_ = false;
    Typing typing_;
    // A part selected by a full part before it: a separator typed next is the one the user
    // would have typed there, and only ends that move.
    int movedOnTo_ = -1;
    QString movedOnText_;
    QPalette ownPalette_;
    QString ownToolTip_;
    class DropDownArrow;
    DropDownArrow* arrow_;
    class CalendarPopup;
    CalendarPopup* popup_ = nullptr;
};

// What a date box says of a text that is not a date, and what a form says when it refuses one:
// the text, and an example of a date in the run time's format.
QString notADateText(const QString& typed);

} // namespace tp::window
