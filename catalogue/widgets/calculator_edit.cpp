/*
 * A line edit for money amounts with a drop-down pocket calculator. The validator checks the typed
 * text through ReadTypedAmount and keeps it as typed. The calculator opens from the arrow button,
 * F4 or Alt+Down. It starts from the box's number, which ParseNumber reads and which falls back to
 * 0. Buttons and keys both go by name through press() into a Calculation. On OK, the result is
 * written back in the locale's form and the box is marked modified. takeTypedText() lets a caller
 * refuse edited text that is still only partly an amount.
 */
#include "widgets/calculator_edit.h"

#include "database/money.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Caps the digits the calculator's entry takes, and the significant digits RoundForShow keeps.
constexpr int kMaxEntryDigits = 15;

// A number rounded to what the box shows (at most 15 significant digits and
// 10 decimals), with the number of decimals it then needs.
struct Rounded {
    double value = 0;
    int decimals = 0;
};

// Example: 0.1 + 0.2 gives 0.30000000000000004; under 1 it counts one integer digit, so it gets
// clamp(14, 0, 10) = 10 decimals, "0.3000000000". The zeros are stripped, leaving 1 decimal and
// the value 0.3. For 1234.5678 there are 4 integer digits, so 10 decimals; it gives 4 decimals.
Rounded RoundForShow(double value)
{
    const double magnitude = std::fabs(value);
    // Counts the digits before the point; below 1 that is the single "0". For 1e20 it is 21, so
    // the clamp below leaves no decimals.
    const int integerDigits = magnitude < 1 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const QString plain = QString::number(value, 'f', std::clamp(kMaxEntryDigits - integerDigits, 0, 10));
    Rounded rounded;
    const qsizetype point = plain.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        qsizetype end = plain.size();
        // Only trailing zeros are dropped, so decimals is the fewest that still show the rounded
        // value.
        while (end > point + 1 && plain.at(end - 1) == QLatin1Char('0'))
            --end;
        rounded.decimals = static_cast<int>(end - point - 1);
    }
    // Read back from the text, so the value itself carries the rounding and not just its display.
    rounded.value = plain.toDouble();
    // -0.0 compares equal to 0, so this replaces it, as when -0.00000000001 rounds to
    // "-0.0000000000".
    if (rounded.value == 0)
        rounded.value = 0; // never "-0"
    return rounded;
}

// A number in the locale's decimal form, without group separators and
// without trailing zeros after the separator.
QString FormatNumber(double value)
{
    const Rounded rounded = RoundForShow(value);
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Under a German locale, for example, 1234.5 comes out as "1234,5".
    return locale.toString(rounded.value, 'f', rounded.decimals);
}

