/*
 * The main window of a book catalogue: it builds its splitters, menus, toolbars, context menus and
 * status bar, then ties each named action to a handler in connectHandlers, where several copies of
 * one command (toolbar, menu, context menu) share a handler. Startup runs in a set order:
 * BeginCreate starts a background compaction with the window disabled, and FinishCreate turns the
 * window back on, takes the catalogue locks, cleans and indexes the schema on a worker, prepares
 * reading, makes the day's backup and loads the tree and books. Commands do nothing until
 * OpenCommands sets commandsOpen_ and enables the action groups gathered in commandGates_.
 * undoable_ holds the one change that Undo1Click can take back, and most other work is handed to
 * the category, book list and details panels.
 */
#include "main_window/mainform.h"

#include "about/aboutform.h"
#include "app/home_page.h"
#include "auto_backup/autobackupform.h"
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "bulk_edit/book_changes.h"
#include "bulk_edit/books_undo.h"
#include "bulk_edit/bulkeditform.h"
#include "category_editor/editcategoryform.h"
#include "category_editor/newcategoryform.h"
#include "common/error_report.h"
#include "common/prompt.h"
#include "database/catalogue_formats.h"
#include "database/catalogue_schema.h"
#include "database/category_links.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/journal_check.h"
#include "database/program_folder.h"
#include "import_export/exportform.h"
#include "import_export/importform.h"
#include "import_export/transfer_run.h"
#include "loans/lendform.h"
#include "loans/loansform.h"
#include "main_window/background_compaction.h"
#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/category_tree.h"
#include "main_window/view_book_panel.h"
#include "reference_lists/authorform.h"
#include "reference_lists/friendform.h"
#include "reference_lists/publisherform.h"
#include "search_stats/searchform.h"
#include "search_stats/statform.h"
#include "widgets/background_work.h"
#include "widgets/line_boxes.h"
#include "widgets/user_settings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

// A global handle to the main window; it starts out null.
TForm_Main* Form_Main = nullptr;

// Applies one state to whichever of the toolbar, menu and context copies of a command exist; a
// slot left null (EditSelectedGroup has no toolbar button, for instance) is skipped.
void CommandGroup::setEnabled(bool enabled) const
{
    for (QAction* action : {toolButton, menuItem, contextItem})
        if (action)
            action->setEnabled(enabled);
}

// The toolbar copy stands for the whole group, so a group with no toolbar button reports false
// whatever its menu items show.
bool CommandGroup::isEnabled() const
{
    return toolButton && toolButton->isEnabled();
}

// The build steps depend on one another: buildContextMenus needs ListView_Book from buildPanels,
// connectHandlers finds actions by object name so they must exist by then, and ShowViewState and
// ShowBookCount need those actions and statusCount_. The book and category edit and delete groups
// start closed until a selection or a click opens them.
TForm_Main::TForm_Main(QWidget* parent) : QMainWindow(parent), ADO_Main(CatalogueConnectionString())
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral(" Tomekeep 2.0"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tomekeep.png")));
    buildPanels();
    buildMenus();
    buildToolBars();
    buildContextMenus();
    buildStatusBar();
    connectHandlers();
    assignShortcuts();
    ShowViewState();
    ShowBookCount();
    for (const CommandGroup* group :
         {&EditBookGroup, &DeleteBooksGroup, &EditSelectedGroup, &EditCategoryGroup, &DeleteCategoryGroup})
        group->setEnabled(false);
    resize(1000, 700);
}

TForm_Main::~TForm_Main()
{
    // The list outlives this object's own part while the window is taken
    // apart; its signals must not reach handlers any more.
    ListView_Book->disconnect(this);
    TreeView_Category->disconnect(this);
    // The model's draw callback captures this window; it is cleared so that a row drawn while the
    // window is taken apart calls nothing.
    ListView_Book->model()->onDrawItem = nullptr;
}

QString TForm_Main::HomePageAddress()
{
    // Qualified with :: so the free function of the same name is called, not this member again.
    return ::HomePageAddress();
}

QString TForm_Main::HelpFile()
{
    // The guide is looked for in the program folder; OpenGuide checks that the file is there
    // before opening it.
    return ProgramPath(QStringLiteral("vellixhelp.html"));
}

// Each action made here is parented to the window and carries its name as objectName, which is how
// connectHandlers, ShowViewState and Undo1Click find it again with findChild. An icon name such as
// "newbook" becomes the resource path ":/icons/newbook.png"; a null icon leaves the action without
// one.
QAction* TForm_Main::makeAction(const char* name, const QString& caption, const char* icon)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    if (icon)
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon))));
    return action;
}

void TForm_Main::buildPanels()
{
    // Category panel on the left, the list above the details on the right.
    auto* split = new QSplitter(Qt::Horizontal, this);
    // The name matters: eventFilter recognises this splitter's resize events by it.
    split->setObjectName(QStringLiteral("Splitter_Category"));
    // Neither pane of either splitter can be dragged down to nothing.
    split->setChildrenCollapsible(false);

    Panel_Category = new CategoryPanel(split);
    // The tree and the list are kept as members because the handlers and connectHandlers use them
    // directly rather than through their panels.
    TreeView_Category = Panel_Category->TreeView_Category;

    auto* bookSplit = new QSplitter(Qt::Vertical, split);
    bookSplit->setObjectName(QStringLiteral("Splitter_Book"));
    bookSplit->setChildrenCollapsible(false);
    // statusBar() creates the window's status bar on first use, so the list panel and
    // buildStatusBar share the same one.
    Panel_Book = new BookListPanel(statusBar(), bookSplit);
    ListView_Book = Panel_Book->ListView_Book;
    // The details panel scrolls when there is not room for all of it: it
    // never takes more than half of the height from the list.
    auto* viewBookScroll = new QScrollArea(bookSplit);
    viewBookScroll->setObjectName(QStringLiteral("ScrollArea_ViewBook"));
    viewBookScroll->setWidgetResizable(true);
    viewBookScroll->setFrameShape(QFrame::NoFrame);
    viewBookScroll->setMinimumHeight(60);
    Panel_ViewBook = new ViewBookPanel;
    viewBookScroll->setWidget(Panel_ViewBook);
    // Resizes of the vertical splitter come to eventFilter, which splits the height again between
    // list and details each time.
    bookSplit->installEventFilter(this);
    // A height the user gives the panel is kept (within the half).
    connect(bookSplit, &QSplitter::splitterMoved, this,
            [this, bookSplit] { viewBookHeight_ = bookSplit->sizes().value(1); });

    // Extra width goes to the book side and extra height to the list; the category pane and the
    // details pane keep their sizes. 200 and 800 are only the starting widths.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    bookSplit->setStretchFactor(0, 1);
    bookSplit->setStretchFactor(1, 0);
    setCentralWidget(split);
}

bool TForm_Main::eventFilter(QObject* watched, QEvent* event)
{
    // The filter acts only on resizes of the splitter named Splitter_Book; other events and
    // objects pass straight through.
    if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("Splitter_Book")) {
        // The list keeps at least half of the height; the panel gets what it
        // wants (or what the user gave it) of the rest, and scrolls.
        auto* split = static_cast<QSplitter*>(watched);
        auto* scroll = findChild<QScrollArea*>(QStringLiteral("ScrollArea_ViewBook"));
        // A negative viewBookHeight_ means the user gave no height, so the panel asks for its size
        // hint. Example: splitter height 606 with a 6-pixel handle gives total 600 and half 300; a
        // hint of 420 is cut to 300, giving sizes 300 and 300. A user height of 150 gives list
        // 450, panel 150. With total 100, half is 50, but the panel still gets its minimum 60 and
        // the list 40.
        const int total = split->height() - split->handleWidth();
        const int half = total / 2;
        const int wanted = viewBookHeight_ >= 0 ? viewBookHeight_ : Panel_ViewBook->sizeHint().height();
        const int panel = std::max(scroll->minimumHeight(), std::min(half, wanted));
        // The scroll area's maximum follows the half, but is never below its minimum, so the panel
        // scrolls instead of pushing the list under half.
        scroll->setMaximumHeight(std::max(scroll->minimumHeight(), half));
        split->setSizes({total - panel, panel});
    }
    // The event is not marked handled here; it goes on to the base filter and so the splitter
    // still sees its resize.
    return QMainWindow::eventFilter(watched, event);
}

