// The date box: typing, the drop-down calendar and how a text that is not a date shows.
#include "platform/runtime/clock.h"
#include "platform/runtime/date.h"
#include "platform/runtime/datetext.h"
#include "platform/window/controls.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <array>
#include <optional>

namespace tp::window {

namespace {

QString toQ(const std::string& s) {
    return QString::fromStdString(s);
}

bool isDigitChar(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSeparatorChar(QChar c) {
    return c.unicode() < 128 && tp::isDateSeparator(static_cast<char>(c.unicode()));
}

tp::Date readDate(const QString& text) {
    return tp::typedDate(text.toStdString());
}

struct Run {
    int start = 0;
    int length = 0;
    int end() const { return start + length; }
};
using Runs = std::array<Run, 3>;

// The three runs of digits of a text written in parts ("12/16/2026", "1/04/2026"): each parted
// from the next by one separator, nothing before or after them; none for another text.
std::optional<Runs> partRuns(const QString& text) {
    Runs runs;
    size_t n = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        while (i < text.size() && isDigitChar(text.at(i)))
            ++i;
        if (i == start || n == runs.size()) return std::nullopt;
        runs[n++] = {static_cast<int>(start), static_cast<int>(i - start)};
        if (i == text.size()) break;
        if (!isSeparatorChar(text.at(i)) || ++i == text.size()) return std::nullopt;
    }
    if (n != runs.size()) return std::nullopt;
    return runs;
}

// Whether typing on can still make a date of the text: digits with single separators between
// them, at most three runs of at most four digits, or up to eight digits together.
bool couldBecomeDate(const QString& text) {
    int runs = 0;
    int length = 0;
    bool parted = false;
    for (const QChar c : text) {
        if (isDigitChar(c)) {
            if (length++ == 0) ++runs;
            if (runs > 3 || length > (parted ? 4 : 8)) return false;
        } else if (isSeparatorChar(c)) {
            if (length == 0 || length > 4 || runs == 3) return false;
            parted = true;
            length = 0;
        } else {
            return false;
        }
    }
    return true;
}

// Refuses, as they are typed or pasted, the characters that no date could be made of.
class DateValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (input.isEmpty()) return Intermediate;
        if (!couldBecomeDate(input)) return Invalid;
        return readDate(input).isEmpty() ? Intermediate : Acceptable;
    }
};

// Whether the digits typed into a part leave no room for another: as many as the part holds,
// or a number that one more digit would take past the part's largest (a month from 2, a day
// from 4).
bool partFull(tp::DatePart part, const QString& digits) {
    if (part == tp::DatePart::Year) return digits.size() >= 4;
    if (digits.size() >= 2) return true;
    return digits.toInt() * 10 > (part == tp::DatePart::Month ? 12 : 31);
}

// The part of a text written in parts at a position (the one before a separator when the
// position is at its end); -1 when the text is not written in parts.
int partAt(const std::optional<Runs>& runs, int position) {
    if (!runs) return -1;
    for (size_t i = 0; i < runs->size(); ++i)
        if (position >= (*runs)[i].start && position <= (*runs)[i].end()) return static_cast<int>(i);
    return -1;
}

tp::Date stepped(const tp::Date& d, tp::DatePart part, int by) {
    int year = d.year();
    int month = d.month();
    switch (part) {
    case tp::DatePart::Day:
        return d + by;
    case tp::DatePart::Month: {
        const int months = year * 12 + month - 1 + by;
        year = months / 12;
        month = months % 12 + 1;
        break;
    }
    case tp::DatePart::Year:
        year += by;
        break;
    }
    // The 31st a month on is that month's last day.
    return tp::Date::fromYmd(year, month, std::min(d.day(), tp::daysInMonth(year, month)));
}

} // namespace

