/*
 * Runs each form's show step before the dialog appears, whether through exec() or
 * setVisible(true), and its hide step when the program hides it. exec() runs the step itself and
 * sets showStepDone_, so the setVisible() call made inside QDialog::exec() does not run it again.
 * A refused show step leaves the form hidden, and exec() returns Rejected.
 */
#include "widgets/dialog_form.h"

#include "common/error_report.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

DialogForm::DialogForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Tomekeep"));
    setModal(true);
}

void DialogForm::noDefaultButton()
{
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void DialogForm::enterPresses(QLineEdit* box, QPushButton* button)
{
    enterButtons_.emplace_back(box, button);
}

void DialogForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QWidget* focus = focusWidget();
        auto* button = qobject_cast<QPushButton*>(focus);
        // A tied box passes Enter to its button only when no push button has the focus. Enter is
        // accepted even when nothing is clicked, so it never reaches QDialog's default-button
        // handling.
        for (const auto& [box, tied] : enterButtons_)
            if (!button && box == focus)
                button = tied;
        if (button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int DialogForm::exec()
{
    if (!isVisible()) {
        if (!runShowStep()) {
            setResult(Rejected);
            return Rejected;
        }
        showStepDone_ = true;
    }
    return QDialog::exec();
}

void DialogForm::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // exchange() clears the flag, so the next show runs the step again.
        const bool done = std::exchange(showStepDone_, false);
        if (!done && !runShowStep())
            return;
    }
    QDialog::setVisible(visible);
}

bool DialogForm::runShowStep()
{
    // Reset before each run: refuseShow() inside FormShow() sets it. A refused show is followed by
    // the hide step.
    showRefused_ = false;
    Guarded([this] { FormShow(); });
    if (!showRefused_)
        return true;
    Guarded([this] { FormHide(); });
    return false;
}

void DialogForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Only hides the program asks for run the hide step; a spontaneous hide from the window system
    // does not.
    if (!event->spontaneous())
        Guarded([this] { FormHide(); });
}