void TForm_Main::buildMenus()
{
    QMenuBar* bar = menuBar();
    // Each action's object name is what connectHandlers wires by, and the edit and delete items
    // are also stored in their CommandGroup so they open and close with their toolbar and context
    // copies.
    bar->setObjectName(QStringLiteral("Menu_Main"));

    QMenu* file = bar->addMenu(QStringLiteral("  File  "));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(makeAction("BackupDate1", QStringLiteral("Backup Data")));
    file->addAction(makeAction("RestoreDate1", QStringLiteral("Restore Data")));
    file->addAction(makeAction("AutoBackup1", QStringLiteral("Automatic Backups...")));
    QMenu* transfer = file->addMenu(QStringLiteral("Import / Export"));
    transfer->setObjectName(QStringLiteral("ImportExport1"));
    transfer->addAction(makeAction("ExportCsv1", QStringLiteral("Export to CSV...")));
    transfer->addAction(makeAction("ImportCsv1", QStringLiteral("Import from CSV...")));
    file->addSeparator();
    file->addAction(makeAction("Print1", QStringLiteral("Print...")));
    file->addAction(makeAction("ExportPdf1", QStringLiteral("Export to PDF...")));
    QAction* covers = makeAction("PrintCovers1", QStringLiteral("Print with Covers"));
    covers->setCheckable(true);
    // Print with Covers is a stored choice, read from and written to the user settings key
    // Printing/Covers with off as the default; connectHandlers gives it no handler and so no gate
    // either.
    covers->setChecked(UserSettings().value(QStringLiteral("Printing/Covers"), false).toBool());
    connect(covers, &QAction::toggled, this,
            [](bool on) { UserSettings().setValue(QStringLiteral("Printing/Covers"), on); });
    file->addAction(covers);
    file->addSeparator();
    file->addAction(makeAction("Exit1", QStringLiteral("Exit")));

    QMenu* edit = bar->addMenu(QStringLiteral("  Edit  "));
    edit->setObjectName(QStringLiteral("Edit1"));
    // Undo starts closed; KeepForUndo opens it with the change's name and Undo1Click closes it
    // again.
    QAction* undo = makeAction("Undo1", QStringLiteral("Undo"));
    undo->setEnabled(false);
    edit->addAction(undo);
    edit->addSeparator();
    edit->addAction(makeAction("AddaBook1", QStringLiteral("Add a Book"), "newbook"));
    edit->addAction(EditBookGroup.menuItem = makeAction("EditaBook1", QStringLiteral("Edit a Book"), "editbook"));
    edit->addAction(EditSelectedGroup.menuItem =
                        makeAction("EditSelectedBooks1", QStringLiteral("Edit Selected Books..."), "editbook"));
    edit->addAction(DeleteBooksGroup.menuItem =
                        makeAction("Delete1", QStringLiteral("Delete Select Book(s)"), "deletebook"));
    edit->addSeparator();
    edit->addAction(makeAction("AddaCategory1", QStringLiteral("Add a Category"), "newcategory"));
    edit->addAction(EditCategoryGroup.menuItem =
                        makeAction("EditaCategory1", QStringLiteral("Edit a Category"), "editcategory"));
    edit->addAction(DeleteCategoryGroup.menuItem =
                        makeAction("DeleteaCategory1", QStringLiteral("Delete a Category"), "delcategory"));

    // Stat is an action placed on the menu bar itself rather than a menu, so a click on it runs
    // Stat1Click at once.
    bar->addAction(makeAction("Stat1", QStringLiteral("  Stat  ")));

    QMenu* view = bar->addMenu(QStringLiteral("  View  "));
    view->setObjectName(QStringLiteral("View1"));
    view->addAction(makeAction("BigIcons1", QStringLiteral("Big Icon"), "bigicon"));
    view->addAction(makeAction("SmallIcon1", QStringLiteral("Small Icon"), "smallicon"));
    view->addAction(makeAction("List1", QStringLiteral("List"), "list"));
    view->addAction(makeAction("Details1", QStringLiteral("Details"), "details"));
    view->addSeparator();
    view->addAction(makeAction("ShowCategory1", QStringLiteral("Show Category")));

    QMenu* tools = bar->addMenu(QStringLiteral("  Tools  "));
    tools->setObjectName(QStringLiteral("Tools1"));
    tools->addAction(makeAction("Search1", QStringLiteral("Search..."), "search"));
    tools->addSeparator();
    tools->addAction(makeAction("Publisher1", QStringLiteral("Publisher"), "publisher"));
    tools->addAction(makeAction("Author1", QStringLiteral("Author"), "author"));
    tools->addAction(makeAction("Friend1", QStringLiteral("Friend"), "friend"));
    tools->addSeparator();
    tools->addAction(makeAction("Loans1", QStringLiteral("Loans..."), "loan_out_32"));

    QMenu* help = bar->addMenu(QStringLiteral("  Help  "));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(makeAction("Index1", QStringLiteral("Index"), "help"));
    help->addSeparator();
    help->addAction(makeAction("OurHomePage1", QStringLiteral("Our HomePage")));
    help->addAction(makeAction("About1", QStringLiteral("About...")));
}

