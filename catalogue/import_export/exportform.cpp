/*
 * Shows the CSV export dialog and runs one export from it. FormShow refreshes the two book counts
 * and resets the choices each time the form appears. Button_ExportClick asks for a file, turns the
 * controls into an ExportRequest and hands ExportBooks to work_, which runs it with a connection
 * of its own while the form waits with its event loop turning. The worker's reports come back
 * through the progressed signal to progress. exporting_, handed to TransferRun for the length of
 * the run, decides whether progress moves the bar and whether reject closes the form or asks the
 * export to stop.
 */
#include "import_export/exportform.h"

#include "common/error_report.h"
#include "common/prompt.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "import_export/transfer_run.h"
#include "main_window/book_rows.h"
#include "main_window/catalogue_window.h"
#include "transfer/book_transfer.h"
#include "widgets/header_band.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

// Null until something assigns the form; the header makes it visible elsewhere as extern.
TForm_Export* Form_Export = nullptr;

namespace {

// Counts every row of Book through the shared connection for the catalogue's connection string; a
// statement that yields no row gives 0. Only the whole-catalogue label uses it, so it is read
// afresh on each show.
qint64 CatalogueBookCount()
{
    const auto connection = SharedConnectionOf(CatalogueConnectionString());
    Statement count(*connection, QStringLiteral("select count(*) from Book"));
    return count.step() ? count.columnInt64(0) : 0;
}

} // namespace

