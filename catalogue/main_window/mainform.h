#pragma once

#include "database/catalogue_lock.h"
#include "database/dataset.h"
#include "main_window/book_list.h"
#include "widgets/picture_box.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundCompaction;
class CategoryTree;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QToolBar;

// A book or category command that exists three times (toolbar button, main-menu
// item, context-menu item); the three are always enabled together.
struct CommandGroup {
    QAction* toolButton = nullptr;
    QAction* menuItem = nullptr;
    QAction* contextItem = nullptr;
    void setEnabled(bool enabled) const;
    bool isEnabled() const;
};

// The catalogue's main window.
class TForm_Main : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm_Main(QWidget* parent = nullptr);
    ~TForm_Main() override;

    // The creation step: compaction of the catalogue, then the loads. Errors
    // leave it at the failing step. The compaction runs on a worker while an
    // event loop of this thread waits for it.
    void FormCreate();
    // The same step in two halves, for a window on show. BeginCreate() sets a
    // foreign journal aside and starts the compaction on a worker; until it
    // has ended, the window's commands are closed and the status bar says
    // why. `compacted` is then called on this thread, to go on with
    // FinishCreate(): the commands open again, an error of the compaction is
    // rethrown, then the lock and the loads.
    void BeginCreate(std::function<void()> compacted);
    void FinishCreate();
    // True while the start's compaction runs.
    bool IsCompacting() const;

    // ---- shell
    void ToolButton_NewbookClick();
    void ToolButton_EditbookClick();
    void ToolButton_NewcategoryClick();
    void ToolButton_EditcategoryClick();
    void ToolButton_PublisherClick();
    void ToolButton_AuthorClick();
    void ToolButton_FriendClick();
    void ToolButton_SearchClick();
    void Stat1Click();
    void About1Click();
    void ToolButton_BigiconClick();
    void ToolButton_SmalliconClick();
    void ToolButton_ListClick();
    void ToolButton_DetailsClick();
    void ShowCategory1Click();
    void Index1Click();
    void ToolButton_HelpClick();
    void OurHomePage1Click();
    void Exit1Click();

    // ---- book list
    void LoadAllBooks();
    void ListView_BookAdvancedCustomDrawItem(int row);
    void ListView_BookColumnClick(int column);
    void ListView_BookResize();
    void ListView_BookDeletion();
    void ListView_BookExit();
    void ListView_BookEnter();
    void A1Click();
    void B1Click();
    void C1Click();
    void D1Click();
    void E1Click();
    void F1Click();
    void G1Click();
    void H1Click();
    void I1Click();
    void J1Click();
    void K1Click();
    void L1Click();
    void M1Click();
    void N9Click();
    void O1Click();
    void P1Click();
    void Q1Click();
    void R1Click();
    void S1Click();
    void T1Click();
    void U1Click();
    void V1Click();
    void W1Click();
    void X1Click();
    void Y1Click();
    void Z1Click();

    // ---- category tree
    void LoadCategoryTree();
    void TreeView_CategoryClick();
    void TreeView_CategoryExit();
    // The tree's menu: every node collapsed, or every node expanded with the
    // selected one in view. Only what is on show changes.
    void CollapseAllCategoriesClick();
    void ExpandAllCategoriesClick();
    void CollectCategoryIDs(qint64 id);
    // Lists the books of a category's whole subtree, as a click on its node does.
    void ListBooksOfCategory(qint64 id);
    // Reads the books of the categories in CategoryIDs into BookInfos.
    void ReadBooksOfCategories();
    // Up to this many categories, a click reads their books through the
    // index; more, and one pass over every book is cheaper.
    static constexpr std::size_t kIndexedCategoryLimit = 200;

    // ---- what the list shows: a category's subtree, or what a search found
    // The search form listed what a search for `text` found: `condition` is
    // the statement's where clause, its ?1 taking `pattern`. The list says
    // so until a category's books are listed again.
    void SearchListed(const QString& text, const QString& condition, const QString& pattern);
    bool SearchIsListed() const { return listedSearch_.has_value(); }
    // Whether a stored book belongs in the list as it stands: its category
    // is in the listed category's subtree, or it matches the listed search.
    bool BelongsInList(const QString& bookId, qint64 categoryKey);
    // A note in the status bar, shown until the next one.
    void ShowStatusMessage(const QString& text);

    // ---- details panel
    void ListView_BookSelectItem();
    void Edit_ViewBook_OnloanChange();

    // ---- deletion
    void ToolButton_DeletebookClick();
    void ToolButton_DelcategoryClick();

    // ---- backup and restore
    void BackupDate1Click();
    void RestoreDate1Click();

    // ---- import and export
    void ExportCsv1Click();
    void ImportCsv1Click();
    // After books came in: the category tree read again, the category
    // selected (the root when it is gone) and the books of its subtree listed.
    void ShowImportedBooks(qint64 categoryId);

    // ---- names that books store, changed by other forms
    // The books of these keys now store `name` (their category, author,
    // publisher or friend was renamed): their list rows, and the details
    // panel when it shows one of them, show it too. Other books are left alone.
    void BooksRenamed(BookNameField field, const std::unordered_set<std::string>& bookIds, const QString& name);

    // ---- state shared by the main window's parts
    BookListView* ListView_Book = nullptr;
    QFrame* Panel_Category = nullptr;
    CategoryTree* TreeView_Category = nullptr;
    QWidget* Panel_ViewBook = nullptr;
    QProgressBar* ProgressBar_Temp = nullptr;
    QMenu* PopupMenu_ListView_Book = nullptr;
    QMenu* PopupMenu_TreeList_Category = nullptr;
    QMenu* Menu_CharSort = nullptr;
    Dataset ADO_Main;
    // The category tree's rows: open from the tree's load to the end of the
    // program; its current row is the selected node's category.
    Dataset ADO_Category;

    // The details panel.
    PictureBox* ViewBook_Image = nullptr;
    QTabWidget* PageControl_ViewBook = nullptr;
    QLineEdit* Edit_ViewBook_Title = nullptr;
    QLineEdit* Edit_ViewBook_Category = nullptr;
    QLineEdit* Edit_ViewBook_Author = nullptr;
    QLineEdit* Edit_ViewBook_Publisher = nullptr;
    QLineEdit* Edit_ViewBook_Language = nullptr;
    QLineEdit* Edit_ViewBook_Price = nullptr;
    QLineEdit* Edit_ViewBook_ISBN = nullptr;
    QLineEdit* Edit_ViewBook_Pages = nullptr;
    QLineEdit* Edit_ViewBook_BuyPrice = nullptr;
    QLineEdit* Edit_ViewBook_Volume = nullptr;
    QLineEdit* Edit_ViewBook_BuyAddress = nullptr;
    QLineEdit* Edit_ViewBook_Edition = nullptr;
    QLineEdit* Edit_ViewBook_PubDate = nullptr;
    QLineEdit* Edit_ViewBook_BuyDate = nullptr;
    QLineEdit* Edit_ViewBook_IsReaded = nullptr;
    QLineEdit* Edit_ViewBook_Review = nullptr;
    QLineEdit* Edit_ViewBook_Onloan = nullptr;
    QLineEdit* Edit_ViewBook_Friend = nullptr;
    QLineEdit* Edit_ViewBook_OnloanDate = nullptr;
    QPlainTextEdit* Edit_ViewBook_Memo = nullptr;
    // The Book_ID of the book the details panel shows ("" when it shows none).
    const QString& ViewBookId() const { return viewBookId_; }
    // Empties every field of the panel (the picture stays).
    void ClearViewBookFields();
    // Empties every field and shows "(No Image)": the panel then shows no book.
    void BlankViewBook();
    // Shows the book of the one selected row, read afresh from the catalogue;
    // with several rows or none selected, no book.
    void ShowSelectedBook();

    CommandGroup EditBookGroup;
    CommandGroup DeleteBooksGroup;
    CommandGroup EditCategoryGroup;
    CommandGroup DeleteCategoryGroup;

    qint64 SelectedCategory_ID = 0;
    std::vector<qint64> CategoryIDs;
    std::vector<ListView_BookInfo> BookInfos;
    ListView_BookInfo TempBookInfo;

    int SortColumn = 0;
    std::array<bool, BookListColumnCount> SortAscending{};
    bool SelectItemEnabled = true;

    // The progress bar moves this often while a list fills (in steps of the
    // whole); the fill runs inside one handler, so nothing else paints it.
    static constexpr int kProgressSteps = 100;
    static constexpr int kProgressPaintMs = 40;
    // Work that has run this long shows the busy cursor (and a progress bar
    // kept back until then), and the window is repainted.
    int BusyAfterMs = 500;
    // How long the status bar tells where the last backup went.
    static constexpr int kBackupMessageMs = 30000;
    // How long the start waits for a replacement of the catalogue under way.
    static constexpr int kCatalogueLockWaitMs = 30000;

    // The home page the Help menu opens; empty when none was configured at
    // build time (Help then opens the guide's "About" section).
    static QString HomePageAddress();
    // The restore tool's program file, beside this program.
    static constexpr const char* kRestoreToolFileName = "vellixrdata";
    // The user guide beside the programs.
    static QString HelpFile();

    // ---- the user's layout, kept between runs in the per-user settings
    void SaveLayout() const;
    // Applies a saved layout; true when it held a window size and place.
    bool RestoreLayout();
    static QString LayoutSettingsFile();