void TForm_Main::buildToolBars()
{
    // Each row is a fixed toolbar, neither movable nor floatable, with 24-pixel icons and captions
    // under them.
    auto addRow = [this](const char* name) {
        QToolBar* bar = addToolBar(QLatin1String(name));
        bar->setObjectName(QLatin1String(name));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(24, 24));
        bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        return bar;
    };
    auto addButton = [](QToolBar* bar, QAction* action) {
        // The caption exactly as given: Qt would drop a trailing "..." and blanks.
        action->setIconText(action->text());
        bar->addAction(action);
        // The button widget takes the action's object name, so it can be found under the same name
        // as its action.
        if (QWidget* button = bar->widgetForAction(action))
            button->setObjectName(action->objectName());
        return action;
    };

    // The main toolbar: two rows, each a toolbar of its own.
    QToolBar* row1 = addRow("ToolBar_MainToobar_Row1");
    addButton(row1, makeAction("ToolButton_Newbook", QStringLiteral("New Book"), "newbook"));
    // The edit and delete toolbar buttons go into their CommandGroup, whose isEnabled reads them;
    // the New and reference list buttons are gated only as commands.
    EditBookGroup.toolButton =
        addButton(row1, makeAction("ToolButton_Editbook", QStringLiteral("Edit a Book"), "editbook"));
    DeleteBooksGroup.toolButton =
        addButton(row1, makeAction("ToolButton_Deletebook", QStringLiteral("Delete..."), "deletebook"));
    row1->addSeparator();
    addButton(row1, makeAction("ToolButton_Newcategory", QStringLiteral("New Category"), "newcategory"));
    EditCategoryGroup.toolButton =
        addButton(row1, makeAction("ToolButton_Editcategory", QStringLiteral("Edit Category"), "editcategory"));
    DeleteCategoryGroup.toolButton =
        addButton(row1, makeAction("ToolButton_Delcategory", QStringLiteral("Del Category"), "delcategory"));
    row1->addSeparator();
    addButton(row1, makeAction("ToolButton_Publisher", QStringLiteral("Publisher"), "publisher"));
    addButton(row1, makeAction("ToolButton_Author", QStringLiteral("Author"), "author"));
    addButton(row1, makeAction("ToolButton_Friend", QStringLiteral("Friend"), "friend"));
    addButton(row1, makeAction("ToolButton_Loans", QStringLiteral("Loans"), "loan_out_32"));

    // addToolBarBreak starts a new toolbar line, so the second row sits under the first and the
    // letter bar under both.
    addToolBarBreak();
    QToolBar* row2 = addRow("ToolBar_MainToobar_Row2");
    addButton(row2, makeAction("ToolButton_Bigicon", QStringLiteral("Big Icon"), "bigicon"));
    addButton(row2, makeAction("ToolButton_Smallicon", QStringLiteral("Small Icon"), "smallicon"));
    addButton(row2, makeAction("ToolButton_List", QStringLiteral("  List  "), "list"));
    addButton(row2, makeAction("ToolButton_Details", QStringLiteral("Details"), "details"));
    row2->addSeparator();
    // Finding as you type, among the books listed.
    filterBox_ = new QLineEdit(row2);
    filterBox_->setObjectName(QStringLiteral("Edit_Filter"));
    filterBox_->setPlaceholderText(QStringLiteral("Filter the list"));
    filterBox_->setToolTip(QStringLiteral("Shows the listed books whose title, author, publisher, category, friend, "
                                          "memo or ISBN hold every word typed here (Ctrl+F; Esc empties it)"));
    filterBox_->setAccessibleName(QStringLiteral("Filter the list"));
    filterBox_->setClearButtonEnabled(true);
    // The box is between 24 and 40 average characters wide in the toolbar's font.
    filterBox_->setMinimumWidth(filterBox_->fontMetrics().averageCharWidth() * 24);
    filterBox_->setMaximumWidth(filterBox_->fontMetrics().averageCharWidth() * 40);
    // addWidget returns the action that holds the box in the toolbar; it is named Action_Filter.
    row2->addWidget(filterBox_)->setObjectName(QStringLiteral("Action_Filter"));
    addButton(row2, makeAction("ToolButton_Search", QStringLiteral("Search"), "search"));
    row2->addSeparator();
    addButton(row2, makeAction("ToolButton_Help", QStringLiteral("Help"), "help"));

    // The letter bar shows the items of Menu_CharSort as bold buttons.
    addToolBarBreak();
    QToolBar* letters = addToolBar(QStringLiteral("ToolBar_CharSort"));
    letters->setObjectName(QStringLiteral("ToolBar_CharSort"));
    letters->setMovable(false);
    letters->setFloatable(false);
    Menu_CharSort = new QMenu(this);
    Menu_CharSort->setObjectName(QStringLiteral("Menu_CharSort"));
    QFont bold = letters->font();
    bold.setBold(true);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // The action for N is named N9, the others letter plus "1"; connectHandlers builds the
        // names by the same rule, so the two places must change together.
        const QByteArray name = letter == 'N' ? QByteArray("N9") : QByteArray(1, letter) + "1";
        QAction* action = makeAction(name.constData(), QString(QLatin1Char(letter)));
        action->setFont(bold);
        // One action serves both Menu_CharSort and the letter toolbar, so a click in either place
        // runs the same handler.
        Menu_CharSort->addAction(action);
        addButton(letters, action);
        if (QWidget* button = letters->widgetForAction(action)) {
            button->setFont(bold);
            button->setMinimumWidth(24);
        }
    }
}

void TForm_Main::buildContextMenus()
{
    // Built after buildPanels, since the Lend item below follows the list's selection model.
    PopupMenu_ListView_Book = new QMenu(this);
    PopupMenu_ListView_Book->setObjectName(QStringLiteral("PopupMenu_ListView_Book"));
    PopupMenu_ListView_Book->addAction(makeAction("NewBook1", QStringLiteral("New Book"), "newbook"));
    PopupMenu_ListView_Book->addAction(EditBookGroup.contextItem =
                                           makeAction("Edit2", QStringLiteral("Edit a Book"), "editbook"));
    PopupMenu_ListView_Book->addAction(EditSelectedGroup.contextItem = makeAction(
                                           "EditSelectedBooks2", QStringLiteral("Edit Selected Books..."), "editbook"));
    PopupMenu_ListView_Book->addAction(DeleteBooksGroup.contextItem =
                                           makeAction("Delete2", QStringLiteral("Delete..."), "deletebook"));
    QAction* lend = makeAction("LendBook1", QStringLiteral("Lend..."), "loan_out_32");
    PopupMenu_ListView_Book->addAction(lend);
    // One book at a time.
    lend->setEnabled(false);
    // Lend is re-checked on each change of the list's selection; ShowSelectionCommands sets it by
    // the same test when commands open.
    connect(ListView_Book->selectionModel(), &QItemSelectionModel::selectionChanged, lend,
            [this, lend] { lend->setEnabled(!SelectedBookId().isEmpty()); });
    PopupMenu_ListView_Book->addSeparator();
    PopupMenu_ListView_Book->addAction(makeAction("ViewCategory1", QStringLiteral("View Category")));

    // The category menu's edit and delete items join their CommandGroup, so TreeView_CategoryClick
    // and TreeView_CategoryExit open and close them with the toolbar buttons.
    PopupMenu_TreeList_Category = new QMenu(this);
    PopupMenu_TreeList_Category->setObjectName(QStringLiteral("PopupMenu_TreeList_Category"));
    PopupMenu_TreeList_Category->addAction(makeAction("NewCategory1", QStringLiteral("New Category"), "newcategory"));
    PopupMenu_TreeList_Category->addAction(EditCategoryGroup.contextItem = makeAction(
                                               "EditaCategory2", QStringLiteral("Edit a Category"), "editcategory"));
    PopupMenu_TreeList_Category->addAction(
        DeleteCategoryGroup.contextItem = makeAction("DelCategory1", QStringLiteral("Del Category"), "delcategory"));
    PopupMenu_TreeList_Category->addSeparator();
    PopupMenu_TreeList_Category->addAction(makeAction("ViewCategory2", QStringLiteral("View Category")));
    PopupMenu_TreeList_Category->addSeparator();
    PopupMenu_TreeList_Category->addAction(makeAction("CollapseAllCategories", QStringLiteral("Collapse All")));
    PopupMenu_TreeList_Category->addAction(makeAction("ExpandAllCategories", QStringLiteral("Expand All")));
}

void TForm_Main::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar_Main"));
    bar->setSizeGripEnabled(true);
    // Panel 0 names the program, and ShowCompacting rewrites it while the catalogue is tidied;
    // panel 1 starts empty.
    statusPanel0_ = new QLabel(QStringLiteral("  Tomekeep"), bar);
    statusPanel0_->setObjectName(QStringLiteral("StatusBar_Main_Panel0"));
    statusPanel0_->setFixedWidth(200);
    statusPanel0_->setFrameShape(QFrame::Panel);
    statusPanel0_->setFrameShadow(QFrame::Sunken);
    statusPanel1_ = new QLabel(QString(), bar);
    statusPanel1_->setObjectName(QStringLiteral("StatusBar_Main_Panel1"));
    statusPanel1_->setFixedWidth(50);
    statusPanel1_->setFrameShape(QFrame::Panel);
    statusPanel1_->setFrameShadow(QFrame::Sunken);
    bar->addWidget(statusPanel0_);
    bar->addWidget(statusPanel1_);
    // How many books the list holds and how many are selected.
    statusCount_ = new QLabel(bar);
    statusCount_->setObjectName(QStringLiteral("StatusBar_Main_Count"));
    statusCount_->setFrameShape(QFrame::Panel);
    statusCount_->setFrameShadow(QFrame::Sunken);
    statusCount_->setMinimumWidth(220);
    statusCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As a permanent widget the count stays on the right and is not covered by temporary status
    // messages.
    bar->addPermanentWidget(statusCount_);
}

