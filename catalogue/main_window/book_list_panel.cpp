// The book list panel: what the list shows, its order, and the progress of
// the work that fills it.

#include "main_window/book_list_panel.h"

#include "database/connection_string.h"
#include "main_window/cover_shelf.h"
#include "widgets/line_boxes.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

BookListPanel::BookListPanel(QStatusBar* statusBar, QWidget* parent)
    : QWidget(parent), reader_(new BookListReader(this)), statusBar_(statusBar)
{
    setObjectName(QStringLiteral("Panel_Book"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The list, under a line that says when it shows what a search found.
    listingLine_ = new QLabel(this);
    listingLine_->setObjectName(QStringLiteral("Label_Listing"));
    listingLine_->setTextFormat(Qt::PlainText);
    listingLine_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 3px 6px; }"));
    listingLine_->hide();
    layout->addWidget(listingLine_);
    ListView_Book = new BookListView(this);
    layout->addWidget(ListView_Book, 1);
    covers_ = std::make_unique<CoverShelf>(CatalogueConnectionString());
    ListView_Book->setCoverShelf(covers_.get());
    connect(covers_.get(), &CoverShelf::coverArrived, this, &BookListPanel::ShowArrivedCover);
    // A refill or a removal: what was asked for rows now gone is not read.
    connect(ListView_Book->model(), &QAbstractItemModel::modelAboutToBeReset, covers_.get(), &CoverShelf::dropRequests);

    // What search the list shows, while it shows one.
    statusListing_ = new QLabel(statusBar_);
    statusListing_->setObjectName(QStringLiteral("StatusBar_Main_Listing"));
    statusListing_->setTextFormat(Qt::PlainText);
    statusListing_->setFrameShape(QFrame::Panel);
    statusListing_->setFrameShadow(QFrame::Sunken);
    statusListing_->hide();
    statusBar_->insertPermanentWidget(0, statusListing_);

    // Shown in the status bar while the list loads, at left 205, top 3.
    ProgressBar_Temp = new QProgressBar(statusBar_);
    ProgressBar_Temp->setObjectName(QStringLiteral("ProgressBar_Temp"));
    ProgressBar_Temp->setTextVisible(false);
    ProgressBar_Temp->hide();
}

BookListPanel::~BookListPanel()
{
    ListView_Book->setCoverShelf(nullptr);
    covers_.reset();
}

void BookListPanel::LoadAllBooks()
{
    const LongWork work(this);
    ForgetSearch();
    ListView_Book->clear();
    std::optional<std::vector<ListView_BookInfo>> rows = ReadRows([](Dataset& books, const ReadProgress& progress) {
        books.setCommandText(QStringLiteral("select * from book"));
        books.open();
        const int count = books.recordCount();
        if (progress.started)
            progress.started(count);
        std::vector<ListView_BookInfo> read;
        read.reserve(static_cast<std::size_t>(count));
        const BookRowReader reader(books);
        for (int i = 0; i < count; ++i, books.next()) {
            read.push_back(reader.read());
            if (progress.advanced)
                progress.advanced(i);
        }
        return read;
    });
    if (rows)
        ListView_Book->model()->appendRows(std::move(*rows));
}

std::optional<std::vector<ListView_BookInfo>> BookListPanel::ReadRows(const BookRowsRead& read)
{
    const auto hide = qScopeGuard([this] { HideProgress(); });
    return reader_->read(CatalogueConnectionString(), read,
                         {[this](int total) { ShowProgress(total); }, [this](int done) { AdvanceProgress(done); }});
}

void BookListPanel::PrepareReading(BookListReader::Warming warming)
{
    reader_->prepare(CatalogueConnectionString(), std::move(warming));
}

// ---------------------------------------------------------------- covers

void BookListPanel::ForgetCover(const QString& bookId)
{
    covers_->forget(BookKeyOf(bookId.toStdString()));
}

void BookListPanel::ShowArrivedCover(qint64 book, int row)
{
    QListView* icons = ListView_Book->iconView();
    const BookListModel* model = ListView_Book->model();
    // The row the cover was asked for, when it still holds the book (a sort
    // or a removal may have moved it); the whole view otherwise.
    if (row >= 0 && row < model->rowCount() && BookKeyOf(model->row(row).view(ColId)) == book)
        icons->update(model->index(row, 0));
    else
        icons->viewport()->update();
}

// ---------------------------------------------------------------- order

void BookListPanel::ReSort()
{
    ListView_Book->model()->sortBy(SortColumn, SortAscending[static_cast<std::size_t>(SortColumn)]);
}

void BookListPanel::ListView_BookColumnClick(int column)
{
    SortColumn = column;
    bool& ascending = SortAscending[static_cast<std::size_t>(column)];
    // A click on the column the rows are sorted by turns them round; another
    // column goes the way its own flag says.
    const BookListModel* model = ListView_Book->model();
    if (model->sortedColumn() == column)
        ascending = !model->sortedAscending();
    ReSort();
    ascending = !ascending;
}

void BookListPanel::JumpToLetter(char letter)
{
    // A list in the store's order is put in title order, A to Z, first; an
    // order the user chose stays as it is.
    if (ListView_Book->model()->sortedColumn() < 0) {
        SortColumn = ColTitle;
        SortAscending[ColTitle] = true;
        ReSort();
        SortAscending[ColTitle] = false; // the next click on "Title" turns it round
    }
    const char lower = static_cast<char>(letter - 'A' + 'a');
    const BookListModel* model = ListView_Book->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const std::string_view caption = model->row(row).view(ColTitle);
        if (!caption.empty() && (caption.front() == letter || caption.front() == lower)) {
            // The found row alone, in view: a jump never adds to what a
            // later command (delete) acts on.
            ListView_Book->selectOnly(row);
            ListView_Book->currentView()->setFocus();
            return;
        }
    }
}

