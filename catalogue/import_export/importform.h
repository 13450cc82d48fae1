#pragma once

#include "database/dataset.h"
#include "transfer/book_transfer.h"
#include "widgets/background_work.h"
#include "widgets/dialog_form.h"

#include <QString>

#include <map>

class CategoryChooser;
class ElidedLabel;
class HeaderBand;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

// Brings books in from a CSV file: the file's first rows, what each column
// becomes (preset from the file's header), the category the books go to, what
// becomes of books already in the catalogue; then the import, which can be
// cancelled while it runs (the catalogue stays as it was), and its report.
// The import runs on a worker thread; the form stays open until it has ended.
class TForm_Import : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_Import(QWidget* parent = nullptr);

    HeaderBand* Header = nullptr;
    // Page 0: the file and the choices; page 1: the report.
    QStackedWidget* Pages = nullptr;

    ElidedLabel* Label_File = nullptr;
    QPushButton* Button_ChooseFile = nullptr;
    QLabel* Label_Separator = nullptr;
    QLabel* Label_Preset = nullptr;
    QTableWidget* Table_Preview = nullptr;
    QGroupBox* GroupBox_Columns = nullptr;
    QLabel* Label_ColumnsNote = nullptr;
    // One box a book field ("Map_Book_Title", ...): "(none)" or a column of the file.
    std::map<QString, QComboBox*> Map;
    QGroupBox* GroupBox_Target = nullptr;
    CategoryChooser* Chooser_Category = nullptr;
    // A category made (or found, when it is there already) in the chosen one
    // as part of the import, the books going into it; empty: none.
    QLineEdit* Edit_NewCategory = nullptr;
    QComboBox* Combo_CategoryColumn = nullptr;
    QCheckBox* CheckBox_ImportCovers = nullptr;
    QGroupBox* GroupBox_Duplicates = nullptr;
    QRadioButton* RadioButton_SkipDuplicates = nullptr;
    QRadioButton* RadioButton_ImportDuplicates = nullptr;
    QLabel* Label_Status = nullptr;
    QProgressBar* ProgressBar_Import = nullptr;
    QPushButton* Button_Import = nullptr;
    QPushButton* Button_Cancel = nullptr;

    QLabel* Label_Result = nullptr;
    QPlainTextEdit* Text_Report = nullptr;
    QPushButton* Button_Close = nullptr;

    // The category chooser's list, open while the form is shown.
    Dataset ADO_Category;

    void FormShow() override;
    void FormHide() override;
    void Button_ChooseFileClick();
    void Button_ImportClick();
    void Button_CancelClick();
    void Button_CloseClick();

    // The file shown and the mapping the form's choices make of it.
    const QString& fileName() const { return file_; }
    ImportMapping mapping() const;
    bool isImporting() const { return importing_; }

    // While the import runs, closing the form (its close box, Escape) cancels
    // the import instead.
    void reject() override;

    // What the form calls "no column".
    static QString NoColumnText() { return QStringLiteral("(none)"); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks for a file and shows it; false when the user chose none. Throws
    // when the file cannot be read (the form then shows what it showed).
    bool chooseFile();
    void showFile(const QString& file, const CsvPreview& preview);
    void fillColumnChoices(QComboBox* box, const QStringList& header, int selected);
    // Moves the progress bar to what the import reported.
    void progress(qint64 done, qint64 total);
    // Grows the form to what its controls ask for.
    void fitToContents();

    QString file_;
    CsvPreview preview_;
    ImportMapping suggested_;
    QString lastFolder_;
    bool importing_ = false;
    // The import runs on it, with a connection of its own; the form waits
    // for its end turning its event loop.
    BackgroundWork work_;
};

extern TForm_Import* Form_Import;
