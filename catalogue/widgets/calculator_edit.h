#pragma once

#include <QLineEdit>

class QToolButton;

// A one-line box for a decimal number in the current locale (QLocale()), with
// a drop-down calculator button at its right. The box may be empty; what it
// accepts is an optional minus sign, digits and at most one decimal separator
// of the locale; a point or a comma typed or pasted where the locale writes
// the other is taken as its separator. What it cannot take is refused with a
// beep and a tip under the box (rejectedInputText()), never dropped unseen. The calculator starts from the box's number
// (0 when empty) and writes its result back into the box, in the locale's decimal form, when the user confirms it ("="
// then "OK", or Enter); Escape closes it without changing the box.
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

protected:
    void resizeEvent(QResizeEvent* event) override;
    // F4 or Alt+Down opens the calculator from the keyboard.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* button_;
};
