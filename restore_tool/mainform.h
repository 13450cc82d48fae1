#pragma once

#include "common/prompt.h"

#include <QMainWindow>

class HeaderBand;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

// The restore tool: one small window in which the user picks a backup and
// puts it in place of the catalogue beside the tool.
namespace RestoreTool {

class TForm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm_Main(QWidget* parent = nullptr);

    void Button_FindClick();
    void Button_RestoreClick();
    void Button_CancelClick();

    // The header band paints its icon (Image1) and its caption (LMDLabel2) itself.
    HeaderBand* LMDFill1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit_Data = nullptr;
    QToolButton* Button_Find = nullptr;
    QToolButton* Button_Restore = nullptr;
    QToolButton* Button_Cancel = nullptr;
    // The open dialog: set up once, it offers the name chosen last again.
    FileDialogRequest OpenDialog_RS;

    // How long "Restore" waits for a catalogue program that is still closing.
    static constexpr int kCatalogueCloseWaitMs = 3000;
    // The catalogue program's file, beside the tool: started again after a restore.
    static constexpr const char* kCatalogueProgramFileName = "tomekeep";

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool centred_ = false;
};

extern TForm_Main* Form_Main;

// The tool's one window, made and taken down by these (tests too).
void CreateForms();
void DestroyForms();

} // namespace RestoreTool