// The drop-down calendar: a click (or Enter) on a day puts it in the box and closes it; Escape
// closes it and leaves the box as it was.
class DatePicker::CalendarPopup : public QFrame {
public:
    explicit CalendarPopup(DatePicker* picker) : QFrame(picker, Qt::Popup), picker_(picker) {
        setFrameShape(QFrame::StyledPanel);
        calendar_ = new QCalendarWidget(this);
        calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(calendar_);
        connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) { choose(d); });
        connect(calendar_, &QCalendarWidget::activated, this, [this](QDate d) { choose(d); });
    }

    void open(const tp::Date& on) {
        calendar_->setSelectedDate(toQDate(on.isEmpty() ? tp::today() : on));
        adjustSize();
        // Below the box, or above it where the screen ends first; never off the screen's side.
        QPoint at = picker_->mapToGlobal(QPoint(0, picker_->height()));
        if (const QScreen* screen = picker_->screen()) {
            const QRect area = screen->availableGeometry();
            if (at.y() + height() > area.bottom() + 1)
                at.setY(picker_->mapToGlobal(QPoint(0, 0)).y() - height());
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        }
        move(at);
        show();
        calendar_->setFocus(Qt::PopupFocusReason);
    }

private:
    void choose(QDate d) {
        hide();
        picker_->setValue(fromQDate(d));
        picker_->setFocus(Qt::PopupFocusReason);
    }

    DatePicker* picker_;
    QCalendarWidget* calendar_;
};

// The drop-down arrow inside the box's right edge: a click opens the calendar. Narrower than
// a button, so that a four-digit year fits in the boxes the dialogs have room for.
class DatePicker::DropDownArrow : public QWidget {
public:
    explicit DropDownArrow(DatePicker* box) : QWidget(box), box_(box) {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        const int side = std::min(width(), height());
        option.rect = QRect((width() - side) / 2, (height() - side) / 2, side, side);
        style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && box_->isEnabled() && !box_->isReadOnly())
            box_->showCalendar();
    }

private:
    DatePicker* box_;
};

DatePicker::DatePicker(QWidget* parent) : QLineEdit(parent), arrow_(new DropDownArrow(this)) {
    setValidator(new DateValidator(this));
    connect(this, &QLineEdit::textChanged, this, [this] { textWasChanged(); });
    setValue(tp::today());
}

DatePicker::~DatePicker() = default;

void DatePicker::setAllowEmpty(bool on) {
    allowEmpty_ = on;
    markNotADate(!holdsDate() && !hasFocus());
}

tp::Date DatePicker::value() const {
    return readDate(text());
}

void DatePicker::setValue(const tp::Date& d) {
    if (d.isEmpty() && !allowEmpty_) return;
    typing_ = {};
    movedOnTo_ = -1;
    setText(d.isEmpty() ? QString() : toQ(tp::dateText4(d)));
    markNotADate(false);
}

void DatePicker::clearDate() {
    setValue(tp::Date());
}

bool DatePicker::isEmpty() const {
    return allowEmpty_ && text().trimmed().isEmpty();
}

bool DatePicker::holdsDate() const {
    return text().trimmed().isEmpty() ? allowEmpty_ : !value().isEmpty();
}

void DatePicker::showCalendar() {
    if (!popup_) popup_ = new CalendarPopup(this);
    popup_->open(value());
}

QWidget* DatePicker::calendarPopup() const {
    return popup_;
}