// ---------------------------------------------------------------- what is listed

void BookListPanel::SearchListed(const QString& text, const QString& condition, const QString& pattern)
{
    listedSearch_ = ListedSearch{text, condition, pattern};
    ShowListing();
}

void BookListPanel::ForgetSearch()
{
    listedSearch_.reset();
    ShowListing();
}

void BookListPanel::ShowListing()
{
    if (!listedSearch_) {
        listingLine_->hide();
        statusListing_->hide();
        return;
    }
    const int count = ListView_Book->rowCount();
    // A pasted page as the searched text is cut short; the line shows its
    // beginning.
    const QString searched = Shortened(listedSearch_->text, 60);
    const QString text =
        QStringLiteral("Search: \u201c%1\u201d \u2014 %2 %3")
            .arg(searched, QLocale().toString(count), count == 1 ? QStringLiteral("book") : QStringLiteral("books"));
    listingLine_->setText(text);
    listingLine_->show();
    statusListing_->setText(QStringLiteral("  ") + text + QStringLiteral("  "));
    statusListing_->show();
}

bool BookListPanel::SearchMatches(const QString& bookId) const
{
    if (!listedSearch_)
        return false;
    // The search's own statement, narrowed to the book.
    Dataset match(CatalogueConnectionString());
    match.setCommandText(QStringLiteral("select * from Book where (%1) and Book_ID=?2").arg(listedSearch_->condition));
    match.setParameter(1, listedSearch_->pattern);
    match.setParameter(2, bookId);
    match.open();
    return match.recordCount() > 0;
}

// ---------------------------------------------------------------- long work

BookListPanel::LongWork::LongWork(BookListPanel* panel) : panel_(panel)
{
    panel_->longWork_.start();
}

BookListPanel::LongWork::~LongWork()
{
    panel_->longWork_.invalidate();
    if (panel_->busy_) {
        panel_->busy_ = false;
        QApplication::restoreOverrideCursor();
    }
}

void BookListPanel::ShowProgress(int maximum, bool showNow)
{
    ProgressBar_Temp->setParent(statusBar_);
    ProgressBar_Temp->setGeometry(205, 3, 200, std::max(10, statusBar_->height() - 6));
    ProgressBar_Temp->setValue(0); // before the range, which would move it otherwise
    ProgressBar_Temp->setRange(0, maximum);
    ProgressBar_Temp->setVisible(showNow);
    ProgressBar_Temp->raise();
    progressPainted_.start();
}

void BookListPanel::AdvanceProgress(int value)
{
    if (!busy_ && longWork_.isValid() && longWork_.elapsed() >= BusyAfterMs) {
        // From here on the user sees that the work goes on: the busy cursor,
        // the progress bar, and the whole window painted afresh (a question
        // answered just before may have left its place unpainted).
        busy_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ProgressBar_Temp->show();
        ProgressBar_Temp->setValue(value);
        window()->repaint();
        progressPainted_.restart();
        return;
    }
    ProgressBar_Temp->setValue(value);
    if (progressPainted_.hasExpired(kProgressPaintMs)) {
        ProgressBar_Temp->repaint();
        progressPainted_.restart();
    }
}

void BookListPanel::HideProgress()
{
    ProgressBar_Temp->hide();
}
