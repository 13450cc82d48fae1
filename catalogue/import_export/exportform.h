#pragma once

#include "widgets/background_work.h"
#include "widgets/dialog_form.h"

#include <QString>

#include <vector>

class HeaderBand;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

// Writes books to a CSV file: the whole catalogue or the books the main
// window lists, in the order they are listed, and the covers if asked. The
// export can be cancelled while it runs; a cancelled export leaves no file.
// The export runs on a worker thread; the form stays open until it has ended.
class TForm_Export : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_Export(QWidget* parent = nullptr);

    HeaderBand* Header = nullptr;
    QGroupBox* GroupBox_Books = nullptr;
    QRadioButton* RadioButton_WholeCatalogue = nullptr;
    QRadioButton* RadioButton_ListedBooks = nullptr;
    QCheckBox* CheckBox_ExportCovers = nullptr;
    // Formula-like texts and ISBNs as ="text" (on by default).
    QCheckBox* CheckBox_SpreadsheetSafe = nullptr;
    QLabel* Label_CoverFolder = nullptr;
    QLabel* Label_Status = nullptr;
    QProgressBar* ProgressBar_Export = nullptr;
    QPushButton* Button_Export = nullptr;
    QPushButton* Button_Cancel = nullptr;

    void FormShow() override;
    void Button_ExportClick();
    void Button_CancelClick();

    // True while the export runs.
    bool isExporting() const { return exporting_; }

    // While the export runs, closing the form (its close box, Escape) cancels
    // the export instead.
    void reject() override;

private:
    // The Book_ID of every row of the main window's list, in its order.
    static std::vector<qint64> ListedBooks();
    // Moves the progress bar to what the export reported.
    void progress(qint64 done, qint64 total);

    bool exporting_ = false;
    // The export runs on it, with a connection of its own; the form waits
    // for its end turning its event loop.
    BackgroundWork work_;
    QString lastFile_; // the file chosen last, offered again
};

extern TForm_Export* Form_Export;