// The box's text as a number; nullopt when it holds none ("", "-", ",").
std::optional<double> ParseNumber(const QString& text)
{
    const std::optional<QString> plain = TypedPriceDecimal(text);
    if (!plain)
        return std::nullopt;
    bool ok = false;
    // The C locale reads the plain decimal that TypedPriceDecimal gives back.
    const double value = QLocale::c().toDouble(*plain, &ok);
    // Infinity and NaN count as no number, so the calculator then starts from 0.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A pocket calculator's state: a shown number, the number being typed, and
// one operation waiting for its right-hand number.
class Calculation {
public:
    explicit Calculation(double start) : shown_(start) {}

    void digit(int digit)
    {
        if (error_)
            clear();
        startEntry();
        // A lone "0" is dropped before the new digit, so typing 0 then 5 gives "5" and not "05".
        if (entry_ == QLatin1String("0"))
            entry_.clear();
        // Only digits count towards the cap; the '.' does not.
        if (std::count_if(entry_.cbegin(), entry_.cend(), [](QChar c) { return c.isDigit(); }) < kMaxEntryDigits)
            entry_ += QChar(u'0' + digit);
        if (entry_.isEmpty())
            entry_ = QStringLiteral("0");
    }

    void point()
    {
        if (error_)
            clear();
        startEntry();
        // Starting with the point gives "0.".
        if (entry_.isEmpty())
            entry_ = QStringLiteral("0");
        // A second point is ignored.
        if (!entry_.contains(QLatin1Char('.')))
            entry_ += QLatin1Char('.');
    }

    void operation(QChar op)
    {
        // Operations do nothing on an error; a digit, the point or Clear ends it.
        if (error_)
            return;
        // For a first operation, or one pressed right after another, the current number becomes
        // the left side; so "5 + *" ends with * waiting. Otherwise the waiting operation runs
        // first and evaluation is left to right: 2 + 3 * 4 gives 5 * 4 = 20.
        if (pending_.isNull() || !typing_) {
            shown_ = current();
        } else if (!apply()) {
            return;
        }
        left_ = shown_;
        pending_ = op;
        typing_ = false;
    }

    // "=": false (and an error shown) when the result is no number.
    bool equals()
    {
        if (error_)
            return false;
        // pending_ is cleared, so a second "=" only shows the result again.
        if (!pending_.isNull()) {
            if (!apply())
                return false;
            pending_ = QChar();
        } else {
            // With nothing waiting, "=" commits the number being typed.
            shown_ = current();
        }
        typing_ = false;
        return true;
    }

    void clear()
    {
        shown_ = 0;
        left_ = 0;
        pending_ = QChar();
        entry_.clear();
        typing_ = false;
        error_ = false;
    }

    // Runs through "=", so OK with an operation still waiting completes it first.
    std::optional<double> result() { return equals() ? std::optional<double>(shown_) : std::nullopt; }

    QString display() const
    {
        if (error_)
            return QStringLiteral("Error");
        // While typing, the entry is shown as it stands, so "1." or "1.50" stay visible. Only the
        // separator is changed to the locale's.
        if (!typing_)
            return FormatNumber(shown_);
        const QLocale locale;
        QString text = entry_;
        text.replace(QLatin1Char('.'), locale.decimalPoint());
        return text;
    }

private:
    void startEntry()
    {
        if (typing_)
            return;
        entry_.clear();
        typing_ = true;
    }

    double current() const { return typing_ ? entry_.toDouble() : shown_; }

    bool apply()
    {
        const double right = current();
        double value = 0;
        switch (pending_.unicode()) {
        case u'+':
            value = left_ + right;
            break;
        case u'-':
            value = left_ - right;
            break;
        case u'*':
            value = left_ * right;
            break;
        // press() passes only + - * /, so this case is division; dividing by zero sets the error.
        default:
            if (right == 0) {
                error_ = true;
                return false;
            }
            value = left_ / right;
            break;
        }
        // Overflow, as in 1e300 * 1e300, also shows as an error.
        if (!std::isfinite(value)) {
            error_ = true;
            return false;
        }
        // Rounded before it goes on, so a chain continues from 0.3 and not 0.30000000000000004.
        shown_ = RoundForShow(value).value;
        left_ = shown_;
        typing_ = false;
        return true;
    }

    double shown_ = 0;
    double left_ = 0;
    QChar pending_;
    QString entry_; // the number being typed, '.' as separator
    bool typing_ = false;
    bool error_ = false;
};

// The drop-down calculator under a CalculatorEdit.
class CalculatorPopup : public QFrame {
    Q_OBJECT
public:
    explicit CalculatorPopup(CalculatorEdit* edit)
        : QFrame(edit, Qt::Popup), edit_(edit), calculation_(ParseNumber(edit->text()).value_or(0))
    {
        setObjectName(QStringLiteral("CalculatorPopup"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setFocusPolicy(Qt::StrongFocus);

        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(2);
        display_ = new QLineEdit(this);
        display_->setObjectName(QStringLiteral("Calculator_Display"));
        display_->setReadOnly(true);
        // The display and buttons take no focus, so every key reaches the frame's keyPressEvent.
        display_->setFocusPolicy(Qt::NoFocus);
        display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(display_, 0, 0, 1, 4);

        // The point key is labelled with the locale's separator.
        const QString point = QLocale().decimalPoint();
        struct Key {
            const char* name;
            QString text;
            int row;
            int column;
            int span;
        };
        // Each name is both the suffix of the button's object name and the command press()
        // dispatches on.
        const Key keys[] = {
            {"7", QStringLiteral("7"), 1, 0, 1},      {"8", QStringLiteral("8"), 1, 1, 1},
            {"9", QStringLiteral("9"), 1, 2, 1},      {"Divide", QStringLiteral("/"), 1, 3, 1},
            {"4", QStringLiteral("4"), 2, 0, 1},      {"5", QStringLiteral("5"), 2, 1, 1},
            {"6", QStringLiteral("6"), 2, 2, 1},      {"Multiply", QStringLiteral("*"), 2, 3, 1},
            {"1", QStringLiteral("1"), 3, 0, 1},      {"2", QStringLiteral("2"), 3, 1, 1},
            {"3", QStringLiteral("3"), 3, 2, 1},      {"Subtract", QStringLiteral("-"), 3, 3, 1},
            {"0", QStringLiteral("0"), 4, 0, 1},      {"Point", point, 4, 1, 1},
            {"Equals", QStringLiteral("="), 4, 2, 1}, {"Add", QStringLiteral("+"), 4, 3, 1},
            {"Clear", QStringLiteral("C"), 5, 0, 1},  {"OK", QStringLiteral("OK"), 5, 2, 2},
        };
        for (const Key& key : keys) {
            auto* button = new QPushButton(key.text, this);
            button->setObjectName(QStringLiteral("Calculator_") + QLatin1String(key.name));
            button->setFocusPolicy(Qt::NoFocus);
            button->setAutoDefault(false);
            button->setMinimumWidth(0);
            button->setFixedHeight(button->sizeHint().height());
            const QString name = QLatin1String(key.name);
            connect(button, &QPushButton::clicked, this, [this, name] { press(name); });
            grid->addWidget(button, key.row, key.column, 1, key.span);
        }
        refresh();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString text = event->text();
        // Only keys that type exactly one character are read as calculator input.
        const QChar typed = text.size() == 1 ? text.at(0) : QChar();
        switch (event->key()) {
        case Qt::Key_Escape:
            close();
            return;
        case Qt::Key_Enter:
        case Qt::Key_Return:
            press(QStringLiteral("OK"));
            return;
        case Qt::Key_Delete:
            press(QStringLiteral("Clear"));
            return;
        default:
            break;
        }
        if (typed.isNull()) {
            QFrame::keyPressEvent(event);
            return;
        }
        if (typed >= u'0' && typed <= u'9')
            press(QString(typed));
        else if (typed == u'.' || typed == u',' || QString(typed) == QLocale().decimalPoint())
            press(QStringLiteral("Point"));
        else if (typed == u'+')
            press(QStringLiteral("Add"));
        else if (typed == u'-')
            press(QStringLiteral("Subtract"));
        else if (typed == u'*')
            press(QStringLiteral("Multiply"));
        else if (typed == u'/')
            press(QStringLiteral("Divide"));
        else if (typed == u'=')
            press(QStringLiteral("Equals"));
        else if (typed == u'c' || typed == u'C')
            press(QStringLiteral("Clear"));
        else
            QFrame::keyPressEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // A click on the box's own button closes the calculator; it must not
        // reach the button again and open a new one.
        QToolButton* button = edit_->calculatorButton();
        // The click's global position is mapped into the button's coordinates, since
        // event->position() is relative to the popup.
        const QPoint onButton = button->mapFromGlobal(event->globalPosition().toPoint());
        if (!rect().contains(event->position().toPoint()) && button->rect().contains(onButton))
            setAttribute(Qt::WA_NoMouseReplay);
        QFrame::mousePressEvent(event);
    }

private:
    void press(const QString& key)
    {
        if (key.size() == 1 && key.at(0).isDigit()) {
            calculation_.digit(key.at(0).digitValue());
        } else if (key == QLatin1String("Point")) {
            calculation_.point();
        } else if (key == QLatin1String("Add")) {
            calculation_.operation(u'+');
        } else if (key == QLatin1String("Subtract")) {
            calculation_.operation(u'-');
        } else if (key == QLatin1String("Multiply")) {
            calculation_.operation(u'*');
        } else if (key == QLatin1String("Divide")) {
            calculation_.operation(u'/');
        } else if (key == QLatin1String("Equals")) {
            calculation_.equals();
        } else if (key == QLatin1String("Clear")) {
            calculation_.clear();
        } else if (key == QLatin1String("OK")) {
            confirm();
            // No refresh here: confirm() either closes the popup or refreshes to show the error.
            return;
        }
        refresh();
    }

    // Writes the result into the box and closes; an error stays shown, the
    // box unchanged, until the user clears it or leaves with Escape.
    void confirm()
    {
        const std::optional<double> result = calculation_.result();
        if (!result) {
            refresh();
            return;
        }
        edit_->setText(FormatNumber(*result));
        // QLineEdit::setText clears the modified flag; it is set again so the new amount counts as
        // the user's edit, as takeTypedText() checks.
        edit_->setModified(true);
        close();
    }

    void refresh() { display_->setText(calculation_.display()); }

    CalculatorEdit* edit_;
    QLineEdit* display_;
    Calculation calculation_;
};

} // namespace

namespace {

// What the box accepts: nothing, or an amount as the locale writes it
// (TypedPriceDecimal), its group separators included; on the way there, what
// typing on can make one of ("-", "1.234.5" under German). The text stays as
// typed: a mark is read only once the whole text is there.
class AmountValidator : public QValidator {
public:
    explicit AmountValidator(QObject* parent) : QValidator(parent) {}

    State validate(QString& input, int& position) const override
    {
        Q_UNUSED(position);
        if (input.isEmpty())
            return Acceptable;
        // Leading or trailing blanks make the text Invalid, so QLineEdit refuses the key and emits
        // inputRejected.
        if (input != input.trimmed())
            return Invalid;
        switch (ReadTypedAmount(input)) {
        case TypedAmount::Amount:
            return Acceptable;
        // Intermediate keeps the text in the box while hasAcceptableInput() stays false.
        case TypedAmount::Partial:
            return Intermediate;
        case TypedAmount::None:
            break;
        }
        return Invalid;
    }
};

} // namespace

CalculatorEdit::CalculatorEdit(QWidget* parent) : QLineEdit(parent), button_(new QToolButton(this))
{
    setValidator(new AmountValidator(this));
    // A key the box cannot take is not lost without a word: a second decimal
    // separator, a group separator, a letter.
    connect(this, &QLineEdit::inputRejected, this, [this] {
        QApplication::beep();
        QToolTip::showText(mapToGlobal(QPoint(0, height())), rejectedInputText(), this);
    });

    button_->setArrowType(Qt::DownArrow);
    button_->setCursor(Qt::ArrowCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setToolTip(tr("Calculator (F4)"));
    button_->setAccessibleName(tr("Calculator"));
    // Reserves room at the right for the button; the width matches the one resizeEvent gives it.
    setTextMargins(0, 0, fontMetrics().height() + 4, 0);
    connect(button_, &QToolButton::clicked, this, &CalculatorEdit::showCalculator);
    // The button's object name follows the box's, with "_Calculator" added; an empty name gives
    // the button none.
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        button_->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral("_Calculator"));
    });
}

void CalculatorEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
        showCalculator();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CalculatorEdit::showCalculator()
{
    // At most one calculator is visible at a time, and none opens on a read-only or disabled box.
    if (calculatorPopup() || isReadOnly() || !isEnabled())
        return;
    auto* popup = new CalculatorPopup(this);
    popup->adjustSize();
    // The popup goes just below the box by default.
    QRect geometry(mapToGlobal(QPoint(0, height())), popup->size());
    if (const QScreen* where = screen()) {
        const QRect available = where->availableGeometry();
        // If it would pass the screen's bottom, it flips above the box, its bottom one pixel above
        // the box's top. It is then pushed inside the available area on the right, left and top.
        if (geometry.bottom() > available.bottom())
            geometry.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);
        if (geometry.right() > available.right())
            geometry.moveRight(available.right());
        if (geometry.left() < available.left())
            geometry.moveLeft(available.left());
        if (geometry.top() < available.top())
            geometry.moveTop(available.top());
    }
    popup->setGeometry(geometry);
    popup->show();
    // Focus moves to the popup so typed keys drive the calculator.
    popup->setFocus();
}

QString CalculatorEdit::rejectedInputText()
{
    const QLocale locale;
    return QStringLiteral("Only an amount can be typed here: digits, a minus sign first, one decimal separator (%1) "
                          "and, before it, group separators (%2) between groups of three digits.")
        .arg(locale.decimalPoint(), locale.groupSeparator());
}

