#pragma once

#include "database/catalogue_lock.h"
#include "database/dataset.h"
#include "main_window/book_list.h"
#include "main_window/catalogue_window.h"
#include "printing/list_printing.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundCompaction;
class BackgroundWork;
class BookListPanel;
class BookListView;
class CategoryPanel;
class CategoryTree;
class ViewBookPanel;
class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;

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
class TForm_Main : public QMainWindow, public CatalogueWindow {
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
    // True when the creation step stopped because another window (of any
    // user or login) has the catalogue open.
    bool CatalogueOpenElsewhere() const { return windowLock_ && windowLock_->available() && !windowLock_->acquired(); }
    // True while the start's compaction runs.
    bool IsCompacting() const;
    // The window's commands (every menu item, button and key that runs a
    // handler, but Exit) are closed from the window's making until every
    // form they open exists: nothing triggered meanwhile runs. Opened once,
    // when the forms are made; each then shows the state the window's
    // selection and undo call for.
    void OpenCommands();
    bool CommandsOpen() const { return commandsOpen_; }

    // ---- shell
    void ToolButton_NewbookClick();
    void ToolButton_EditbookClick();
    void ToolButton_NewcategoryClick();
    void ToolButton_EditcategoryClick();
    void ToolButton_PublisherClick();
    void ToolButton_AuthorClick();
    void ToolButton_FriendClick();
    // The loans window, and lending the selected book (the list's menu).
    void ToolButton_LoansClick();
    void LendBook1Click();
    // Sets fields of every selected book at once.
    void EditSelectedBooks1Click();
    // The listed books on paper, after a preview (File > Print..., Ctrl+P),
    // and in a PDF file (File > Export to PDF...); with small covers when
    // "Print with Covers" is ticked.
    void Print1Click();
    void ExportPdf1Click();
    bool PrintsCovers() const;
    // The listed books as the list shows them: its visible columns in their
    // order and widths, its rows in its order under its filter.
    PrintedList ListAsPrinted(bool covers) const;
    // Takes the last change of books back (Edit > Undo, Ctrl+Z).
    void Undo1Click();
    // The list and the details panel after a change was taken back.
    void ShowUndoneChange(const BooksChange& change);
    // The list and tree after an import was taken back.
    void ShowImportTakenBack(const ImportedBooks& imported);
    // The tree read again, its selected category kept when it is still
    // there, and the listing read anew: after books came back or went.
    void ShowCatalogueAgain();
    void ToolButton_SearchClick();
    // The filter box changed: the list shows the listed books its words find.
    void Edit_FilterChange(const QString& text);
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
    // Books dragged from the list onto a category move there, in one
    // transaction; a drop on the root, or of books already there, does nothing.
    void TreeView_CategoryDragDrop(qint64 key, const std::vector<qint64>& books);
    void ExpandAllCategoriesClick();
    // Lists the books of a category's whole subtree, as a click on its node does.
    void ListBooksOfCategory(qint64 id);

    // ---- details panel
    void ListView_BookSelectItem();
    void Edit_ViewBook_OnloanChange();

    // ---- deletion
    void ToolButton_DeletebookClick();
    void ToolButton_DelcategoryClick();

    // ---- backup and restore
    void BackupDate1Click();
    void RestoreDate1Click();
    // The automatic backups' settings.
    void AutoBackup1Click();
    // The creation step's daily backup, once the catalogue is compacted and
    // held and the shared connection open, before the loads: when the user's
    // settings want one and the day has none yet, the catalogue is copied on
    // a worker (MakeDailyBackup). The window repaints and the user's input
    // waits until every byte is read; the copy is flushed, renamed and the
    // folder thinned on the worker while the start goes on. It never fails
    // the start: a failure is said once, in the status bar.
    void DailyBackupAtStart();
    // True while the day's backup is still being written.
    bool IsBackingUp() const;

    // ---- import and export
    void ExportCsv1Click();
    void ImportCsv1Click();

    // ---- what other windows ask of this one
    std::vector<qint64> ListedBookIds() const override;
    int ListedBookCount() const override;
    QString SelectedBookId() const override;
    void ClearListedBooks() override;
    void AppendListedBooks(std::vector<ListView_BookInfo> rows) override;
    void SearchListed(const QString& text, const QString& condition, const QString& pattern) override;
    bool SearchIsListed() const override;
    bool BelongsInList(const QString& bookId, qint64 categoryKey) override;
    void BookAdded(ListView_BookInfo row) override;
    void BookChanged(const ListView_BookInfo& row) override;
    void BookLeftListing(const QString& bookId) override;
    void LoansChanged(const std::unordered_set<std::string>& bookIds, const QString& state,
                      const std::optional<QString>& friendName) override;
    void KeepForUndo(const QString& what, UndoableBooks change) override;
    void BooksEdited(const std::unordered_set<std::string>& bookIds,
                     const std::vector<std::pair<BookListColumn, QString>>& texts,
                     std::optional<qint64> categoryKey) override;
    void BooksRenamed(BookNameField field, const std::unordered_set<std::string>& bookIds,
                      const QString& name) override;
    void ShowImportedBooks(qint64 categoryId) override;
    qint64 SelectedCategoryKey() const override;
    QString SelectedCategoryText() const override;
    bool HasCategory(qint64 key) const override;
    void AddCategory(qint64 parentKey, const QString& name) override;
    void RenameCategory(qint64 key, const QString& name) override;
    void ReloadCategories() override;
    void ShowStatusMessage(const QString& text) override;