void TForm_Main::connectHandlers()
{
    // Every command but Exit is closed until the forms exist (OpenCommands).
    std::vector<QAction*> commands;
    // on() finds an action by object name, asserts it exists, records it as a command unless its
    // handler is Exit1Click, and connects its trigger to the handler given as a member pointer.
    auto on = [this, &commands](const char* name, void (TForm_Main::*handler)()) {
        QAction* action = findChild<QAction*>(QLatin1String(name));
        Q_ASSERT(action);
        if (handler != &TForm_Main::Exit1Click)
            commands.push_back(action);
        // The handler runs only while commandsOpen_ is set, and then inside Guarded, so a trigger
        // before OpenCommands has no effect.
        connect(action, &QAction::triggered, this, [this, handler] {
            if (commandsOpen_)
                Guarded([this, handler] { (this->*handler)(); });
        });
    };
    on("ToolButton_Newbook", &TForm_Main::ToolButton_NewbookClick);
    on("AddaBook1", &TForm_Main::ToolButton_NewbookClick);
    on("NewBook1", &TForm_Main::ToolButton_NewbookClick);
    on("ToolButton_Editbook", &TForm_Main::ToolButton_EditbookClick);
    on("EditaBook1", &TForm_Main::ToolButton_EditbookClick);
    on("Edit2", &TForm_Main::ToolButton_EditbookClick);
    on("ToolButton_Newcategory", &TForm_Main::ToolButton_NewcategoryClick);
    on("AddaCategory1", &TForm_Main::ToolButton_NewcategoryClick);
    on("NewCategory1", &TForm_Main::ToolButton_NewcategoryClick);
    on("ToolButton_Editcategory", &TForm_Main::ToolButton_EditcategoryClick);
    on("EditaCategory1", &TForm_Main::ToolButton_EditcategoryClick);
    on("EditaCategory2", &TForm_Main::ToolButton_EditcategoryClick);
    on("ToolButton_Publisher", &TForm_Main::ToolButton_PublisherClick);
    on("Publisher1", &TForm_Main::ToolButton_PublisherClick);
    on("ToolButton_Author", &TForm_Main::ToolButton_AuthorClick);
    on("Author1", &TForm_Main::ToolButton_AuthorClick);
    on("ToolButton_Friend", &TForm_Main::ToolButton_FriendClick);
    on("Friend1", &TForm_Main::ToolButton_FriendClick);
    on("ToolButton_Loans", &TForm_Main::ToolButton_LoansClick);
    on("Loans1", &TForm_Main::ToolButton_LoansClick);
    on("LendBook1", &TForm_Main::LendBook1Click);
    on("Undo1", &TForm_Main::Undo1Click);
    on("EditSelectedBooks1", &TForm_Main::EditSelectedBooks1Click);
    on("EditSelectedBooks2", &TForm_Main::EditSelectedBooks1Click);
    on("ToolButton_Search", &TForm_Main::ToolButton_SearchClick);
    on("Search1", &TForm_Main::ToolButton_SearchClick);
    // The filter box is not an action: it is wired directly and filters again on each change of
    // its text.
    connect(filterBox_, &QLineEdit::textChanged, this,
            [this](const QString& text) { Guarded([this, &text] { Edit_FilterChange(text); }); });
    on("Stat1", &TForm_Main::Stat1Click);
    on("About1", &TForm_Main::About1Click);
    on("ToolButton_Bigicon", &TForm_Main::ToolButton_BigiconClick);
    on("BigIcons1", &TForm_Main::ToolButton_BigiconClick);
    on("ToolButton_Smallicon", &TForm_Main::ToolButton_SmalliconClick);
    on("SmallIcon1", &TForm_Main::ToolButton_SmalliconClick);
    on("ToolButton_List", &TForm_Main::ToolButton_ListClick);
    on("List1", &TForm_Main::ToolButton_ListClick);
    on("ToolButton_Details", &TForm_Main::ToolButton_DetailsClick);
    on("Details1", &TForm_Main::ToolButton_DetailsClick);
    on("ShowCategory1", &TForm_Main::ShowCategory1Click);
    on("ViewCategory1", &TForm_Main::ShowCategory1Click);
    on("ViewCategory2", &TForm_Main::ShowCategory1Click);
    on("CollapseAllCategories", &TForm_Main::CollapseAllCategoriesClick);
    on("ExpandAllCategories", &TForm_Main::ExpandAllCategoriesClick);
    on("Index1", &TForm_Main::Index1Click);
    on("ToolButton_Help", &TForm_Main::ToolButton_HelpClick);
    on("OurHomePage1", &TForm_Main::OurHomePage1Click);
    on("Exit1", &TForm_Main::Exit1Click);
    on("ToolButton_Deletebook", &TForm_Main::ToolButton_DeletebookClick);
    on("Delete1", &TForm_Main::ToolButton_DeletebookClick);
    on("Delete2", &TForm_Main::ToolButton_DeletebookClick);
    on("ToolButton_Delcategory", &TForm_Main::ToolButton_DelcategoryClick);
    on("DeleteaCategory1", &TForm_Main::ToolButton_DelcategoryClick);
    on("DelCategory1", &TForm_Main::ToolButton_DelcategoryClick);
    on("BackupDate1", &TForm_Main::BackupDate1Click);
    on("RestoreDate1", &TForm_Main::RestoreDate1Click);
    on("AutoBackup1", &TForm_Main::AutoBackup1Click);
    on("Print1", &TForm_Main::Print1Click);
    on("ExportPdf1", &TForm_Main::ExportPdf1Click);
    on("ExportCsv1", &TForm_Main::ExportCsv1Click);
    on("ImportCsv1", &TForm_Main::ImportCsv1Click);

    // The table is in alphabetical order: entry i belongs to the letter 'A' + i, so entry 13 is
    // N9Click for N.
    static constexpr void (TForm_Main::*letters[26])() = {
        &TForm_Main::A1Click, &TForm_Main::B1Click, &TForm_Main::C1Click, &TForm_Main::D1Click, &TForm_Main::E1Click,
        &TForm_Main::F1Click, &TForm_Main::G1Click, &TForm_Main::H1Click, &TForm_Main::I1Click, &TForm_Main::J1Click,
        &TForm_Main::K1Click, &TForm_Main::L1Click, &TForm_Main::M1Click, &TForm_Main::N9Click, &TForm_Main::O1Click,
        &TForm_Main::P1Click, &TForm_Main::Q1Click, &TForm_Main::R1Click, &TForm_Main::S1Click, &TForm_Main::T1Click,
        &TForm_Main::U1Click, &TForm_Main::V1Click, &TForm_Main::W1Click, &TForm_Main::X1Click, &TForm_Main::Y1Click,
        &TForm_Main::Z1Click};
    for (int i = 0; i < 26; ++i) {
        const char letter = static_cast<char>('A' + i);
        // The same naming rule as buildToolBars, so each name finds the letter action made there.
        const QByteArray name = letter == 'N' ? QByteArray("N9") : QByteArray(1, letter) + "1";
        on(name.constData(), letters[i]);
    }

    // guarded() turns a member handler into a slot that runs it inside Guarded; unlike on(), these
    // list and tree slots do not check commandsOpen_.
    auto guarded = [this](void (TForm_Main::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(ListView_Book, &BookListView::columnClicked, this,
            [this](int column) { Guarded([this, column] { ListView_BookColumnClick(column); }); });
    connect(ListView_Book, &BookListView::resized, this, guarded(&TForm_Main::ListView_BookResize));
    connect(ListView_Book, &BookListView::rowDeleted, this, guarded(&TForm_Main::ListView_BookDeletion));
    connect(ListView_Book, &BookListView::focusLeft, this, guarded(&TForm_Main::ListView_BookExit));
    connect(ListView_Book, &BookListView::focusEntered, this, guarded(&TForm_Main::ListView_BookEnter));
    connect(ListView_Book, &BookListView::selectionChanged, this, guarded(&TForm_Main::ListView_BookSelectItem));
    connect(ListView_Book, &BookListView::contextMenuWanted, this,
            [this](const QPoint& at) { PopupMenu_ListView_Book->popup(at); });
    // The model calls this back with the row it draws, and ListView_BookAdvancedCustomDrawItem
    // sets that row's loan icon; the destructor clears it.
    ListView_Book->model()->onDrawItem = [this](int row) { ListView_BookAdvancedCustomDrawItem(row); };

    connect(TreeView_Category, &CategoryTree::clicked, this, guarded(&TForm_Main::TreeView_CategoryClick));
    connect(TreeView_Category, &CategoryTree::focusLeft, this, guarded(&TForm_Main::TreeView_CategoryExit));
    connect(TreeView_Category, &CategoryTree::contextMenuWanted, this,
            [this](const QPoint& at) { PopupMenu_TreeList_Category->popup(at); });
    // Books dropped on a category move there once the drag has ended (the
    // drag's own loop is not where the catalogue is written).
    connect(TreeView_Category, &CategoryTree::booksDropped, this, [this](qint64 key, const std::vector<qint64>& books) {
        // The books are copied into the lambda, since the signal's vector need not outlive the
        // emission; a zero delay runs the move on the next event loop pass, and with this as
        // context it is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this, key, books] { Guarded([&] { TreeView_CategoryDragDrop(key, books); }); });
    });

    // The view commands are two exclusive groups (menu, toolbar) that show
    // the list's view style; the category commands show the panel's state.
    for (const auto& names :
         {std::array{"BigIcons1", "SmallIcon1", "List1", "Details1"},
          std::array{"ToolButton_Bigicon", "ToolButton_Smallicon", "ToolButton_List", "ToolButton_Details"}}) {
        // The menu and toolbar view items form two groups, since an action belongs to one
        // QActionGroup at a time; ShowViewState keeps the two in step.
        auto* group = new QActionGroup(this);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        for (const char* name : names) {
            QAction* item = findChild<QAction*>(QLatin1String(name));
            item->setCheckable(true);
            group->addAction(item);
        }
    }
    // The three category items are checkable but not exclusive; ShowViewState ticks them from the
    // panel's visibility.
    for (const char* name : {"ShowCategory1", "ViewCategory1", "ViewCategory2"})
        findChild<QAction*>(QLatin1String(name))->setCheckable(true);
    // The view commands are gated by their own groups, the others by one
    // group of no exclusion.
    auto* gate = new QActionGroup(this);
    gate->setObjectName(QStringLiteral("ActionGroup_Commands"));
    gate->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    // A command already in a view group is not added to the gate, because QActionGroup::addAction
    // would take it out of its exclusive group; its own group is gated instead, listed once
    // however many of its members were seen.
    for (QAction* command : commands) {
        QActionGroup* group = command->actionGroup();
        if (!group)
            gate->addAction(command);
        else if (std::find(commandGates_.begin(), commandGates_.end(), group) == commandGates_.end())
            commandGates_.push_back(group);
    }
    commandGates_.push_back(gate);
    // Every gate starts closed; OpenCommands opens them together.
    for (QActionGroup* group : commandGates_)
        group->setEnabled(false);
    connect(ListView_Book, &BookListView::viewStyleChanged, this, &TForm_Main::ShowViewState);
    BookListModel* rows = ListView_Book->model();
    // The count is refreshed whenever rows are reset, added or removed, or the selection changes.
    connect(rows, &QAbstractItemModel::modelReset, this, &TForm_Main::ShowBookCount);
    connect(rows, &QAbstractItemModel::rowsInserted, this, &TForm_Main::ShowBookCount);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &TForm_Main::ShowBookCount);
    connect(ListView_Book, &BookListView::selectionChanged, this, &TForm_Main::ShowBookCount);
}

void TForm_Main::ShowViewState()
{
    // Each list view style is paired with its menu and toolbar item names.
    static constexpr std::pair<BookListView::ViewStyle, std::array<const char*, 2>> kCommands[] = {
        {BookListView::ViewStyle::LargeIcon, {"BigIcons1", "ToolButton_Bigicon"}},
        {BookListView::ViewStyle::SmallIcon, {"SmallIcon1", "ToolButton_Smallicon"}},
        {BookListView::ViewStyle::List, {"List1", "ToolButton_List"}},
        {BookListView::ViewStyle::Report, {"Details1", "ToolButton_Details"}},
    };
    for (const auto& [style, names] : kCommands)
        for (const char* name : names)
            findChild<QAction*>(QLatin1String(name))->setChecked(ListView_Book->viewStyle() == style);
    for (const char* name : {"ShowCategory1", "ViewCategory1", "ViewCategory2"})
        findChild<QAction*>(QLatin1String(name))->setChecked(!Panel_Category->isHidden());
}

void TForm_Main::ShowBookCount()
{
    // The default QLocale formats the numbers; with an English locale, 1234 rows and 2 selected
    // read "  1,234 books, 2 selected  ", and one row reads "book".
    const QLocale locale;
    const int count = ListView_Book->rowCount();
    const auto selected = static_cast<qlonglong>(ListView_Book->selectedRows().size());
    statusCount_->setText(QStringLiteral("  %1 %2, %3 selected  ")
                              .arg(locale.toString(count),
                                   count == 1 ? QStringLiteral("book") : QStringLiteral("books"),
                                   locale.toString(selected)));
    // The book panel's listing display is refreshed on each count change as well.
    Panel_Book->ShowListing();
}

// ---------------------------------------------------------------- creation

void TForm_Main::FormCreate()
{
    // The synchronous startup: no callback is given because the compaction is waited for here,
    // with events still processed so the window paints and can be closed.
    BeginCreate({});
    compaction_->waitWithEvents();
    // An exception from FinishCreate leaves this method before the backup wait below.
    FinishCreate();
    // The day's backup is written whole before the step ends. Its failure
    // was said in the status bar already (DailyBackupEnded).
    if (IsBackingUp()) {
        try {
            dailyBackup_->finish();
        } catch (...) {
        }
    }
}

void TForm_Main::BeginCreate(std::function<void()> compacted)
{
    // The catalogue file's path in the program folder.
    const QString database = ProgramPath(QLatin1String(kDatabaseFileName));
    // Before anything opens the catalogue: another catalogue's journal beside
    // it would be replayed into it.
    const QString aside = SetAsideForeignJournal(database, QLatin1String(kDatabasePassword));
    // A non-empty result means a journal was moved aside, and the user is told where it went.
    if (!aside.isEmpty())
        Prompts().messageBox(QApplication::applicationName(), ForeignJournalNote(database, aside));
    // A fresh compaction object for each start; its finished signal calls the given callback, if
    // any.
    compaction_ = std::make_unique<BackgroundCompaction>();
    connect(compaction_.get(), &BackgroundCompaction::finished, this, [compacted = std::move(compacted)] {
        if (compacted)
            compacted();
    });
    // The window is closed to input before the compaction starts, so nothing touches the file
    // while it is rewritten.
    ShowCompacting(true);
    compaction_->start(database, QLatin1String(kDatabasePassword));
}

void TForm_Main::OpenCommands()
{
    // A second call does nothing.
    if (commandsOpen_)
        return;
    commandsOpen_ = true;
    for (QActionGroup* group : commandGates_)
        group->setEnabled(true);
    // The groups are open now, so the selection commands are set from the list's current
    // selection.
    ShowSelectionCommands();
}

bool TForm_Main::IsCompacting() const
{
    // False before BeginCreate has made the compaction object and after it has finished.
    return compaction_ && compaction_->isRunning();
}

void TForm_Main::ShowCompacting(bool compacting)
{
    // Nothing that reads or writes the catalogue runs before it is compacted;
    // the window can be moved, and closed (see closeEvent()).
    centralWidget()->setEnabled(!compacting);
    menuBar()->setEnabled(!compacting);
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setEnabled(!compacting);
    statusPanel0_->setText(compacting ? QStringLiteral("  Tidying the catalogue...") : QStringLiteral("  Tomekeep"));
    if (compacting)
        Panel_Book->ShowProgress(0); // an empty range: a busy bar
    else
        Panel_Book->HideProgress();
}

void TForm_Main::FinishCreate()
{
    // The window is turned back on first, so it is usable even when a compaction error is thrown
    // below.
    ShowCompacting(false);
    if (closeAfterCompaction_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    // A failure of the compaction surfaces here as an exception.
    compaction_->rethrowError();
    const QString database = ProgramPath(QLatin1String(kDatabaseFileName));
    // Before the first read: from here on the file is not replaced under us.
    // A restore or another program's compaction that is under way is waited
    // for.
    catalogueLock_ = std::make_unique<CatalogueLock>(database, CatalogueLock::Kind::Shared);
    // The wait is bounded by kCatalogueLockWaitMs; when it runs out, startup stops with an error
    // naming the file.
    if (!catalogueLock_->waitFor(kCatalogueLockWaitMs))
        throw DatabaseError(QStringLiteral("The catalogue \"%1\" is being replaced by another program; "
                                           "start again when it has finished")
                                .arg(database));
    // One window per catalogue, whatever started it (another login of the
    // user, another user, another name of the same file).
    windowLock_ = std::make_unique<CatalogueLock>(database, CatalogueLock::Kind::Window);
    // The refusal needs both tests: the lock must be available and not acquired. When available()
    // is false the window opens without this check.
    if (windowLock_->available() && !windowLock_->acquired())
        throw DatabaseError(QStringLiteral("The catalogue \"%1\" is open in another window of Tomekeep (another "
                                           "login, or another user). Close that window, then start again")
                                .arg(database));
    // On a worker, the shared connection of the window's datasets derives
    // its key; through it, whatever another program laid in the catalogue's
    // schema (a trigger that deletes books on the next write) is removed,
    // and the user told.
    BackgroundWork opening;
    // A catalogue of an earlier version gets the indexes it lacks there too
    // (once: some seconds at a million books). One that cannot be written
    // is read without them, more slowly.
    const QString removed = opening.run(
        [connectionString = CatalogueConnectionString()](BackgroundWork::Context&) {
            const std::shared_ptr<Connection> connection = SharedConnectionOf(connectionString);
            QString said = RemoveForeignSchemaObjects(*connection);
            try {
                // A failure to add indexes is swallowed: the catalogue is then read without them.
                EnsureCatalogueIndexes(*connection);
            } catch (const DatabaseError&) {
            }
            return said;
        },
        QEventLoop::ExcludeUserInputEvents);
    // The user hears only when something was removed.
    if (!removed.isEmpty())
        Prompts().messageBox(QApplication::applicationName(), removed);
    // The slow parts run on workers, the window painting: the list's own
    // connection is opened and, through it, how this catalogue writes its
    // dates and prices is read (every book is read for that, which leaves
    // the books in that connection's cache for the list). Only after the
    // indexes above: a reader under way would keep a new index from being
    // written until the engine gave up waiting.
    Panel_Book->PrepareReading([](const QString& connectionString, Connection& connection) {
        UseFormatsOfCatalogue(connectionString, connection);
    });
    // The day's backup, before anything of the window reads or writes
    // through the shared connection: it holds its read through that
    // connection, whose key is derived by now. A window that is to close
    // after the compaction makes none.
    if (!closeAfterCompaction_)
        DailyBackupAtStart();
    // The tree is loaded before the books.
    LoadCategoryTree();
    LoadAllBooks();
    // Read above already, unless the early opening failed: then here.
    UseFormatsOfCatalogue(CatalogueConnectionString());
}

// ---------------------------------------------------------------- shell commands

void TForm_Main::ToolButton_NewbookClick()
{
    // The new book form is shown modally; this handler waits until it closes.
    Form_NewBook->exec();
}

void TForm_Main::ToolButton_EditbookClick()
{
    // The command is open only while exactly one book is selected; a list
    // refilled under it may leave none.
    if (ListView_Book->selectedRows().size() != 1)
        return;
    // Reached only with one selected row.
    Form_EditBook->exec();
}

void TForm_Main::ToolButton_NewcategoryClick()
{
    Form_NewCategory->exec();
}

void TForm_Main::ToolButton_EditcategoryClick()
{
    Form_EditCategory->exec();
}

void TForm_Main::ToolButton_PublisherClick()
{
    Form_Publisher->exec();
}

void TForm_Main::ToolButton_AuthorClick()
{
    Form_Author->exec();
}

void TForm_Main::ToolButton_FriendClick()
{
    Form_Friend->exec();
}

void TForm_Main::ToolButton_LoansClick()
{
    Form_Loans->exec();
}

void TForm_Main::LendBook1Click()
{
    // An empty id means no single book is selected, and nothing opens.
    const QString book = SelectedBookId();
    if (book.isEmpty())
        return;
    // The id is handed to the lend form before it is shown.
    Form_Lend->BookId = book;
    Form_Lend->exec();
}

void TForm_Main::TreeView_CategoryDragDrop(qint64 key, const std::vector<qint64>& books)
{
    // The root category and a key no longer in the tree are ignored; the drop was queued, so the
    // tree may have changed since.
    if (key == kRootCategoryId || !TreeView_Category->hasNode(key))
        return;
    // Only the books that are not in that category already.
    const auto connection = SharedConnectionOf(CatalogueConnectionString());
    const QString keyText = QString::number(key);
    std::vector<qint64> moving;
    {
        // One prepared statement serves every book, reset after each row; a book with no row is
        // skipped. Example: books 5, 7 and 9 dropped on category 12 with 7 already there leave 5
        // and 9 to move.
        Statement where(*connection, QStringLiteral("SELECT Book_Category_ID FROM Book WHERE Book_ID=?1"));
        for (const qint64 book : books) {
            where.bindInt64(1, book);
            if (where.step() && CategoryKeyFromText(where.columnString(0)) != key)
                moving.push_back(book);
            where.reset();
        }
    }
    if (moving.empty())
        return;
    const QString name = TreeView_Category->textOf(key);
    // Both the category key and its name are written on each book moved.
    const BooksChange change =
        SetBookColumns(connection, moving,
                       {{QStringLiteral("Book_Category_ID"), keyText}, {QStringLiteral("Book_Category_Name"), name}});
    // The count is taken from the keys of the change itself, not from the ids that were asked for.
    const std::unordered_set<std::string> keys = KeysOf(change);
    const QString count = BookCountText(static_cast<qint64>(keys.size()));
    // The moved books' rows show the new category name in place, and the key is passed on with
    // them.
    BooksEdited(keys, {{ColCategory, name}}, key);
    // The move becomes the change that Undo takes back, replacing any earlier one.
    KeepForUndo(QStringLiteral("move of ") + count, change);
    ShowStatusMessage(QStringLiteral("%1 moved to \"%2\".").arg(count, Shortened(name, 100)));
}

void TForm_Main::KeepForUndo(const QString& what, UndoableBooks change)
{
    // One change is kept at a time; a new one replaces the last.
    undoable_ = UndoableChange{what, std::move(change)};
    QAction* undo = findChild<QAction*>(QStringLiteral("Undo1"));
    // The menu item names the change, as "Undo " followed by what; for a move that is "Undo move
    // of " and the book count.
    undo->setText(QStringLiteral("Undo ") + what);
    undo->setEnabled(true);
}

void TForm_Main::Undo1Click()
{
    // Nothing is kept to undo, so nothing is written.
    if (!undoable_)
        return;
    // A refusal (a book changed since) or a failure keeps the change for
    // another try: nothing was written.
    const auto connection = SharedConnectionOf(CatalogueConnectionString());
    // Books put back whose category was deleted since went to the top category.
    qint64 refiled = 0;
    // The kept change is one of three kinds, each with its own way back; a books change and a
    // deletion report how many books were refiled.
    if (const auto* change = std::get_if<BooksChange>(&undoable_->change))
        refiled = UndoBooksChange(connection, *change);
    else if (const auto* imported = std::get_if<ImportedBooks>(&undoable_->change))
        UndoImport(connection, *imported);
    else if (const auto* deleted = std::get_if<DeletedBooks>(&undoable_->change))
        refiled = UndoDeletion(connection, *deleted).refiled;
    QString note;
    if (refiled > 0)
        note = QStringLiteral(" %1 filed under \"%2\": their category was deleted since.")
                   .arg(BookCountText(refiled), Shortened(TreeView_Category->textOf(1), 100));
    // undoable_ is cleared only after the write went through: an exception from the undo above
    // leaves it and the menu item as they were. It is moved out first so its description and
    // change remain for the display below.
    const UndoableChange done = std::move(*undoable_);
    undoable_.reset();
    QAction* undo = findChild<QAction*>(QStringLiteral("Undo1"));
    undo->setText(QStringLiteral("Undo"));
    undo->setEnabled(false);
    // The display is brought up to date by kind: a books change in place, an import by removing
    // its rows, and any other kind by listing again.
    if (const auto* change = std::get_if<BooksChange>(&done.change))
        ShowUndoneChange(*change);
    else if (const auto* imported = std::get_if<ImportedBooks>(&done.change))
        ShowImportTakenBack(*imported);
    else
        ShowCatalogueAgain();
    // The rows still selected keep the keyboard and the commands of a
    // selection (Delete, Edit Selected Books), wherever the Undo came from.
    if (!ListView_Book->selectedRows().empty())
        ListView_Book->currentView()->setFocus(Qt::OtherFocusReason);
    ShowSelectionCommands();
    ShowStatusMessage(QStringLiteral("The %1 was taken back.").arg(done.what) + note);
}

void TForm_Main::ShowImportTakenBack(const ImportedBooks& imported)
{
    // The imported books' rows go where they stand, shown or not.
    std::unordered_set<std::string> gone;
    gone.reserve(imported.books.size());
    for (const BookFingerprint& book : imported.books)
        gone.insert(std::to_string(book.book));
    // The details panel is blanked when the book it shows was one of those imported.
    if (gone.count(ViewBookId().toStdString()) != 0)
        BlankViewBook();
    ListView_Book->removeBooks(gone);
    // When the import made no categories, the tree is left as it is.
    if (imported.categories.empty())
        return;
    // Categories it made may be gone: the tree is read again, and when the
    // listed one went, the top category is listed.
    const qint64 shown = TreeView_Category->selectedKey();
    TreeView_Category->reload();
    // A key of 0 means no category was listed; when the listed one is gone after the reload, the
    // top category, key 1, is listed.
    if (shown != 0 && TreeView_Category->selectedKey() != shown)
        ShowImportedBooks(1);
}

void TForm_Main::ShowCatalogueAgain()
{
    const qint64 shown = TreeView_Category->selectedKey();
    // The selected category is listed again, or the top one, key 1, when none is selected.
    ShowImportedBooks(shown != 0 ? shown : 1);
}

void TForm_Main::ShowUndoneChange(const BooksChange& change)
{
    // The list columns the change's fields show in (none for the keys and dates).
    std::vector<int> columns;
    std::vector<std::size_t> fields;
    bool moved = false;
    // columns and fields run in parallel: columns[k] is a list column and fields[k] the index of
    // its value in change.set and in each book's values. With Book_Author at index 0 and
    // Book_Friend at index 2, columns is {ColAuthor, ColFriend} and fields is {0, 2}.
    for (std::size_t i = 0; i < change.set.size(); ++i) {
        const QString& column = change.set[i].column;
        moved = moved || column == QLatin1String("Book_Category_ID");
        for (const auto& [name, listColumn] :
             {std::pair{"Book_Category_Name", int(ColCategory)}, std::pair{"Book_Author", int(ColAuthor)},
              std::pair{"Book_Publisher", int(ColPublisher)}, std::pair{"Book_Language", int(ColLanguage)},
              std::pair{"Book_IsReaded", int(ColIsReaded)}, std::pair{"Book_Review", int(ColReview)},
              std::pair{"Book_Onloan", int(ColOnloan)}, std::pair{"Book_Friend", int(ColFriend)}})
            if (column == QLatin1String(name)) {
                columns.push_back(listColumn);
                fields.push_back(i);
            }
    }
    // A change that set the category key rereads the listing instead of patching rows.
    if (moved) {
        // Books moved back may belong in the listing again: it is read anew.
        const qint64 shown = TreeView_Category->selectedKey();
        BlankViewBook();
        // A key of 0 means no category is selected, so all books are loaded.
        if (shown != 0)
            ListBooksOfCategory(shown);
        else
            LoadAllBooks();
        return;
    }
    // Each book's own texts again, where its row stands.
    std::unordered_map<std::string, std::vector<QString>> texts;
    texts.reserve(change.before.size());
    for (const BooksChange::Before& book : change.before) {
        std::vector<QString> own;
        own.reserve(fields.size());
        for (const std::size_t field : fields) {
            const StoredValue& value = book.values[field];
            // A stored value that is not text shows as an empty cell.
            own.push_back(value.kind == StoredValue::Kind::Text ? StoredText(value.bytes) : QString());
        }
        texts.emplace(std::to_string(book.book), std::move(own));
    }
    // The rows get their earlier texts in place, by book key, without reading the catalogue again.
    ListView_Book->model()->setTextsOfBooks(columns, texts);
    // The current view's viewport is repainted so the new texts appear at once.
    ListView_Book->currentView()->viewport()->update();
    // The details panel is shown again when its book was among those changed.
    if (texts.count(ViewBookId().toStdString()) != 0)
        ShowSelectedBook();
}

void TForm_Main::EditSelectedBooks1Click()
{
    std::vector<qint64> books;
    // Book ids are read from each selected row's ColId text.
    for (const int row : ListView_Book->selectedRows())
        books.push_back(ListView_Book->text(row, ColId).toLongLong());
    // Fewer than two selected books open nothing.
    if (books.size() < 2)
        return;
    Form_BulkEdit->BookIds = std::move(books);
    Form_BulkEdit->exec();
}

void TForm_Main::ToolButton_SearchClick()
{
    Form_Search->exec();
}

void TForm_Main::Edit_FilterChange(const QString& text)
{
    // The list applies the text itself, matching the fields the box's tooltip lists.
    ListView_Book->setFilter(text);
}

void TForm_Main::ExportCsv1Click()
{
    Form_Export->exec();
}

void TForm_Main::ImportCsv1Click()
{
    Form_Import->exec();
}

void TForm_Main::Stat1Click()
{
    Form_Stat->exec();
}

void TForm_Main::About1Click()
{
    Form_About->exec();
}

void TForm_Main::ToolButton_BigiconClick()
{
    // The list emits viewStyleChanged, which connectHandlers ties to ShowViewState, so both view
    // groups tick the new style.
    ListView_Book->setViewStyle(BookListView::ViewStyle::LargeIcon);
}

void TForm_Main::ToolButton_SmalliconClick()
{
    ListView_Book->setViewStyle(BookListView::ViewStyle::SmallIcon);
}

void TForm_Main::ToolButton_ListClick()
{
    ListView_Book->setViewStyle(BookListView::ViewStyle::List);
}

void TForm_Main::ToolButton_DetailsClick()
{
    ListView_Book->setViewStyle(BookListView::ViewStyle::Report);
}

void TForm_Main::ShowCategory1Click()
{
    // Toggles the panel; ShowViewState then ticks or clears the three category items to match.
    Panel_Category->setHidden(!Panel_Category->isHidden());
    ShowViewState();
}

namespace {

// The guide, or a section of it; a missing guide is an error the user sees,
// not a request the desktop silently drops.
void OpenGuide(const QString& section = QString())
{
    const QString file = TForm_Main::HelpFile();
    // The check is for a regular file at the guide's path.
    if (!QFileInfo(file).isFile())
        throw FileError(QStringLiteral("The user guide \"%1\" is missing; install Tomekeep again to restore it")
                            .arg(QDir::toNativeSeparators(file)));
    // Without a section the file path is opened as it is; with one, a file URL gets the section as
    // its fragment, so "about" ends it in "#about".
    if (section.isEmpty()) {
        Prompts().openDocument(file);
        return;
    }
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(section);
    Prompts().openDocument(url.toString());
}

} // namespace

void TForm_Main::OpenHelp()
{
    // The help commands open the guide at its start.
    OpenGuide();
}

void TForm_Main::Index1Click()
{
    OpenHelp();
}

void TForm_Main::ToolButton_HelpClick()
{
    OpenHelp();
}

void TForm_Main::OurHomePage1Click()
{
    const QString address = HomePageAddress();
    // With no home page address, the guide's "about" section is opened in its place.
    if (address.isEmpty())
        OpenGuide(QStringLiteral("about"));
    else
        Prompts().openDocument(address);
}

void TForm_Main::Exit1Click()
{
    // close() goes through the window's close event like any other close.
    close();
}

// ---------------------------------------------------------------- category tree

void TForm_Main::LoadCategoryTree()
{
    // Loading is left to the category panel.
    Panel_Category->LoadCategoryTree();
}

void TForm_Main::TreeView_CategoryClick()
{
    const qint64 id = Panel_Category->CurrentRowKey();
    // A key of 0 means no row is current, and nothing changes.
    if (id == 0)
        return;
    // A click on the listed category lists nothing new, unless a search
    // is listed in its place: a click on a category leaves the search.
    if (id == Panel_Category->SelectedCategory_ID && !Panel_Book->SearchIsListed())
        return;
    // The top category, key 1, can be neither edited nor deleted.
    EditCategoryGroup.setEnabled(id != 1);
    DeleteCategoryGroup.setEnabled(id != 1);
    ListBooksOfCategory(id);
}

void TForm_Main::ListBooksOfCategory(qint64 id)
{
    // The listed category is recorded before reading, so a second click on it lists nothing new.
    Panel_Category->SelectedCategory_ID = id;
    const BookListPanel::LongWork work(Panel_Book);
    Panel_Book->ForgetSearch();
    // CollectCategoryIDs fills CategoryIDs with the categories to read; the reader below takes a
    // copy of that walk.
    Panel_Category->CollectCategoryIDs(id);
    // The list is emptied, and the progress bar moves, while the books are
    // read; they go in grouped by category in walk order and not sorted, in
    // one change of the list.
    ListView_Book->clear();
    std::optional<std::vector<ListView_BookInfo>> rows =
        Panel_Book->ReadRows([walk = Panel_Category->CategoryIDs](Dataset& books, const ReadProgress& progress) {
            return CategoryPanel::ReadBooksOfCategories(books, walk, progress);
        });
    // When ReadRows gives no rows, the list is left empty as cleared above.
    if (rows)
        ListView_Book->model()->appendRows(std::move(*rows));
}

void TForm_Main::TreeView_CategoryExit()
{
    // Leaving the tree closes its edit and delete commands; a click on a category opens them
    // again.
    EditCategoryGroup.setEnabled(false);
    DeleteCategoryGroup.setEnabled(false);
}

void TForm_Main::CollapseAllCategoriesClick()
{
    Panel_Category->CollapseAll();
}

void TForm_Main::ExpandAllCategoriesClick()
{
    Panel_Category->ExpandAll();
}

// ---------------------------------------------------------------- details panel

void TForm_Main::ListView_BookSelectItem()
{
    // While SelectItemEnabled is false, selection changes update neither the commands nor the
    // details panel.
    if (!SelectItemEnabled)
        return;
    UpdateBookCommands();
    ShowSelectedBook();
}

void TForm_Main::ShowSelectionCommands()
{
    // Opens and closes the book commands from the list's selection, then Lend by the same single
    // book test as its selection handler.
    UpdateBookCommands();
    findChild<QAction*>(QStringLiteral("LendBook1"))->setEnabled(!SelectedBookId().isEmpty());
}

void TForm_Main::ShowSelectedBook()
{
    // The one row that is selected now (not the row whose state changed:
    // when one of two selected rows is clicked away, that row is no longer
    // selected and its book is not the one the edit command would edit).
    const std::vector<int> selected = ListView_Book->selectedRows();
    if (selected.size() == 1)
        Panel_ViewBook->ShowBook(ListView_Book->model()->row(selected.front()));
    else
        BlankViewBook(); // several books, or none: the panel shows no book
}

const QString& TForm_Main::ViewBookId() const
{
    // The id of the book the details panel shows; ShowImportTakenBack and ShowUndoneChange compare
    // it with changed keys.
    return Panel_ViewBook->ViewBookId();
}

void TForm_Main::BlankViewBook()
{
    Panel_ViewBook->BlankViewBook();
}

void TForm_Main::ClearViewBookFields()
{
    Panel_ViewBook->ClearViewBookFields();
}

void TForm_Main::Edit_ViewBook_OnloanChange()
{
    Panel_ViewBook->Edit_ViewBook_OnloanChange();
}

// ---------------------------------------------------------------- book list

void TForm_Main::LoadAllBooks()
{
    Panel_Book->LoadAllBooks();
}

void TForm_Main::ListView_BookAdvancedCustomDrawItem(int row)
{
    BookListModel* model = ListView_Book->model();
    // The loan icon is worked out from the row's Onloan text and its current image index each time
    // the row is drawn.
    model->setImageIndex(row, LoanIconIndex(model->row(row).text(ColOnloan), model->imageIndex(row)));
}

void TForm_Main::ListView_BookColumnClick(int column)
{
    // Sorting by a clicked column is left to the book panel.
    Panel_Book->ListView_BookColumnClick(column);
}

void TForm_Main::ListView_BookResize()
{
    // A new size leaves the rows where they are: the order changes only when
    // the user asks for it.
}

void TForm_Main::ListView_BookDeletion()
{
    // The rows left keep their order.
}

void TForm_Main::ListView_BookExit()
{
    // Leaving the list closes the three book command groups; ListView_BookEnter opens them again
    // from the selection.
    EditBookGroup.setEnabled(false);
    DeleteBooksGroup.setEnabled(false);
    EditSelectedGroup.setEnabled(false);
}

void TForm_Main::ListView_BookEnter()
{
    // Back in the list (a click on the book still selected, say), the book
    // commands are those of its selection again.
    UpdateBookCommands();
}

// Each letter handler hands its letter to the book panel's JumpToLetter, which moves within the
// listed books.
void TForm_Main::A1Click()
{
    Panel_Book->JumpToLetter('A');
}
void TForm_Main::B1Click()
{
    Panel_Book->JumpToLetter('B');
}
void TForm_Main::C1Click()
{
    Panel_Book->JumpToLetter('C');
}
void TForm_Main::D1Click()
{
    Panel_Book->JumpToLetter('D');
}
void TForm_Main::E1Click()
{
    Panel_Book->JumpToLetter('E');
}
void TForm_Main::F1Click()
{
    Panel_Book->JumpToLetter('F');
}
void TForm_Main::G1Click()
{
    Panel_Book->JumpToLetter('G');
}
void TForm_Main::H1Click()
{
    Panel_Book->JumpToLetter('H');
}
void TForm_Main::I1Click()
{
    Panel_Book->JumpToLetter('I');
}
void TForm_Main::J1Click()
{
    Panel_Book->JumpToLetter('J');
}
void TForm_Main::K1Click()
{
    Panel_Book->JumpToLetter('K');
}
void TForm_Main::L1Click()
{
    Panel_Book->JumpToLetter('L');
}
void TForm_Main::M1Click()
{
    Panel_Book->JumpToLetter('M');
}
// The handler named N9Click carries 'N', matching the N9 action name.
void TForm_Main::N9Click()
{
    Panel_Book->JumpToLetter('N');
}
void TForm_Main::O1Click()
{
    Panel_Book->JumpToLetter('O');
}
void TForm_Main::P1Click()
{
    Panel_Book->JumpToLetter('P');
}
void TForm_Main::Q1Click()
{
    Panel_Book->JumpToLetter('Q');
}
void TForm_Main::R1Click()
{
    Panel_Book->JumpToLetter('R');
}
void TForm_Main::S1Click()
{
    Panel_Book->JumpToLetter('S');
}
void TForm_Main::T1Click()
{
    Panel_Book->JumpToLetter('T');
}
void TForm_Main::U1Click()
{
    Panel_Book->JumpToLetter('U');
}
void TForm_Main::V1Click()
{
    Panel_Book->JumpToLetter('V');
}
void TForm_Main::W1Click()
{
    Panel_Book->JumpToLetter('W');
}
void TForm_Main::X1Click()
{
    Panel_Book->JumpToLetter('X');
}
void TForm_Main::Y1Click()
{
    Panel_Book->JumpToLetter('Y');
}
void TForm_Main::Z1Click()
{
    // Z closes the table in connectHandlers, at index 25.
    Panel_Book->JumpToLetter('Z');
}