protected:
    void closeEvent(QCloseEvent* event) override;

protected:
    // Keeps the details panel to at most half of the book side's height.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const char* name, const QString& caption, const char* icon = nullptr);
    void buildMenus();
    void buildToolBars();
    void buildContextMenus();
    void buildPanels();
    void buildViewBookPanel();
    void buildStatusBar();
    void connectHandlers();
    void ReSort();
    void JumpToLetter(char letter);
    // Long work inside one handler, from construction to destruction: the
    // progress steps turn the busy cursor on once it has run BusyAfterMs;
    // it goes when the work ends, however it ends.
    class LongWork {
    public:
        explicit LongWork(TForm_Main* form);
        ~LongWork();
        LongWork(const LongWork&) = delete;
        LongWork& operator=(const LongWork&) = delete;

    private:
        TForm_Main* form_;
    };
    // Sets the progress bar up; it shows at once, or (showNow false) only
    // once the work has run BusyAfterMs.
    void ShowProgress(int maximum, bool showNow = true);
    // Moves the progress bar to a value; it is repainted at most every few
    // milliseconds, so that a short fill does not spend its time painting.
    void AdvanceProgress(int value);
    // The book commands as the list's selection calls for them.
    void UpdateBookCommands();
    // The view commands checked for the list's view style, the category
    // commands for the panel's visibility; the count panel for the list.
    void ShowViewState();
    void ShowBookCount();
    void OpenHelp();
    // Keyboard shortcuts and accessible names, after the menus and toolbars.
    void assignShortcuts();

    // The Book_ID of the book the details panel shows ("" when it shows none).
    QString viewBookId_;
    QElapsedTimer progressPainted_;
    QElapsedTimer longWork_;
    int viewBookHeight_ = -1; // the details' height the user chose (-1: none)
    bool busy_ = false;
    QLabel* statusPanel0_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
    QLabel* statusCount_ = nullptr;
    // What a search listed; nothing while a category's books are listed.
    struct ListedSearch {
        QString text;
        QString condition;
        QString pattern;
    };
    std::optional<ListedSearch> listedSearch_;
    // Over the list and in the status bar: what search is listed (hidden
    // while a category's books are).
    QLabel* listingLine_ = nullptr;
    QLabel* statusListing_ = nullptr;
    void ShowListing();
    void ForgetSearch();
    // Held shared from the creation step to the end: while this program runs,
    // nothing replaces its catalogue.
    std::unique_ptr<CatalogueLock> catalogueLock_;
    // The start's compaction; waited for when the window goes. Closing the
    // window meanwhile closes it once the creation step is through.
    std::unique_ptr<BackgroundCompaction> compaction_;
    bool closeAfterCompaction_ = false;
    void ShowCompacting(bool compacting);
};

// The question asked before deleting this many books.
QString DeleteBooksQuestion(std::size_t count);

extern TForm_Main* Form_Main;
