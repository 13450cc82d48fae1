#pragma once

#include "database/dataset.h"
#include "main_window/book_list.h"

#include <QMainWindow>

#include <array>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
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
    // leave it at the failing step.
    void FormCreate();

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
    int ListView_BookCompare(int rowA, int rowB) const;
    void ListView_BookResize();
    void ListView_BookDeletion();
    void ListView_BookExit();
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

    // ---- state shared by the main window's parts
    BookListView* ListView_Book = nullptr;
    QFrame* Panel_Category = nullptr;
    QWidget* Panel_ViewBook = nullptr;
    QProgressBar* ProgressBar_Temp = nullptr;
    QMenu* PopupMenu_ListView_Book = nullptr;
    QMenu* PopupMenu_TreeList_Category = nullptr;
    QMenu* Menu_CharSort = nullptr;
    Dataset ADO_Main;

    CommandGroup EditBookGroup;
    CommandGroup DeleteBooksGroup;
    CommandGroup EditCategoryGroup;
    CommandGroup DeleteCategoryGroup;

    int SortColumn = 0;
    std::array<bool, BookListColumnCount> SortAscending{};
    bool SelectItemEnabled = true;

    // The home page the Help menu opens.
    static QString HomePageAddress();

private:
    QAction* makeAction(const char* name, const QString& caption, const char* icon = nullptr);
    void buildMenus();
    void buildToolBars();
    void buildContextMenus();
    void buildPanels();
    void buildStatusBar();
    void connectHandlers();
    void ReSort();
    void JumpToLetter(char letter);
    void ShowProgress(int maximum);
    void OpenHelp();

    QLabel* statusPanel0_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
};

extern TForm_Main* Form_Main;
