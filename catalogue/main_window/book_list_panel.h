#pragma once

#include "main_window/book_list.h"
#include "main_window/book_list_reader.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class CoverShelf;
class QLabel;
class QProgressBar;
class QStatusBar;

// The book list panel: the list in its four views under a line that says
// when it shows what a search found, its sorting and letter jumps, and the
// progress of the long work that fills it (a bar in the window's status bar).
class BookListPanel : public QWidget {
    Q_OBJECT
public:
    // The progress bar and the search's line of the status bar go into `statusBar`.
    BookListPanel(QStatusBar* statusBar, QWidget* parent = nullptr);
    // The cover shelf's worker is stopped and waited for before the list goes.
    ~BookListPanel() override;

    // Every book of the catalogue, in the store's order.
    void LoadAllBooks();
    // Runs a read of rows for the list (see BookListReader), the progress bar
    // following it; nothing when a later read took its place, which then
    // fills the list.
    std::optional<std::vector<ListView_BookInfo>> ReadRows(const BookRowsRead& read);
    // Opens the reading connection ahead of the first read, without waiting
    // (see BookListReader::prepare).
    void PrepareReading(BookListReader::Warming warming = {});

    // ---- covers of the "Big Icon" view
    // The shelf the list takes them from (read on a worker, see CoverShelf).
    CoverShelf* Covers() const { return covers_.get(); }
    // A book's cover changed: its row shows it as stored now. (Keys are
    // never handed out again, and a refill or an import changes no stored
    // cover: what the shelf holds stays right through them.)
    void ForgetCover(const QString& bookId);

    // ---- sorting and jumps
    // A click on a column's header: the column the rows are sorted by turns
    // round; another column goes the way its own flag says.
    void ListView_BookColumnClick(int column);
    void ReSort();
    // The first row whose title starts with the letter, alone selected and in view.
    void JumpToLetter(char letter);
    int SortColumn = 0;
    std::array<bool, BookListColumnCount> SortAscending{};

    // ---- what is listed: a category's subtree, or what a search found
    void SearchListed(const QString& text, const QString& condition, const QString& pattern);
    void ForgetSearch();
    bool SearchIsListed() const { return listedSearch_.has_value(); }
    // Whether a stored book matches the listed search.
    bool SearchMatches(const QString& bookId) const;
    // The line over the list and in the status bar, for the rows listed now.
    void ShowListing();

    // ---- long work
    // Long work, from construction to destruction: the progress steps turn
    // the busy cursor on once it has run BusyAfterMs; it goes when the work
    // ends, however it ends.
    class LongWork {
    public:
        explicit LongWork(BookListPanel* panel);
        ~LongWork();
        LongWork(const LongWork&) = delete;
        LongWork& operator=(const LongWork&) = delete;

    private:
        BookListPanel* panel_;
    };
    // Sets the progress bar up for `maximum` steps; it shows at once, or
    // (showNow false) only once the work has run BusyAfterMs.
    void ShowProgress(int maximum, bool showNow = true);
    // Moves the progress bar to a value; it is repainted at most every few
    // milliseconds, so that a short fill does not spend its time painting.
    void AdvanceProgress(int value);
    void HideProgress();
    static constexpr int kProgressPaintMs = 40;
    // Work that has run this long shows the busy cursor (and a progress bar
    // kept back until then), and the window is repainted.
    int BusyAfterMs = 500;

    BookListView* ListView_Book = nullptr;
    QProgressBar* ProgressBar_Temp = nullptr;

private:
    // A cover came: the row it came for paints again.
    void ShowArrivedCover(qint64 book, int row);

    BookListReader* reader_;
    std::unique_ptr<CoverShelf> covers_;
    QStatusBar* statusBar_;
    QLabel* listingLine_ = nullptr;   // over the list
    QLabel* statusListing_ = nullptr; // in the status bar
    QElapsedTimer progressPainted_;
    QElapsedTimer longWork_;
    bool busy_ = false;
    // What a search listed; nothing while a category's books are listed.
    struct ListedSearch {
        QString text;
        QString condition;
        QString pattern;
    };
    std::optional<ListedSearch> listedSearch_;
};
