#pragma once

#include <QDialog>

// What every dialog form of the catalogue shares: a fixed-size modal window
// captioned "Tomekeep" with only a close box, centred on its parent; a show
// step (FormShow) and a hide step (FormHide) that run inside the error guard
// whenever the program shows or hides the form; and no default button:
// Enter presses the button that has the focus and does nothing in a box.
class DialogForm : public QDialog {
    Q_OBJECT
public:
    explicit DialogForm(QWidget* parent = nullptr);

protected:
    virtual void FormShow() = 0;
    virtual void FormHide() {}

    // No push button of the form becomes the default button (call once the
    // buttons are made).
    void noDefaultButton();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
