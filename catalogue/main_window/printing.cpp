// The listed books on paper (File > Print..., with its preview) and in a PDF
// file (File > Export to PDF...).

#include "main_window/mainform.h"

#include "common/prompt.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "import_export/transfer_run.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_tree.h"
#include "pictures/jpeg_codec.h"
#include "printing/list_printing.h"
#include "transfer/book_transfer.h"
#include "widgets/background_work.h"
#include "widgets/line_boxes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>

#include <QScopeGuard>

#include <memory>

namespace {

// A book's cover, small, read through a connection of the reader's own
// (opened on the thread that first asks).
class CoverReader {
public:
    QImage cover(const QString& bookId)
    {
        if (!connection_) {
            connection_ = OwnConnectionOf(CatalogueConnectionString());
            read_ = std::make_unique<Statement>(*connection_,
                                                QStringLiteral("SELECT Book_Image FROM Book WHERE Book_ID=?1"));
        }
        // Prepared once, stepped once a row.
        Statement& read = *read_;
        read.bindInt64(1, bookId.toLongLong());
        QByteArray bytes;
        if (read.step() && read.columnKind(0) != Statement::Kind::Null)
            bytes = read.columnBytes(0);
        read.reset();
        if (bytes.isEmpty())
            return {};
        try {
            return DecodeJpeg(bytes, QSize(150, 200));
        } catch (...) {
            return {}; // a picture that does not read is left out
        }
    }

private:
    std::shared_ptr<Connection> connection_;
    std::unique_ptr<Statement> read_; // goes before its connection
};

} // namespace

bool TForm_Main::PrintsCovers() const
{
    return findChild<QAction*>(QStringLiteral("PrintCovers1"))->isChecked();
}

PrintedList TForm_Main::ListAsPrinted(bool covers) const
{
    PrintedList list;
    if (Panel_Book->SearchIsListed()) {
        list.heading = QStringLiteral("Search results");
    } else {
        // The category's path from the top of the tree.
        QStringList names;
        for (qint64 key = TreeView_Category->selectedKey(); key != 0; key = TreeView_Category->parentOf(key))
            names.prepend(TreeView_Category->textOf(key));
        list.heading = names.join(QLatin1String(kCategoryPathSeparator));
    }
    list.filter = ListView_Book->model()->filterText().trimmed();
    list.date = QDate::currentDate();
    // The report view's columns as they are shown: in their order, the hidden
    // ones left out, the key never.
    const QHeaderView* header = ListView_Book->reportView()->header();
    std::vector<int> shown;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 0 || column == ColId || header->isSectionHidden(column))
            continue;
        shown.push_back(column);
        list.columns.push_back({ListView_Book->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                                header->sectionSize(column)});
    }
    // The rows as the list shows them now (its sort, its filter).
    auto rows = std::make_shared<std::vector<ListView_BookInfo>>();
    const BookListModel* model = ListView_Book->model();
    rows->reserve(static_cast<std::size_t>(model->rowCount()));
    for (int row = 0; row < model->rowCount(); ++row)
        rows->push_back(model->row(row));
    list.rowCount = static_cast<qsizetype>(rows->size());
    list.text = [rows, shown](qsizetype row, int column) {
        return (*rows)[static_cast<std::size_t>(row)].text(shown[static_cast<std::size_t>(column)]);
    };
    if (covers) {
        auto reader = std::make_shared<CoverReader>();
        list.cover = [rows, reader](qsizetype row) {
            return reader->cover((*rows)[static_cast<std::size_t>(row)].text(ColId));
        };
    }
    return list;
}

void TForm_Main::Print1Click()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Tomekeep"));
    // Portrait or landscape as the columns need; turned in the preview, the
    // pages are laid out again for the paper as it then is.
    printer.setPageOrientation(PrintedOrientation(printer, ListAsPrinted(PrintsCovers())));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(QStringLiteral("Print"));
    // "With covers" in the preview's own tool bar, the same choice as the
    // File menu's.
    QAction* covers = findChild<QAction*>(QStringLiteral("PrintCovers1"));
    if (QToolBar* tools = preview.findChild<QToolBar*>()) {
        tools->addSeparator();
        tools->addAction(covers);
    }
    QPrintPreviewWidget* pages = preview.findChild<QPrintPreviewWidget*>();
    const auto again = connect(covers, &QAction::toggled, &preview, [pages] {
        if (pages)
            pages->updatePreview();
    });
    QString failure;
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this, &failure](QPrinter* paper) {
        // Thrown here, an error would cross the dialog's event loop: it is
        // kept and reported once the dialog is closed.
        // The preview asks for its pages on the window's thread: a long
        // list keeps the window busy meanwhile, and says so.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        try {
            PaintBookList(*paper, ListAsPrinted(PrintsCovers()));
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    preview.exec();
    disconnect(again);
    if (!failure.isEmpty())
        throw FileError(failure);
}

void TForm_Main::ExportPdf1Click()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Export to PDF");
    request.filters = {{QStringLiteral("PDF files (*.pdf)"), QStringLiteral("*.pdf")}};
    request.defaultSuffix = QStringLiteral("pdf");
    request.fileName = lastPdf_.isEmpty() ? QStringLiteral("books.pdf") : QFileInfo(lastPdf_).fileName();
    request.directory = lastPdf_.isEmpty() ? QDir::homePath() : QFileInfo(lastPdf_).absolutePath();
    const std::optional<QString> chosen = Prompts().saveFileName(request);
    if (!chosen)
        return;
    lastPdf_ = *chosen;
    PrintedList list = ListAsPrinted(PrintsCovers());
    const qsizetype count = list.rowCount;
    // Written on a worker while the window repaints; the list's rows are a
    // copy of their own.
    statusPanel0_->setText(QStringLiteral("  Writing the PDF..."));
    const auto done = qScopeGuard([this] { statusPanel0_->setText(QStringLiteral("  Tomekeep")); });
    BackgroundWork work;
    work.run([&list, path = *chosen](BackgroundWork::Context&) { WriteBookListPdf(path, list); },
             QEventLoop::ExcludeUserInputEvents);
    ShowStatusMessage(QStringLiteral("The list of %1 was written to \"%2\".")
                          .arg(BookCountText(count), QDir::toNativeSeparators(*chosen)));
}
