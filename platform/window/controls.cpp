#include "platform/window/controls.h"

#include "platform/runtime/date.h"

#include "platform/runtime/codepage.h"
#include "platform/runtime/collation.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace tp::window {

QDate toQDate(const tp::Date& d) {
    if (d.isEmpty()) return QDate();
    return QDate(d.year(), d.month(), d.day());
}

tp::Date fromQDate(const QDate& d) {
    if (!d.isValid()) return tp::Date();
    return tp::Date::fromYmd(d.year(), d.month(), d.day());
}

bool storableInTable(char32_t c, tp::CodePage cp) {
    if (c == U'?') return true;
    const QString one = QString::fromUcs4(&c, 1);
    return tp::tableText(one.toStdString(), cp, tp::Trim::None) != "?";
}

namespace {

class AltChordFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !object->isWidgetType()) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (!(mods & (Qt::AltModifier | Qt::MetaModifier)) || (mods & Qt::ControlModifier)) return false;
        if (key->text().isEmpty() || !key->text().at(0).isPrint()) return false;
        // Fields that take typed text; anything else keeps its chords (a list's, a menu's).
        return static_cast<const QWidget*>(object)->testAttribute(Qt::WA_InputMethodEnabled);
    }
};

} // namespace

void keepAltChordsOutOfFields() {
    static QPointer<AltChordFilter> filter;
    if (filter || !qApp) return;
    filter = new AltChordFilter(qApp);
    qApp->installEventFilter(filter);
}

namespace {

bool isLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator;
}

// Line breaks as LF, whatever form they came in (CR LF, CR, the paragraph separators).
QString withLfBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (isLineBreak(c)) c = QLatin1Char('\n');
    return text;
}

// A one-line field's text: each line break (CR LF counts as one) a blank.
QString withBlankBreaks(const QString& text) {
    QString out = withLfBreaks(text);
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

bool allStorable(const QString& text, tp::CodePage cp) {
    for (char32_t c : text.toUcs4())
        if (!storableInTable(c, cp)) return false;
    return true;
}

} // namespace

// ---- PictureValidator ----

PictureValidator::PictureValidator(const QString& picture, bool upperCase, QObject* parent)
    : QValidator(parent), upper_(upperCase) {
    QString p = picture;
    if (p.startsWith(QLatin1Char('@'))) {
        // A function part: "@!" (upper case), then an optional template after a blank.
        const qsizetype blank = p.indexOf(QLatin1Char(' '));
        const QString functions = blank < 0 ? p.mid(1) : p.mid(1, blank - 1);
        if (functions.contains(QLatin1Char('!'))) upper_ = true;
        p = blank < 0 ? QString() : p.mid(blank + 1);
    }
    template_ = p;
}

QValidator::State PictureValidator::validate(QString& input, int& pos) const {
    // The text before the cursor and after it are turned separately, so that the cursor stays
    // after what was typed even where a character turns into two ("ß" into "SS").
    auto shaped = [this](const QString& part) {
        const QString oneLine = withBlankBreaks(part);
        return upper_ ? oneLine.toUpper() : oneLine;
    };
    const qsizetype at = std::clamp<qsizetype>(pos, 0, input.size());
    const QString before = shaped(input.left(at));
    input = before + shaped(input.mid(at));
    pos = static_cast<int>(before.size());
    if (tableText_ && !allStorable(input, codePage_)) {
        QApplication::beep();
        return Invalid;
    }
    if (template_.isEmpty()) return Acceptable;
    if (input.size() > template_.size()) return Invalid;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar t = template_[i];
        QChar& c = input[i];
        switch (t.unicode()) {
        case '9':
            if (!c.isDigit()) return Invalid;
            break;
        case '#':
            if (!c.isDigit() && c != QLatin1Char(' ') && c != QLatin1Char('+') && c != QLatin1Char('-'))
                return Invalid;
            break;
        case 'A':
            if (!c.isLetter()) return Invalid;
            break;
        case 'N':
            if (!c.isLetterOrNumber()) return Invalid;
            break;
        case '!':
            c = c.toUpper();
            break;
        case 'X':
            break;
        default:
            if (c != t) return Invalid;
        }
    }
    return Acceptable;
}

// ---- Edit ----

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    updateValidator();
}

void Edit::setUpperCase(bool on) {
    upper_ = on;
    updateValidator();
    if (on) setText(text().toUpper());
}

void Edit::setPicture(const QString& picture) {
    picture_ = picture;
    updateValidator();
}