bool CalculatorEdit::takeTypedText()
{
    // Returns false only for edited, non-empty text that the validator does not accept, such as a
    // lone "-". The box then takes the focus back and shows the same tip as a rejected key.
    if (!isModified() || text().isEmpty() || hasAcceptableInput())
        return true;
    setFocus();
    QApplication::beep();
    QToolTip::showText(mapToGlobal(QPoint(0, height())), rejectedInputText(), this);
    return false;
}

QWidget* CalculatorEdit::calculatorPopup() const
{
    // Only direct children are searched, where CalculatorPopup instances live; a closed popup
    // awaiting deletion is hidden and does not count.
    for (CalculatorPopup* popup : findChildren<CalculatorPopup*>(QString(), Qt::FindDirectChildrenOnly))
        if (popup->isVisible())
            return popup;
    return nullptr;
}

void CalculatorEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // The button sits inside the frame at the right, as tall as the inside.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    // The button is as tall as the inside of the frame; the width is capped at the font height
    // plus 4, matching the text margin.
    const int side = std::max(0, height() - 2 * frame);
    const int buttonWidth = std::min(side, fontMetrics().height() + 4);
    button_->setGeometry(width() - frame - buttonWidth, frame, buttonWidth, side);
}

#include "calculator_edit.moc"
