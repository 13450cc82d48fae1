#pragma once

#include <QLineEdit>

class QToolButton;

// A one-line box for an amount in the current locale (QLocale()), with a
// drop-down calculator button at its right. The box may be empty; it takes an
// amount as the locale writes it, group separators included (the rule of
// TypedPriceDecimal: "1.234,56" under German is 1234.56, and a single point or
// comma that cannot be grouping is the decimal mark), and keeps it as typed.
// What it cannot take is refused with a beep and a tip under the box
// (rejectedInputText()), never dropped unseen; a text that is only on its way
// to an amount ("1.234.5" under German) is refused by takeTypedText() with the
// same tip. The calculator starts from the box's number (0 when empty) and
// writes its result back into the box, in the locale's decimal form, when the
// user confirms it ("=" then "OK", or Enter); Escape closes it without
// changing the box.
class CalculatorEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CalculatorEdit(QWidget* parent = nullptr);

    // The calculator's drop-down button (its objectName is this box's name
    // followed by "_Calculator").
    QToolButton* calculatorButton() const { return button_; }
    // Opens the calculator pop-up (the button does the same).
    void showCalculator();
    // The open pop-up, or nullptr.
    QWidget* calculatorPopup() const;
    // The tip shown when a key or a paste is refused.
    static QString rejectedInputText();
    // Before the box's text is stored: true when it is empty, an amount, or
    // left as it was set (not typed by the user); otherwise the box takes the
    // focus, shows the tip and gives false.
    bool takeTypedText();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // F4 or Alt+Down opens the calculator from the keyboard.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* button_;
};
