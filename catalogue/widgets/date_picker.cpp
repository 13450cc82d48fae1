#include "widgets/date_picker.h"

#include "database/written_date.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {

// No written date is longer; a longer text is refused key by key.
constexpr qsizetype kLongestTyped = 40;

bool Printable(const QKeyEvent* event)
{
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Keys that change the text.
bool ChangesText(const QKeyEvent* event)
{
    return Printable(event) || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
           event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}

// Keys that move within the text or undo what was typed.
bool MovesInText(const QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo) ||
        event->matches(QKeySequence::SelectAll))
        return true;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent)
{
    first_ = minimumDate();
    setCalendarPopup(true);
    calendarWidget()->installEventFilter(this);
    lineEdit()->installEventFilter(this);

    clearAction_ =
        new QAction(style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, this), tr("Clear date"), this);
    clearAction_->setToolTip(tr("Clear the date (leave it unset)"));
    connect(clearAction_, &QAction::triggered, this, &DatePicker::clearByUser);
    lineEdit()->addAction(clearAction_, QLineEdit::TrailingPosition);
    for (QObject* object : clearAction_->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(object))
            clearButton_ = button;
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        clearAction_->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral("_ClearAction"));
        if (clearButton_)
            clearButton_->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral("_Clear"));
    });

    // A date set by any means (the calendar, a step, setDate()) ends "(not set)".
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        refusalPending_ = false;
        if (notSet_ && date != minimumDate())
            leaveNotSet();
    });
    updateClearControls();
}

void DatePicker::setPickableRange(const QDate& first, const QDate& last)
{
    first_ = first;
    setMaximumDate(last);
    setMinimumDate(notSet_ ? first.addDays(-1) : first);
}

void DatePicker::setClearable(bool clearable)
{
    clearable_ = clearable;
    updateClearControls();
}

void DatePicker::setNotSet(const QString& held)
{
    typing_ = false;
    refusalPending_ = false;
    held_ = held;
    notSet_ = true;
    setSpecialValueText(NotSetText());
    setMinimumDate(first_.addDays(-1));
    setDate(minimumDate());
    setToolTip(held.isEmpty() ? QString()
                              : tr("Stored as \u201c%1\u201d, which is no date: kept unless a date is set or the "
                                   "date is cleared")
                                    .arg(held));
    updateClearControls();
}

void DatePicker::leaveNotSet()
{
    notSet_ = false;
    held_.clear();
    setToolTip(QString());
    setSpecialValueText(QString());
    setMinimumDate(first_);
    updateClearControls();
}

void DatePicker::clearByUser()
{
    setNotSet();
    emit clearedByUser();
}

void DatePicker::updateClearControls()
{
    // Something to clear: a date, or a stored text that stands in for one.
    const bool offered = clearable_ && (!notSet_ || !held_.isEmpty());
    clearAction_->setVisible(offered);
    clearAction_->setEnabled(offered);
}

QString DatePicker::RefusalText(const QString& typed, const QString& kept)
{
    return tr("\u201c%1\u201d is not a date; the box keeps %2").arg(typed.trimmed(), kept);
}

QString DatePicker::OutOfRangeText(const QString& typed, const QString& first, const QString& last)
{
    return tr("\u201c%1\u201d lies outside the dates this box offers (%2 to %3)").arg(typed.trimmed(), first, last);
}

QString DatePicker::NeededText()
{
    return tr("This date cannot be left empty");
}

std::optional<QDate> DatePicker::readTyped(const QString& text) const
{
    const QString typed = text.trimmed();
    // The box's own format first: what it shows always reads back as itself.
    const QDate own = QLocale().toDate(typed, displayFormat());
    if (own.isValid())
        return own;
    return ReadWrittenDate(typed, LocaleDayOrder());
}

void DatePicker::putBack()
{
    typing_ = false;
    // Sections the user typed into before the text went astray may have
    // moved the date already: it goes back to where the edit started.
    if (editStart_ && !notSet_)
        setDateTime(*editStart_);
    // Showing the value again writes its text into the box.
    const QDateTime value = dateTime();
    setDateTime(value);
    lineEdit()->setText(notSet_ ? NotSetText() : textFromDateTime(value));
}

void DatePicker::markEditStart()
{
    if (notSet_)
        editStart_.reset();
    else
        editStart_ = dateTime();
}

void DatePicker::refuse(const QString& typed, Refusal why)
{
    putBack();
    const QLocale locale;
    QString message;
    switch (why) {
    case Refusal::NoDate:
        message = RefusalText(typed, lineEdit()->text());
        break;
    case Refusal::OutOfRange:
        message = OutOfRangeText(typed, locale.toString(first_, displayFormat()),
                                 locale.toString(maximumDate(), displayFormat()));
        break;
    case Refusal::Needed:
        message = NeededText();
        break;
    }
    QApplication::beep();
    lastRefusal_ = message;
    showRefusal();
    emit typedTextRefused(typed, message);
}

void DatePicker::showRefusal()
{
    QToolTip::showText(mapToGlobal(QPoint(0, height())), lastRefusal_, this);
}