void Edit::setTableText(bool on, tp::CodePage cp) {
    tableText_ = on;
    codePage_ = cp;
    updateValidator();
}

void Edit::setLimit(int characters) {
    setMaxLength(characters > 0 ? characters : 32767);
}

void Edit::updateValidator() {
    const QValidator* old = validator();
    // Always one: it also keeps line breaks out of the field.
    auto* v = new PictureValidator(picture_, upper_, this);
    v->setTableText(tableText_, codePage_);
    setValidator(v);
    if (old && old->parent() == this) delete old;
    if (v->templateLength() > 0) setMaxLength(v->templateLength());
}

// ---- MultiLineEdit ----

namespace {

// Characters as stored: one a code point, two a line break (CR LF).
int storedLength(const QString& text) {
    int n = 0;
    for (char32_t c : text.toUcs4())
        n += (c == U'\n' || c == QChar::ParagraphSeparator) ? 2 : 1;
    return n;
}

// The longest beginning of `text` whose stored length is at most `limit`.
QString cutToStored(const QString& text, int limit) {
    int n = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        const int w = text.at(i) == QLatin1Char('\n') ? 2 : 1;
        if (n + w > limit) break;
        n += w;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

} // namespace

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    // Text set by a caller is cut to the limit here; typed and pasted text never exceeds it.
    connect(this, &QPlainTextEdit::textChanged, this, &MultiLineEdit::enforceLimit);
}

void MultiLineEdit::setText(const QString& text) {
    setPlainText(wantReturn_ ? withLfBreaks(text) : withBlankBreaks(text));
    enforceLimit();
}

QString MultiLineEdit::storedText() const {
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void MultiLineEdit::setLimit(int characters) {
    limit_ = characters > 0 ? characters : 0;
    enforceLimit();
}

void MultiLineEdit::setWantReturn(bool on) {
    wantReturn_ = on;
    if (!on && toPlainText().contains(QLatin1Char('\n'))) setText(toPlainText());
}

int MultiLineEdit::room() const {
    if (limit_ == 0) return std::numeric_limits<int>::max();
    const QString selected = withLfBreaks(textCursor().selectedText());
    return limit_ - storedLength(toPlainText()) + storedLength(selected);
}

// What of `input` the box takes at the cursor: line breaks in their form, characters the
// tables cannot hold dropped, cut to the room left. `refused` tells whether anything was left out.
QString MultiLineEdit::acceptable(const QString& input, bool* refused) const {
    QString text = wantReturn_ ? withLfBreaks(input) : withBlankBreaks(input);
    QString kept;
    for (char32_t c : text.toUcs4())
        if (!tableText_ || c == U'\n' || storableInTable(c, codePage_)) kept += QString::fromUcs4(&c, 1);
    const QString fitted = cutToStored(kept, std::max(0, room()));
    *refused = fitted.size() != text.size();
    return fitted;
}

void MultiLineEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !wantReturn_) {
        event->ignore(); // the dialog's: the next field, or the default button
        return;
    }
    if (!isReadOnly()) {
        const QString typed = enter ? QStringLiteral("\n") : event->text();
        const bool inserts =
            !typed.isEmpty() && (enter || (typed.at(0).isPrint() && typed.at(0) != QChar(0x7f)));
        if (inserts && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            bool refused = false;
            const QString taken = acceptable(typed, &refused);
            if (refused) {
                QApplication::beep();
                event->accept();
                return;
            }
            if (enter) {
                insertPlainText(taken);
                ensureCursorVisible();
                event->accept();
                return;
            }
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MultiLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        bool refused = false;
        const QString taken = acceptable(event->commitString(), &refused);
        if (refused) {
            QApplication::beep();
            QInputMethodEvent fitted(event->preeditString(), event->attributes());
            fitted.setCommitString(taken, event->replacementStart(), event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&fitted);
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void MultiLineEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText() || isReadOnly()) return;
    bool refused = false;
    const QString taken = acceptable(source->text(), &refused);
    if (refused) QApplication::beep();
    if (!taken.isEmpty()) {
        insertPlainText(taken);
        ensureCursorVisible();
    }
}

void MultiLineEdit::enforceLimit() {
    if (enforcing_ || limit_ == 0) return;
    const QString t = toPlainText();
    if (storedLength(t) <= limit_) return;
    enforcing_ = true;
    const int cursorPos = textCursor().position();
    const QString cut = cutToStored(t, limit_);
    setPlainText(cut);
    QTextCursor c = textCursor();
    c.setPosition(std::min<int>(cursorPos, static_cast<int>(cut.size())));
    setTextCursor(c);
    enforcing_ = false;
}

// ---- ListBox ----

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        if (!quiet_) emit userSelected();
    });
}