    // ---- the panels
    CategoryPanel* Panel_Category = nullptr;
    BookListPanel* Panel_Book = nullptr;
    ViewBookPanel* Panel_ViewBook = nullptr;
    QMenu* PopupMenu_ListView_Book = nullptr;
    QMenu* PopupMenu_TreeList_Category = nullptr;
    QMenu* Menu_CharSort = nullptr;
    // The window's book rows: the ones book deletion deletes.
    Dataset ADO_Main;

    // The Book_ID of the book the details panel shows ("" when it shows none).
    const QString& ViewBookId() const;
    // Empties every field of the panel (the picture stays).
    void ClearViewBookFields();
    // Empties every field and shows "(No Image)": the panel then shows no book.
    void BlankViewBook();
    // Shows the book of the one selected row, read afresh from the catalogue;
    // with several rows or none selected, no book.
    void ShowSelectedBook();

    CommandGroup EditBookGroup;
    CommandGroup DeleteBooksGroup;
    // Edit Selected Books: the menu's item and the list's; two books or more.
    CommandGroup EditSelectedGroup;
    // What Edit > Undo takes back, and how the item names it.
    struct UndoableChange {
        QString what;
        UndoableBooks change;
    };
    std::optional<UndoableChange> undoable_;
    CommandGroup EditCategoryGroup;
    CommandGroup DeleteCategoryGroup;

    bool SelectItemEnabled = true;

    // How long the status bar tells where the last backup went.
    static constexpr int kBackupMessageMs = 30000;
    // What the status bar keeps around a message: its margins, the size grip.
    static constexpr int kStatusMessageMargins = 40;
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
    void buildStatusBar();
    void connectHandlers();
    // The book commands as the list's selection calls for them.
    void UpdateBookCommands();
    // Every command that follows the list's selection (the book commands,
    // Lend), as the selection stands now.
    void ShowSelectionCommands();
    // The view commands checked for the list's view style, the category
    // commands for the panel's visibility; the count panel for the list.
    void ShowViewState();
    void ShowBookCount();
    void OpenHelp();
    // Keyboard shortcuts and accessible names, after the menus and toolbars.
    void assignShortcuts();

    bool commandsOpen_ = false;
    // Holds every command closed until OpenCommands(): an action in a
    // disabled group is off and cannot be triggered, and the state it is
    // given meanwhile shows once the group opens.
    std::vector<QActionGroup*> commandGates_;
    int viewBookHeight_ = -1; // the details' height the user chose (-1: none)
    QLabel* statusPanel0_ = nullptr;
    QString lastPdf_; // the last PDF written, offered again
    QLabel* statusPanel1_ = nullptr;
    QLabel* statusCount_ = nullptr;
    QLineEdit* filterBox_ = nullptr; // in the toolbar, "Edit_Filter"
    // The panels' lists, for short.
    BookListView* ListView_Book = nullptr;
    CategoryTree* TreeView_Category = nullptr;
    // Held shared from the creation step to the end: while this program runs,
    // nothing replaces its catalogue.
    std::unique_ptr<CatalogueLock> catalogueLock_;
    // Held from the creation step to the end: no other window on this
    // catalogue.
    std::unique_ptr<CatalogueLock> windowLock_;
    // The start's compaction; waited for when the window goes. Closing the
    // window meanwhile closes it once the creation step is through.
    std::unique_ptr<BackgroundCompaction> compaction_;
    bool closeAfterCompaction_ = false;
    void ShowCompacting(bool compacting);
    // The day's backup; waited for when the window goes.
    std::unique_ptr<BackgroundWork> dailyBackup_;
    void DailyBackupEnded();
    // A failure of the day's backup, in the status bar until the next message.
    void ShowDailyBackupFailure(const QString& text);
};

// The question asked before books are deleted; `undoable` when Edit > Undo
// can bring them back.
QString DeleteBooksQuestion(std::size_t count, bool undoable = true);

extern TForm_Main* Form_Main;