bool DatePicker::takeTypedText()
{
    if (refusalPending_) {
        // Refused as the user left the box, perhaps for the button that asks
        // now: said once more, and the caller stops once.
        refusalPending_ = false;
        showRefusal();
        return false;
    }
    const QString typed = lineEdit()->text();
    typing_ = false;
    if (typed == (notSet_ ? NotSetText() : textFromDateTime(dateTime())))
        return true;
    if (typed.trimmed().isEmpty()) {
        if (clearable_) {
            clearByUser();
            return true;
        }
        refuse(typed, Refusal::Needed);
        return false;
    }
    const std::optional<QDate> date = readTyped(typed);
    if (!date || *date < first_ || *date > maximumDate()) {
        refuse(typed, date ? Refusal::OutOfRange : Refusal::NoDate);
        return false;
    }
    setDate(*date);
    markEditStart();
    putBack(); // the date in the box's own format, also when it did not change
    return true;
}

QValidator::State DatePicker::validate(QString& input, int& pos) const
{
    if (input.size() > kLongestTyped)
        return QValidator::Invalid;
    if (typing_)
        return QValidator::Intermediate; // read as a whole when it is taken
    QString tried = input;
    int at = pos;
    const QValidator::State state = QDateEdit::validate(tried, at);
    if (state == QValidator::Invalid)
        return QValidator::Intermediate; // no section's text: perhaps a date written another way
    input = tried;
    pos = at;
    return state;
}

void DatePicker::stepBy(int steps)
{
    if (notSet_) {
        // From "(not set)" either way is today.
        setDate(std::clamp(QDate::currentDate(), first_, maximumDate()));
    } else {
        QDateEdit::stepBy(steps);
    }
    markEditStart();
}

QAbstractSpinBox::StepEnabled DatePicker::stepEnabled() const
{
    if (notSet_)
        return StepUpEnabled | StepDownEnabled;
    return QDateEdit::stepEnabled();
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        takeTypedText();
        QDateEdit::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        if (typing_) {
            putBack();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F4:
        if (!takeTypedText()) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    const QLineEdit* edit = lineEdit();
    const bool whole = edit->text().isEmpty() || (edit->hasSelectedText() && edit->selectedText() == edit->text());
    if ((typing_ && MovesInText(event)) || (ChangesText(event) && (typing_ || whole || notSet_))) {
        if (notSet_ && !typing_)
            lineEdit()->selectAll(); // what is typed takes the place of "(not set)"
        typing_ = true;
        typeIntoLine([this, event] { QAbstractSpinBox::keyPressEvent(event); });
        return;
    }
    QDateEdit::keyPressEvent(event);
    // A key no section could take turned the text into something else: from
    // now on it is typed as a whole.
    QString text = lineEdit()->text();
    int pos = lineEdit()->cursorPosition();
    if (!typing_ && text != (notSet_ ? NotSetText() : textFromDateTime(dateTime())) &&
        QDateEdit::validate(text, pos) == QValidator::Invalid)
        typing_ = true;
}

void DatePicker::typeIntoLine(const std::function<void()>& edit)
{
    // The whole text is typed: straight into the line, without the sections'
    // jumps and corrections, which follow the line's cursor and would put
    // the last date back as soon as it moved into another section.
    const QSignalBlocker quiet(lineEdit());
    edit();
}

bool DatePicker::focusNextPrevChild(bool next)
{
    // Tab after a whole typed date, or on "(not set)", leaves the box as it
    // leaves any line: there is no next section to go to.
    if (typing_ || notSet_)
        return QAbstractSpinBox::focusNextPrevChild(next);
    return QDateEdit::focusNextPrevChild(next);
}

void DatePicker::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    refusalPending_ = false;
    markEditStart();
    if (notSet_)
        lineEdit()->selectAll();
}

void DatePicker::focusOutEvent(QFocusEvent* event)
{
    refusalPending_ = !takeTypedText();
    QDateEdit::focusOutEvent(event);
    editStart_.reset();
}

void DatePicker::hideEvent(QHideEvent* event)
{
    // A form closed after a refusal opens afresh.
    refusalPending_ = false;
    QDateEdit::hideEvent(event);
}

void DatePicker::contextMenuEvent(QContextMenuEvent* event)
{
    const QPointer<QMenu> menu = lineEdit()->createStandardContextMenu();
    if (!menu)
        return;
    menu->setObjectName(objectName() + QStringLiteral("_Menu"));
    if (clearable_) {
        menu->addSeparator();
        menu->addAction(clearAction_);
    }
    menu->addSeparator();
    const StepEnabled steps = stepEnabled();
    QAction* up = menu->addAction(tr("&Step up"));
    up->setEnabled(steps & StepUpEnabled);
    QAction* down = menu->addAction(tr("Step &down"));
    down->setEnabled(steps & StepDownEnabled);
    const QPointer<DatePicker> alive = this;
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos() : mapToGlobal(rect().center());
    const QAction* chosen = menu->exec(at);
    delete menu.data();
    if (alive && chosen == up)
        stepBy(1);
    else if (alive && chosen == down)
        stepBy(-1);
    event->accept();
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event)
{
    // A click or a drag in the text while a whole date is typed.
    if (watched == lineEdit() && typing_ && !relaying_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::InputMethod: {
            relaying_ = true;
            typeIntoLine([this, event] { QCoreApplication::sendEvent(lineEdit(), event); });
            relaying_ = false;
            return true;
        }
        default:
            break;
        }
    }
    // The calendar of a box that is not set opens on today, not on the day
    // before the first date it offers: today is where the keys start from,
    // and nothing is picked until the user picks it.
    if (watched == calendarWidget() && event->type() == QEvent::Show && notSet_) {
        const QSignalBlocker quiet(calendarWidget());
        calendarWidget()->setSelectedDate(std::clamp(QDate::currentDate(), first_, maximumDate()));
    }
    return QDateEdit::eventFilter(watched, event);
}