int ListBox::addItem(const QString& text, const QVariant& value) {
    auto* item = new QListWidgetItem(text);
    item->setData(Qt::UserRole, value);
    int row = count();
    if (sorted_) {
        // In the program's collation, after the entries of the same text.
        const std::string key = tp::collationKey(text.toStdString());
        row = 0;
        while (row < count() && tp::collationKey(this->item(row)->text().toStdString()) <= key)
            ++row;
    }
    insertItem(row, item);
    return row;
}

void ListBox::setSortedByText(bool on) {
    sorted_ = on;
    if (!on || count() < 2) return;
    std::vector<std::pair<std::string, QListWidgetItem*>> items;
    while (count() > 0) {
        QListWidgetItem* item = takeItem(0);
        items.emplace_back(tp::collationKey(item->text().toStdString()), item);
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, item] : items)
        QListWidget::addItem(item);
}

QVariant ListBox::value() const {
    const QListWidgetItem* item = currentItem();
    return item && item->isSelected() ? item->data(Qt::UserRole) : QVariant();
}

QString ListBox::currentText() const {
    const QListWidgetItem* item = currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

bool ListBox::selectValue(const QVariant& value) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->data(Qt::UserRole) == value) {
            quiet_ = true;
            setCurrentRow(i);
            quiet_ = false;
            return true;
        }
    }
    return false;
}

bool ListBox::selectText(const QString& text) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() == text) {
            quiet_ = true;
            setCurrentRow(i);
            quiet_ = false;
            return true;
        }
    }
    return false;
}

QVariant ListBox::valueAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(Qt::UserRole) : QVariant();
}

// ---- ComboBox ----

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {}

int ComboBox::addEntry(const QString& text, const QVariant& value) {
    int row = count();
    if (sorted_) {
        const std::string key = tp::collationKey(text.toStdString());
        row = 0;
        while (row < count() && tp::collationKey(itemText(row).toStdString()) <= key)
            ++row;
    }
    const int keep = currentIndex();
    insertItem(row, text, value);
    // Inserting into an empty list would select the new entry; a drop-down list starts empty.
    if (keep < 0) setCurrentIndex(-1);
    return row;
}

QVariant ComboBox::value() const {
    return currentIndex() < 0 ? QVariant() : currentData();
}

bool ComboBox::selectValue(const QVariant& value) {
    const int i = findData(value);
    setCurrentIndex(i);
    return i >= 0;
}

bool ComboBox::selectText(const QString& text) {
    const int i = findText(text, Qt::MatchExactly);
    setCurrentIndex(i);
    return i >= 0;
}

// ---- RadioGroup ----

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
}

void RadioGroup::addButton(QRadioButton* button, const QString& value) {
    button->setProperty("tpRadioValue", value);
    group_->addButton(button);
}

QString RadioGroup::value() const {
    const QAbstractButton* b = group_->checkedButton();
    return b ? b->property("tpRadioValue").toString() : QString();
}

bool RadioGroup::setValue(const QString& value) {
    for (QAbstractButton* b : group_->buttons()) {
        if (b->property("tpRadioValue").toString() == value) {
            b->setChecked(true);
            return true;
        }
    }
    return false;
}

std::vector<QRadioButton*> RadioGroup::buttons() const {
    std::vector<QRadioButton*> out;
    for (QAbstractButton* b : group_->buttons())
        out.push_back(static_cast<QRadioButton*>(b));
    return out;
}

// ---- PushButton ----

QRect PushButton::captionRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

bool PushButton::wrapsCaption() const {
    if (text().isEmpty() || !icon().isNull()) return false;
    return fontMetrics().size(Qt::TextShowMnemonic, text()).width() > captionRect().width();
}

void PushButton::paintEvent(QPaintEvent* event) {
    if (!wrapsCaption()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear(); // the face and the focus frame as the style draws them, the caption below
    painter.drawControl(QStyle::CE_PushButton, option);
    // Wrapped lines take the button's whole height inside its frame: its content margins are
    // sized for one line.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    QRect area = captionRect();
    area.setTop(frame);
    area.setBottom(height() - 1 - frame);
    if (isDown() || isChecked())
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)
                             ? Qt::TextShowMnemonic
                             : Qt::TextHideMnemonic;
    painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap | mnemonic, option.palette, isEnabled(),
                         caption, QPalette::ButtonText);
}

} // namespace tp::window
