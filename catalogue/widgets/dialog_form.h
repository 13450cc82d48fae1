#pragma once

#include <QDialog>

#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;

// What every dialog form of the catalogue shares: a fixed-size modal window
// captioned "Tomekeep" with only a close box, centred on its parent; a show
// step (FormShow) and a hide step (FormHide) that run inside the error guard
// whenever the program shows or hides the form; and no default button:
// Enter presses the button that has the focus and does nothing in a box,
// but in a box the form ties to a button (enterPresses), where it presses
// that button while it is enabled.
//
// The show step runs before the form appears. A show step that finds nothing
// to show (refuseShow()) keeps the form from appearing at all, so no dialog
// loop is ever left waiting for a form that has already gone; nothing here
// depends on the order in which timers fire inside an error report.
class DialogForm : public QDialog {
    Q_OBJECT
public:
    explicit DialogForm(QWidget* parent = nullptr);

    int exec() override;
    void setVisible(bool visible) override;

protected:
    virtual void FormShow() = 0;
    virtual void FormHide() {}
    // Called by a show step that leaves the form nothing to show.
    void refuseShow() { showRefused_ = true; }

    // No push button of the form becomes the default button (call once the
    // buttons are made).
    void noDefaultButton();
    // Enter in `box` presses `button`, only while the button is enabled: for
    // the box whose text is all that its form's action needs.
    void enterPresses(QLineEdit* box, QPushButton* button);

    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs the show step; false when it refused to show the form.
    bool runShowStep();

    std::vector<std::pair<const QLineEdit*, QPushButton*>> enterButtons_;
    bool showStepDone_ = false;
    bool showRefused_ = false;
};