TForm_Export::TForm_Export(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_Export"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(10);
    // The dialog takes exactly the size its contents ask for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Header = new HeaderBand(QStringLiteral("Export to CSV"), QIcon(QStringLiteral(":/icons/band_export.png")), this);
    Header->setObjectName(QStringLiteral("Header"));
    layout->addWidget(Header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(10);
    layout->addLayout(body);

    GroupBox_Books = new QGroupBox(QStringLiteral("Books to export"), this);
    GroupBox_Books->setObjectName(QStringLiteral("GroupBox_Books"));
    auto* books = new QVBoxLayout(GroupBox_Books);
    RadioButton_WholeCatalogue = new QRadioButton(GroupBox_Books);
    RadioButton_WholeCatalogue->setObjectName(QStringLiteral("RadioButton_WholeCatalogue"));
    RadioButton_ListedBooks = new QRadioButton(GroupBox_Books);
    RadioButton_ListedBooks->setObjectName(QStringLiteral("RadioButton_ListedBooks"));
    books->addWidget(RadioButton_WholeCatalogue);
    books->addWidget(RadioButton_ListedBooks);
    body->addWidget(GroupBox_Books);

    CheckBox_ExportCovers = new QCheckBox(QStringLiteral("Export covers"), this);
    CheckBox_ExportCovers->setObjectName(QStringLiteral("CheckBox_ExportCovers"));
    body->addWidget(CheckBox_ExportCovers);
    Label_CoverFolder = new QLabel(QStringLiteral("Each cover as \"<book key>.jpg\", in a folder beside the CSV file\n"
                                                  "named after it: \"<file name> covers\"."),
                                   this);
    Label_CoverFolder->setObjectName(QStringLiteral("Label_CoverFolder"));
    Label_CoverFolder->setTextFormat(Qt::PlainText);
    Label_CoverFolder->setContentsMargins(22, 0, 0, 0);
    // Drawn in the placeholder colour and indented 22 pixels, so it reads as a note under the
    // covers box.
    Label_CoverFolder->setForegroundRole(QPalette::PlaceholderText);
    body->addWidget(Label_CoverFolder);

    CheckBox_SpreadsheetSafe = new QCheckBox(QStringLiteral("Safe for spreadsheets"), this);
    CheckBox_SpreadsheetSafe->setObjectName(QStringLiteral("CheckBox_SpreadsheetSafe"));
    CheckBox_SpreadsheetSafe->setChecked(true);
    CheckBox_SpreadsheetSafe->setToolTip(
        QStringLiteral("Texts beginning with =, +, - or @, and ISBNs, are written as =\"text\", so that a "
                       "spreadsheet shows them as they are instead of running a formula or rounding a number. "
                       "This program reads them back either way."));
    body->addWidget(CheckBox_SpreadsheetSafe);

    Label_Status = new QLabel(this);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    Label_Status->setTextFormat(Qt::PlainText);
    // The status line keeps one text line of height even when empty, so setting or clearing it
    // does not make the fixed-size dialog jump.
    Label_Status->setMinimumHeight(Label_Status->fontMetrics().height());
    body->addWidget(Label_Status);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->setSpacing(8);
    ProgressBar_Export = new QProgressBar(this);
    ProgressBar_Export->setObjectName(QStringLiteral("ProgressBar_Export"));
    ProgressBar_Export->setTextVisible(false);
    QSizePolicy keepPlace = ProgressBar_Export->sizePolicy();
    // The bar keeps its space while hidden, so the buttons stay put when it appears at the start
    // of an export.
    keepPlace.setRetainSizeWhenHidden(true);
    ProgressBar_Export->setSizePolicy(keepPlace);
    ProgressBar_Export->setMinimumWidth(160);
    ProgressBar_Export->hide();
    Button_Export = new QPushButton(QStringLiteral("Export..."), this);
    Button_Export->setObjectName(QStringLiteral("Button_Export"));
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(ProgressBar_Export, 1);
    buttons->addWidget(Button_Export);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    noDefaultButton();

    // Wraps a member handler so that each click runs it inside Guarded; the exception that
    // Button_ExportClick rethrows after tidying up goes to Guarded rather than straight into Qt's
    // signal dispatch.
    auto guarded = [this](void (TForm_Export::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Button_Export, &QPushButton::clicked, this, guarded(&TForm_Export::Button_ExportClick));
    connect(Button_Cancel, &QPushButton::clicked, this, guarded(&TForm_Export::Button_CancelClick));
    // Reports from work_ arrive through this connection; progress drops any that come once
    // exporting_ is clear.
    connect(&work_, &BackgroundWork::progressed, this, &TForm_Export::progress);
}

std::vector<qint64> TForm_Export::ListedBooks()
{
    return MainWindow().ListedBookIds();
}

void TForm_Export::FormShow()
{
    const qint64 whole = CatalogueBookCount();
    // With no book listed, the second choice is labelled "(none)" and disabled.
    const int listed = MainWindow().ListedBookCount();
    RadioButton_WholeCatalogue->setText(QStringLiteral("The whole catalogue (%1)").arg(BookCountText(whole)));
    RadioButton_ListedBooks->setText(listed > 0 ? QStringLiteral("The books now listed (%1)").arg(BookCountText(listed))
                                                : QStringLiteral("The books now listed (none)"));
    RadioButton_ListedBooks->setEnabled(listed > 0);
    // The whole catalogue is checked on every show, so a disabled listed choice is never the
    // selected one.
    RadioButton_WholeCatalogue->setChecked(true);
    // A status and a bar left over from a cancelled or failed export are cleared.
    Label_Status->clear();
    ProgressBar_Export->hide();
    Button_Export->setFocus();
}

void TForm_Export::progress(qint64 done, qint64 total)
{
    if (!exporting_)
        return;
    // total is clamped into 1..INT_MAX to fit the bar's int range: a total of 0 gives a range of
    // 0..1, and a total of 5,000,000,000 gives INT_MAX. done is clamped into 0..maximum, so with a
    // total above INT_MAX the bar fills once done passes INT_MAX.
    const int maximum = static_cast<int>(std::clamp<qint64>(total, 1, std::numeric_limits<int>::max()));
    // The range is set only when it changes; the first report also replaces the 0..0 busy range
    // set when the export starts.
    if (ProgressBar_Export->maximum() != maximum)
        ProgressBar_Export->setRange(0, maximum);
    ProgressBar_Export->setValue(static_cast<int>(std::clamp<qint64>(done, 0, maximum)));
}

void TForm_Export::Button_ExportClick()
{
    // The event loop keeps turning during an export, so a second click can arrive; it is ignored.
    if (exporting_)
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Export to CSV");
    request.filters = {{QStringLiteral("CSV files (*.csv)"), QStringLiteral("*.csv")}};
    request.defaultSuffix = QStringLiteral("csv");
    // The last chosen file is offered again by name and folder; the first time, the dialog offers
    // books.csv in the home folder.
    request.fileName = lastFile_.isEmpty() ? QStringLiteral("books.csv") : QFileInfo(lastFile_).fileName();
    request.directory = lastFile_.isEmpty() ? QDir::homePath() : QFileInfo(lastFile_).absolutePath();
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = Prompts().saveFileName(request);
    // A cancelled file dialog leaves everything as it was.
    if (!chosen)
        return;
    lastFile_ = *chosen;

    ExportRequest what;
    what.csvPath = *chosen;
    // The whole catalogue is exported unless the listed choice is checked. The ids are taken now,
    // in list order, before the worker starts.
    what.wholeCatalogue = !RadioButton_ListedBooks->isChecked();
    if (!what.wholeCatalogue)
        what.bookIds = ListedBooks();
    what.covers = CheckBox_ExportCovers->isChecked();
    what.spreadsheetSafe = CheckBox_SpreadsheetSafe->isChecked();

    Label_Status->setText(QStringLiteral("Exporting..."));
    // A 0..0 range shows the bar as busy until the first report gives it a real range.
    ProgressBar_Export->setRange(0, 0);
    ProgressBar_Export->show();
    ExportResult result;
    try {
        // The TransferRun lives only for the try block, so it ends before the status is set below,
        // whether run returns or throws.
        const TransferRun running(exporting_,
                                  {GroupBox_Books, CheckBox_ExportCovers, CheckBox_SpreadsheetSafe, Button_Export});
        // The connection string is captured by value and what by reference; run returns only after
        // the work has ended, so what outlives its use. The callback passes each report on, and
        // its return value, false once a cancel is asked, tells ExportBooks whether to go on.
        result = work_.run([connection = CatalogueConnectionString(), &what](BackgroundWork::Context& work) {
            return ExportBooks(
                connection, what,
                [&work](qint64 done, qint64 total) {
                    work.progress(done, total);
                    return !work.cancelRequested();
                },
                TransferConnection::Own);
        });
    } catch (...) {
        // On any exception the bar goes and the status says no file was written; the exception
        // then goes on to Guarded.
        ProgressBar_Export->hide();
        Label_Status->setText(QStringLiteral("The export failed; no file was written."));
        throw;
    }
    ProgressBar_Export->hide();
    // A cancelled run returns normally with cancelled set, and the form stays open for another
    // try.
    if (result.cancelled) {
        Label_Status->setText(QStringLiteral("The export was cancelled; no file was written."));
        return;
    }
    Label_Status->clear();
    QString text =
        QStringLiteral("%1 written to \"%2\".").arg(BookCountText(result.books), QDir::toNativeSeparators(*chosen));
    // The covers line is added only when covers were asked for, naming the folder that
    // CoverFolderFor derives from the CSV path; a count of 1 gives "cover", any other count
    // "covers".
    if (what.covers)
        text += QStringLiteral("\n%1 %2 written to \"%3\".")
                    .arg(QLocale().toString(result.covers),
                         result.covers == 1 ? QStringLiteral("cover") : QStringLiteral("covers"),
                         QDir::toNativeSeparators(CoverFolderFor(*chosen)));
    Prompts().messageBox(QCoreApplication::applicationName(), text);
    // The form closes only after a finished export and its message.
    accept();
}

void TForm_Export::Button_CancelClick()
{
    reject();
}

void TForm_Export::reject()
{
    // While exporting, Cancel, the close box and Escape all end here and only ask work_ to stop.
    // The form stays open; the run then ends with cancelled set, and Button_ExportClick reports
    // it.
    if (exporting_) {
        work_.cancel();
        Label_Status->setText(QStringLiteral("Cancelling..."));
        return;
    }
    DialogForm::reject();
}