void DatePicker::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event == QKeySequence::Paste) {
        insertText(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (key == Qt::Key_Delete && mods == Qt::NoModifier && allowEmpty_) {
        clearDate();
        event->accept();
        return;
    }
    if ((key == Qt::Key_F4 && mods == Qt::NoModifier) ||
        ((key == Qt::Key_Down || key == Qt::Key_Up) && mods == Qt::AltModifier)) {
        showCalendar();
        event->accept();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier) {
        step(key == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool character = typed.size() == 1 && typed.at(0).isPrint() &&
                           !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (character && typeCharacter(typed.at(0))) {
        event->accept();
        return;
    }
    typing_ = {};
    movedOnTo_ = -1;
    const QString before = text();
    const int cursor = cursorPosition();
    const QString selected = selectedText();
    QLineEdit::keyPressEvent(event);
    // A character that no date could hold is refused with a beep, as the table fields refuse
    // theirs.
    if (character && text() == before && cursorPosition() == cursor && selectedText() == selected)
        QApplication::beep();
}

bool DatePicker::typeCharacter(QChar c) {
    const QString now = text();
    const std::optional<Runs> runs = partRuns(now);
    const int selectedPart = [&] {
        const int part = hasSelectedText() ? partAt(runs, selectionStart()) : -1;
        return part >= 0 && selectionLength() == (*runs)[part].length ? part : -1;
    }();
    const bool typingOn = typing_.part >= 0 && now == typing_.text && !hasSelectedText() && runs &&
                          cursorPosition() == (*runs)[typing_.part].end();
    if (!typingOn) typing_ = {};
    const bool justMoved = movedOnTo_ >= 0 && now == movedOnText_ && selectedPart == movedOnTo_;
    movedOnTo_ = -1;

    if (isDigitChar(c)) {
        if (!typingOn) {
            if (selectedPart < 0) return false; // typed as in any text box
            typing_.part = selectedPart;
        }
        typing_.digits += c;
        typeIntoPart();
        return true;
    }
    if (!isSeparatorChar(c)) return false;
    if (justMoved) return true; // the separator after a part that was full already
    if (typingOn) {
        moveToPart(typing_.part + 1, false);
        return true;
    }
    // On a selected part, or at the end of one, a separator moves on to the next part.
    int from = selectedPart;
    if (from < 0 && !hasSelectedText() && runs)
        for (int i = 0; i < 2; ++i)
            if (cursorPosition() == (*runs)[i].end()) from = i;
    if (from < 0) return false;
    moveToPart(from + 1, false);
    return true;
}

void DatePicker::insertText(const QString& given) {
    typing_ = {};
    movedOnTo_ = -1;
    // Copied from a spreadsheet cell or a line of text, a date comes with a line end, a tab or
    // blanks around it.
    const QString inserted = given.trimmed();
    const bool overSelection = hasSelectedText();
    const int start = overSelection ? selectionStart() : cursorPosition();
    QString combined = text();
    combined.replace(start, overSelection ? selectionLength() : 0, inserted);
    const tp::Date insertedDate = inserted.isEmpty() ? tp::Date() : readDate(inserted);
    if (couldBecomeDate(combined) || combined.isEmpty()) {
        setText(combined);
        setCursorPosition(start + static_cast<int>(inserted.size()));
    } else if (!insertedDate.isEmpty()) {
        // A whole date given over a part (a click selects the part under it) or beside the text
        // is the date meant, not a piece of a longer text.
        setText(toQ(tp::dateText4(insertedDate)));
    } else {
        // Kept as given, never dropped in favour of the date that was there: over a selection
        // the text given replaces the box's, as it would a date.
        setText(overSelection ? inserted : combined);
    }
    // Unlike typing, a paste is done at once: what is not a date says so now.
    markNotADate(!holdsDate());
}

void DatePicker::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu's Paste would go to the line edit's own, which refuses what no date could hold.
    // Known by its name where the library gives one, else by its caption (translated as the
    // library translates it), shortcut aside.
    for (QAction* action : menu->actions()) {
        if (action->objectName() != QLatin1String("edit-paste") &&
            action->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste"))
            continue;
        action->disconnect(this);
        connect(action, &QAction::triggered, this, [this] { insertText(QApplication::clipboard()->text()); });
    }
    menu->popup(event->globalPos());
}

void DatePicker::dropEvent(QDropEvent* event) {
    // A move within the box is the line edit's own; text from elsewhere is read as a paste is.
    if (isReadOnly() || event->source() == this || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    insertText(event->mimeData()->text());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
}

void DatePicker::inputMethodEvent(QInputMethodEvent* event) {
    const QString committed = event->commitString();
    if (isReadOnly() || committed.isEmpty() || !event->preeditString().isEmpty() ||
        event->replacementLength() != 0) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // One character from an input method is typed as a key's; more is given as a paste.
    if (!(committed.size() == 1 && typeCharacter(committed.at(0)))) insertText(committed);
    event->accept();
}

void DatePicker::typeIntoPart() {
    const std::optional<Runs> runs = partRuns(text());
    if (!runs) {
        typing_ = {};
        return;
    }
    const Run run = (*runs)[typing_.part];
    QString t = text();
    t.replace(run.start, run.length, typing_.digits);
    setText(t);
    setCursorPosition(run.start + static_cast<int>(typing_.digits.size()));
    typing_.text = t;
    if (partFull(tp::datePartOrder()[typing_.part], typing_.digits)) moveToPart(typing_.part + 1, true);
}

void DatePicker::moveToPart(int part, bool automatic) {
    // A month or day typed as one digit shows two once the typing has left it.
    if (typing_.part >= 0 && typing_.digits.size() == 1 &&
        tp::datePartOrder()[typing_.part] != tp::DatePart::Year) {
        if (const std::optional<Runs> runs = partRuns(text())) {
            QString t = text();
            t.insert((*runs)[typing_.part].start, QLatin1Char('0'));
            setText(t);
        }
    }
    typing_ = {};
    const std::optional<Runs> runs = partRuns(text());
    if (!runs || part >= static_cast<int>(runs->size())) {
        deselect();
        setCursorPosition(static_cast<int>(text().size()));
        return;
    }
    setSelection((*runs)[part].start, (*runs)[part].length);
    if (automatic) {
        movedOnTo_ = part;
        movedOnText_ = text();
    }
}

void DatePicker::step(int by) {
    const tp::Date d = value();
    const std::optional<Runs> runs = partRuns(text());
    const std::array<tp::DatePart, 3> order = tp::datePartOrder();
    int part = partAt(runs, hasSelectedText() ? selectionStart() : cursorPosition());
    if (part < 0)
        part = static_cast<int>(std::find(order.begin(), order.end(), tp::DatePart::Day) - order.begin());
    const tp::Date next = d.isEmpty() ? tp::Date() : stepped(d, order[part], by);
    if (next.isEmpty()) {
        QApplication::beep();
        return;
    }
    setValue(next);
    if (const std::optional<Runs> after = partRuns(text()))
        setSelection((*after)[part].start, (*after)[part].length);
}

void DatePicker::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const int width = fontMetrics().height() * 2 / 3 + 2;
    arrow_->setGeometry(this->width() - frame - width, frame, width, height() - 2 * frame);
    setTextMargins(0, 0, width, 0);
}

void DatePicker::mouseReleaseEvent(QMouseEvent* event) {
    const QClipboard* clipboard = QApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection() && !isReadOnly() &&
        rect().contains(event->position().toPoint())) {
        // The X selection pasted with the middle button, read as any paste is.
        deselect();
        setCursorPosition(cursorPositionAt(event->position().toPoint()));
        insertText(clipboard->text(QClipboard::Selection));
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
    // A click into a date selects the part under it, for the digits typed next to replace.
    if (event->button() != Qt::LeftButton || hasSelectedText()) return;
    const std::optional<Runs> runs = partRuns(text());
    const int part = partAt(runs, cursorPosition());
    if (part < 0) return;
    typing_ = {};
    movedOnTo_ = -1;
    setSelection((*runs)[part].start, (*runs)[part].length);
}

void DatePicker::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Come to from the keyboard, or as its window opens, the box has its whole text selected, so
    // that a date typed replaces it; a click selects the part under it instead.
    const Qt::FocusReason reason = event->reason();
    const bool firstTime = !hadFocus_;
    hadFocus_ = true;
    if (reason == Qt::OtherFocusReason || (reason == Qt::ActiveWindowFocusReason && firstTime)) selectAll();
}

void DatePicker::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The calendar (or a context menu) opened over the box: the user is not done with it.
    if (event->reason() == Qt::PopupFocusReason) return;
    typing_ = {};
    movedOnTo_ = -1;
    // A date shows as the box writes it ("1/5/26" as "01/05/2026"); anything else stays as
    // typed, and shows that it is not a date.
    if (!text().trimmed().isEmpty() && holdsDate()) {
        const QString shown = toQ(tp::dateText4(value()));
        if (shown != text()) setText(shown);
    }
    markNotADate(!holdsDate());
}

void DatePicker::textWasChanged() {
    if (!marked_) return;
    if (holdsDate())
        markNotADate(false);
    else
        setToolTip(notADateText(text()));
}

void DatePicker::markNotADate(bool on) {
    if (on == marked_) return;
    marked_ = on;
    if (on) {
        ownPalette_ = testAttribute(Qt::WA_SetPalette) ? palette() : QPalette();
        ownToolTip_ = toolTip();
        QPalette p = palette();
        p.setColor(QPalette::Text, QColor(176, 0, 32));
        p.setColor(QPalette::Base, QColor(255, 228, 228));
        setPalette(p);
        setToolTip(notADateText(text()));
    } else {
        setPalette(ownPalette_);
        setToolTip(ownToolTip_);
    }
}

QString notADateText(const QString& typed) {
    const QString example = toQ(tp::dateText4(tp::today()));
    if (typed.trimmed().isEmpty()) return QStringLiteral("Please enter a date, such as %1.").arg(example);
    return QStringLiteral("\"%1\" is not a date. Please enter a date, such as %2.")
        .arg(typed.trimmed(), example);
}

} // namespace tp::window
