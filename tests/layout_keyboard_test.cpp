/*
 * Tests that the main window writes its layout (window size, view style, column widths, sort
 * order, splitter sizes) and restores it on the next creation of the forms, that a missing or
 * damaged settings file leaves the defaults, and that the README and user guide name the file
 * really written. The keyboard half checks the listed shortcuts, Enter/F2/double-click/Delete on
 * the book list, F10 and Alt on the menu bar, Shift+F10 and the menu key for context menus, and
 * the Tab order of six dialogs. A dialog opened by a key is caught by a zero-delay timer queued
 * before the press: it runs inside the dialog's own event loop, records the active modal widget's
 * object name and closes it, so the press returns. Each fixture builds its catalogue in SetUp, and
 * the layout tests first delete any settings file.
 */
#include "about/aboutform.h"
#include "app/forms.h"
#include "book_editor/editbookform.h"
#include "book_editor/newbookform.h"
#include "category_editor/newcategoryform.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "reference_lists/publisherform.h"
#include "search_stats/searchform.h"
#include "search_stats/statform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

class LayoutTest : public MainWindowFixture {
protected:
    // The assertion runs before the removal, so the remove can only ever hit a file under this
    // run's XDG_CONFIG_HOME.
    void SetUp() override
    {
        // Every test starts from no saved layout (the folder is this run's,
        // never the user's: see test_main.cpp).
        ASSERT_TRUE(TForm_Main::LayoutSettingsFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        // A missing file is no error here; the remove just reports false and the test goes on with
        // no saved layout.
        QFile::remove(TForm_Main::LayoutSettingsFile());
        makeCatalogue();
    }
    // Looks the splitter up by object name; a wrong name gives a null pointer.
    QSplitter* splitter(const char* name) const { return Form_Main->findChild<QSplitter*>(QLatin1String(name)); }
    int columnWidth(int column) const { return list()->reportView()->header()->sectionSize(column); }

    // The state a failed restore must leave: large icons, each column at its BookListColumnWidth,
    // sorting on column 0, and no column ascending.
    void expectDefaults()
    {
        EXPECT_EQ(list()->viewStyle(), BookListView::ViewStyle::LargeIcon);
        for (int column = 0; column < BookListColumnCount; ++column)
            EXPECT_EQ(columnWidth(column), BookListColumnWidth(column)) << column;
        EXPECT_EQ(Form_Main->Panel_Book->SortColumn, 0);
        for (const bool ascending : Form_Main->Panel_Book->SortAscending)
            EXPECT_FALSE(ascending);
    }
};

TEST_F(LayoutTest, TheLayoutSurvivesARestart)
{
    createForms();
    // Only the size (900x640) is compared after the restart, not the position.
    Form_Main->setGeometry(40, 50, 900, 640);
    action("Details1")->trigger();
    list()->reportView()->header()->resizeSection(2, 155);
    clickColumn(3); // sorts by the publisher, the next click ascending
    splitter("Splitter_Category")->setSizes({300, 600});
    // Lets the splitters settle before their sizes are read, since those exact sizes are compared
    // after the restart.
    QApplication::processEvents();
    const QList<int> categorySizes = splitter("Splitter_Category")->sizes();
    const QList<int> bookSizes = splitter("Splitter_Book")->sizes();
    // Exit is what writes the layout; the file's existence is checked right after.
    action("Exit1")->trigger();
    EXPECT_FALSE(Form_Main->isVisible());
    EXPECT_TRUE(QFile::exists(TForm_Main::LayoutSettingsFile()));
    DestroyForms();

    // The global CreateForms is followed by an explicit RestoreLayout, so its true result shows
    // the saved file was read and accepted.
    CreateForms();
    EXPECT_TRUE(Form_Main->RestoreLayout());
    Form_Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form_Main));
    EXPECT_EQ(Form_Main->size(), QSize(900, 640));
    EXPECT_EQ(list()->viewStyle(), BookListView::ViewStyle::Report);
    EXPECT_EQ(columnWidth(2), 155);
    // The id column comes back hidden with width zero even in the report view.
    EXPECT_EQ(columnWidth(ColId), 0);
    EXPECT_TRUE(list()->reportView()->header()->isSectionHidden(ColId));
    EXPECT_EQ(Form_Main->Panel_Book->SortColumn, 3);
    // Only column 3 was flipped to ascending by the click; column 0 keeps its descending default.
    EXPECT_TRUE(Form_Main->Panel_Book->SortAscending[3]);
    EXPECT_FALSE(Form_Main->Panel_Book->SortAscending[0]);
    EXPECT_EQ(splitter("Splitter_Category")->sizes(), categorySizes);
    EXPECT_EQ(splitter("Splitter_Book")->sizes(), bookSizes);
}

TEST_F(LayoutTest, AMissingOrDamagedSettingsFileGivesTheDefaults)
{
    // A null content means no file is written; since SetUp and the end of each case remove the
    // file, the "missing" case really has none.
    const struct {
        const char* what;
        const char* content; // nullptr: no file
    } cases[] = {
        {"missing", nullptr},
        {"not text", "\x01\xff\xfe[[[\x00\x13=\n\xff"},
        {"out of range", "[window]\ngeometry=@ByteArray(nonsense)\ncategorySplitter=@ByteArray(x)\n"
                         "[list]\nviewStyle=9\ncolumnWidths=\"182,100,-5,110,70,50,60,60,70\"\nsortColumn="
                         "42\nsortAscending=1111111111\n"},
        {"wrong kinds", "[list]\nviewStyle=details\ncolumnWidths=wide\nsortColumn=3\nsortAscending=yes\n"},
        {"too few widths", "[list]\ncolumnWidths=\"100,100\"\nsortColumn=-1\nsortAscending=0101\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.content) {
            QFile file(TForm_Main::LayoutSettingsFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // std::strlen stops at the first zero byte, so for the "not text" case only the six
            // bytes before its \x00 reach the file.
            file.write(c.content, static_cast<qint64>(std::strlen(c.content)));
        }
        createForms(false);
        // Every case must make RestoreLayout return false and leave all the defaults, whether the
        // file is absent, unreadable, out of range, of the wrong kinds or short.
        EXPECT_FALSE(Form_Main->RestoreLayout());
        expectDefaults();
        DestroyForms();
        // Removed after each case so the next one starts with no file.
        QFile::remove(TForm_Main::LayoutSettingsFile());
    }
}

// The README and the user guide name the file the layout really goes to.
TEST_F(LayoutTest, TheDocumentsNameTheFileTheLayoutIsWrittenTo)
{
    const QDir config(qEnvironmentVariable("XDG_CONFIG_HOME"));
    // Lists every file under the config folder, hidden ones included, as sorted relative paths, so
    // a listing before and after SaveLayout can be compared.
    auto files = [&config] {
        QStringList names;
        QDirIterator found(config.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (found.hasNext())
            names << config.relativeFilePath(found.next());
        names.sort();
        return names;
    };
    const QStringList before = files();
    createForms();
    Form_Main->SaveLayout();
    QStringList written = files();
    for (const QString& name : before)
        written.removeOne(name);
    // Exactly one new file may appear and it must be LayoutSettingsFile; SetUp removed it, so it
    // cannot already be in the earlier listing.
    ASSERT_EQ(written, QStringList{config.relativeFilePath(TForm_Main::LayoutSettingsFile())});

    // The form in which the documents name the file: the "~/.config/" prefix plus the path
    // relative to the config folder.
    const QString named = QStringLiteral("~/.config/") + written.front();
    // Matches any "~/.config/" path up to whitespace, a backtick, "<", ";", "," or ")"; every
    // match must equal the real file's name, so a document that names any other config file fails.
    static const QRegularExpression anyNamed(QStringLiteral(R"(~/\.config/[^\s`<;,)]+)"));
    for (const char* document : {"README.md", "docs/vellixhelp.html"}) {
        SCOPED_TRACE(document);
        QFile file(QStringLiteral(TOMEKEEP_SOURCE_DIR "/") + QLatin1String(document));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(named)) << "it does not name " << named.toStdString();
        for (auto match = anyNamed.globalMatch(text); match.hasNext();)
            EXPECT_EQ(match.next().captured(), named);
    }
}

// ---------------------------------------------------------------- keyboard

class KeyboardTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        makeCatalogue();
        // One book, so that a row can be selected and edited or deleted.
        AddBookIn(QStringLiteral("Ulysses"), 1, QStringLiteral("<All Category>"));
        createForms();
        activate();
    }
    // Shortcuts reach the active window only; a closed dialog leaves none.
    static void activate()
    {
        // Both calls are made and then awaited; an ASSERT in this void helper only returns from
        // the helper, while its failure still counts for the test.
        QApplication::setActiveWindow(Form_Main);
        Form_Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form_Main));
    }
    // Makes the key presses and tells which dialog they opened (it is closed
    // again at once); empty when none.
    QString dialogOpenedWhile(const std::function<void()>& press)
    {
        QString opened;
        // Queued before the press: if the press opens a modal dialog, its event loop runs this
        // timer; if not, it runs at the processEvents below and finds no modal widget, leaving the
        // result empty.
        QTimer::singleShot(0, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->objectName();
                modal->close();
            }
        });
        activate();
        press();
        // Makes sure the timer has run before the captured string is returned.
        QApplication::processEvents();
        return opened;
    }
    // The keys pressed on a widget.
    QString dialogOpenedBy(QWidget* target, QKeyCombination keys)
    {
        return dialogOpenedWhile([&] { QTest::keyClick(target, keys.key(), keys.keyboardModifiers()); });
    }
    // A row of keys: the first on the widget (given the focus), each later
    // one where it lands (an open menu, else the focus).
    QString dialogOpenedByKeys(QWidget* target, std::initializer_list<QKeyCombination> keys)
    {
        return dialogOpenedWhile([&] {
            target->setFocus();
            for (const QKeyCombination key : keys) {
                // Checked again before each key, so the keys after F10 or Shift+F10 go to the menu
                // they opened.
                QWidget* popup = QApplication::activePopupWidget();
                QWidget* to = popup ? popup : QApplication::focusWidget();
                // Stops the row of keys when no popup and no focus widget is left to receive them.
                if (!to)
                    break;
                QTest::keyClick(to, key.key(), key.keyboardModifiers());
            }
        });
    }
};

TEST_F(KeyboardTest, StandardShortcutsReachTheirCommands)
{
    const struct {
        const char* action;
        QKeySequence keys;
    } shortcuts[] = {
        {"AddaBook1", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"EditaBook1", QKeySequence(Qt::Key_F2)},
        {"Search1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {"Index1", QKeySequence(Qt::Key_F1)},
        {"Exit1", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    QSet<QKeySequence> taken;
    for (const auto& s : shortcuts) {
        EXPECT_EQ(action(s.action)->shortcut(), s.keys) << s.action;
        // The set catches two listed commands given the same key sequence.
        EXPECT_FALSE(taken.contains(s.keys)) << s.action;
        taken.insert(s.keys);
    }

    EXPECT_EQ(dialogOpenedBy(Form_Main, Qt::CTRL | Qt::Key_N), QStringLiteral("Form_NewBook"));
    EXPECT_EQ(dialogOpenedBy(Form_Main, Qt::CTRL | Qt::SHIFT | Qt::Key_F), QStringLiteral("Form_Search"));
    // Ctrl+F goes to the filter box instead, and opens nothing.
    EXPECT_EQ(dialogOpenedBy(Form_Main, Qt::CTRL | Qt::Key_F), QString());
    EXPECT_TRUE(Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Filter"))->hasFocus());
    // No book selected: F2 does nothing.
    EXPECT_EQ(dialogOpenedBy(Form_Main, QKeyCombination(Qt::Key_F2)), QString());

    // F1 opens the guide; without one, the error report says so.
    activate();
    // No guide file is present here, so F1 must lead to exactly one error naming vellixhelp.html.
    QTest::keyClick(Form_Main, Qt::Key_F1);
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("vellixhelp.html")));

    activate();
    QTest::keyClick(Form_Main, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(Form_Main->isVisible());
}

TEST_F(KeyboardTest, EnterF2AndADoubleClickEditTheSelectedBookAndDeleteDeletesIt)
{
    // Each view style has its own item view, so each is checked with its own key presses and
    // double-click.
    for (const BookListView::ViewStyle style : {BookListView::ViewStyle::LargeIcon, BookListView::ViewStyle::Report}) {
        list()->setViewStyle(style);
        QAbstractItemView* view = list()->currentView();
        view->setFocus();
        activate();
        // The focus is set again after activate, which may have moved it.
        view->setFocus();
        // The row is clicked again before each press, so every press starts from the book being
        // selected.
        clickRow(0);
        ASSERT_TRUE(action("EditaBook1")->isEnabled());
        EXPECT_EQ(dialogOpenedBy(view, QKeyCombination(Qt::Key_Return)), QStringLiteral("Form_EditBook"));
        clickRow(0);
        EXPECT_EQ(dialogOpenedBy(view, QKeyCombination(Qt::Key_Enter)), QStringLiteral("Form_EditBook"));
        clickRow(0);
        EXPECT_EQ(dialogOpenedBy(view, QKeyCombination(Qt::Key_F2)), QStringLiteral("Form_EditBook"));

        clickRow(0);
        QString opened;
        // The same timer trick as dialogOpenedWhile, written out because a double-click is a mouse
        // event, not a key press.
        QTimer::singleShot(0, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->objectName();
                modal->close();
            }
        });
        const QRect rect = view->visualRect(view->model()->index(0, 0));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QApplication::processEvents();
        EXPECT_EQ(opened, QStringLiteral("Form_EditBook"));
    }

    // Delete on the list runs the delete command on the selected book.
    activate();
    list()->currentView()->setFocus();
    clickRow(0);
    QSignalSpy deletes(action("Delete1"), &QAction::triggered);
    // Answers yes to the deletion question; the empty model afterwards shows the book was really
    // deleted.
    prompt.questionAnswers.push_back(true); // the deletion question
    QTest::keyClick(list()->currentView(), Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(prompt.texts(QStringLiteral("question")).size(), 1);
    EXPECT_EQ(list()->model()->rowCount(), 0);
}

// The book commands follow the selection again as soon as the list is
// clicked: the focus went elsewhere in the window (which turned them off) and
// the user clicks the book that is still selected.
TEST_F(KeyboardTest, TheSelectedBookClickedAgainAfterTheFocusWentElsewhereHasItsCommands)
{
    list()->setViewStyle(BookListView::ViewStyle::Report);
    QAbstractItemView* view = list()->currentView();
    QTabBar* tabs = Form_Main->Panel_ViewBook->PageControl_ViewBook->tabBar();
    // Clicks the centre of the tab's rectangle on the tab bar.
    auto clickTab = [tabs](int index) { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center()); };
    const struct {
        const char* where;
        std::function<void()> click;
    } elsewhere[] = {
        {"a details field",
         [&] {
             clickTab(0);
             QTest::mouseClick(Form_Main->Panel_ViewBook->Edit_ViewBook_Title, Qt::LeftButton);
         }},
        {"a details tab", [&] { clickTab(tabs->currentIndex() == 1 ? 2 : 1); }},
        {"the current category", [&] { clickCategory(1); }},
    };
    // What the user then does with the book.
    const struct {
        const char* what;
        std::function<void()> use;
    } uses[] = {
        {"F2", [&] { QTest::keyClick(view, Qt::Key_F2); }},
        {"Return", [&] { QTest::keyClick(view, Qt::Key_Return); }},
        {"Enter", [&] { QTest::keyClick(view, Qt::Key_Enter); }},
        {"a double-click",
         [&] {
             QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                                view->visualRect(view->model()->index(0, 0)).center());
         }},
        {"Edit a Book",
         [&] {
             QTest::mouseClick(Form_Main->findChild<QToolButton*>(QStringLiteral("ToolButton_Editbook")),
                               Qt::LeftButton);
         }},
    };
    activate();
    clickRow(0);
    ASSERT_EQ(selectedTitles(), QStringList({"Ulysses"}));
    for (const auto& place : elsewhere) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(place.where) + ", then " + use.what);
            activate();
            place.click();
            // Waits until the list has lost the focus, which is what turns the book commands off.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasFocus(); }));
            EXPECT_FALSE(action("EditaBook1")->isEnabled()); // the list lost the focus

            // Clicking the row that is still selected must turn the commands back on, although the
            // selection itself does not change.
            clickRow(0); // the same book, still selected
            ASSERT_EQ(selectedTitles(), QStringList({"Ulysses"}));
            for (const char* name :
                 {"ToolButton_Editbook", "EditaBook1", "Edit2", "ToolButton_Deletebook", "Delete1", "Delete2"})
                EXPECT_TRUE(action(name)->isEnabled()) << name;

            QString opened;
            QTimer::singleShot(0, [&opened] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    opened = modal->objectName();
                    modal->close();
                }
            });
            // Each of the three places combined with each of the five uses must end in the edit
            // dialog, fifteen runs in all.
            use.use();
            QApplication::processEvents();
            EXPECT_EQ(opened, QStringLiteral("Form_EditBook"));
        }
    }

    // Delete, too.
    activate();
    clickTab(0);
    QTest::mouseClick(Form_Main->Panel_ViewBook->Edit_ViewBook_Title, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->hasFocus(); }));
    clickRow(0);
    prompt.questionAnswers.push_back(true);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(prompt.texts(QStringLiteral("question")).size(), 1);
    EXPECT_EQ(list()->rowCount(), 0);
}

// F10 opens the menu bar's first menu; the arrow keys and Enter go on from
// there as in any menu.
TEST_F(KeyboardTest, F10OpensTheMenuBar)
{
    // F10 must open the File menu whether the list or the category tree has the focus.
    for (QWidget* from : {static_cast<QWidget*>(list()->currentView()),
                          static_cast<QWidget*>(Form_Main->Panel_Category->TreeView_Category)}) {
        SCOPED_TRACE(from->objectName().toStdString());
        activate();
        from->setFocus();
        QTest::keyClick(from, Qt::Key_F10);
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->objectName(), QStringLiteral("File1"));
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_FALSE(QApplication::activePopupWidget());
    }

    // Alt alone marks the menu bar's first menu, as the guide says too.
    activate();
    list()->currentView()->setFocus();
    // Alt pressed and released alone must make the bar's first action active without opening a
    // menu.
    QTest::keyClick(list()->currentView(), Qt::Key_Alt);
    auto* bar = Form_Main->findChild<QMenuBar*>(QStringLiteral("Menu_Main"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->activeAction(), bar->actions().value(0));
    QTest::keyClick(bar, Qt::Key_Escape);

    // File, then Edit, whose first item "Add a Book" the arrow key leaves active.
    EXPECT_EQ(dialogOpenedByKeys(list()->currentView(), {Qt::Key_F10, Qt::Key_Right, Qt::Key_Return}),
              QStringLiteral("Form_NewBook"));
}

// Shift+F10 and the menu key open the context menu of the tree or the list
// that has the focus, beside its current item, as the right button does.
TEST_F(KeyboardTest, ShiftF10AndTheMenuKeyOpenTheFocusedViewsOwnMenu)
{
    // A category selected in the tree and a book clicked in the list give both views a current
    // item, which the keys need to place their menus.
    const qint64 poetry = AddCategory(QStringLiteral("Poetry"), 1);
    Form_Main->Panel_Category->TreeView_Category->reload();
    ASSERT_TRUE(Form_Main->Panel_Category->TreeView_Category->selectKey(poetry));
    clickRow(0);

    const struct {
        const char* what;
        QAbstractItemView* view;
        QKeyCombination keys;
        const char* menu;
    } cases[] = {
        {"tree, Shift+F10", Form_Main->Panel_Category->TreeView_Category, Qt::SHIFT | Qt::Key_F10,
         "PopupMenu_TreeList_Category"},
        {"tree, menu key", Form_Main->Panel_Category->TreeView_Category, QKeyCombination(Qt::Key_Menu),
         "PopupMenu_TreeList_Category"},
        {"list, Shift+F10", list()->currentView(), Qt::SHIFT | Qt::Key_F10, "PopupMenu_ListView_Book"},
        {"list, menu key", list()->currentView(), QKeyCombination(Qt::Key_Menu), "PopupMenu_ListView_Book"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        activate();
        c.view->setFocus();
        ASSERT_TRUE(c.view->currentIndex().isValid());
        QTest::keyClick(c.view, c.keys.key(), c.keys.keyboardModifiers());
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->objectName(), QLatin1String(c.menu));
        // Beside the current item, not wherever the mouse happens to be.
        const QRect item(c.view->viewport()->mapToGlobal(c.view->visualRect(c.view->currentIndex()).topLeft()),
                         c.view->visualRect(c.view->currentIndex()).size());
        // The rectangle is widened by one pixel right and down, so for an item at (100,200) of
        // size 50x20 a menu placed at (150,220) still counts; a menu overlapping the item counts
        // too.
        EXPECT_TRUE(item.adjusted(0, 0, 1, 1).contains(menu->pos()) || menu->geometry().intersects(item))
            << menu->pos().x() << "," << menu->pos().y();
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_FALSE(QApplication::activePopupWidget());
    }
    // The tree's selection and the list's stay; their commands work from the keys.
    EXPECT_EQ(Form_Main->Panel_Category->TreeView_Category->selectedKey(), poetry);
    // The keys must still work on each view after the earlier menus were escaped: one Down and
    // Return in the list's menu open the new book dialog, in the tree's the new category dialog.
    EXPECT_EQ(dialogOpenedByKeys(list()->currentView(), {Qt::SHIFT | Qt::Key_F10, Qt::Key_Down, Qt::Key_Return}),
              QStringLiteral("Form_NewBook"));
    EXPECT_EQ(dialogOpenedByKeys(Form_Main->Panel_Category->TreeView_Category,
                                 {QKeyCombination(Qt::Key_Menu), Qt::Key_Down, Qt::Key_Return}),
              QStringLiteral("Form_NewCategory"));
}

// Tab from a form's first control visits every control a person works with,
// and the icon-only ones carry a name for screen readers.
TEST_F(KeyboardTest, EveryDialogIsReachableWithTheKeyboard)
{
    QDialog* const forms[] = {Form_NewBook, Form_NewCategory, Form_Publisher, Form_Search, Form_Stat, Form_About};
    for (QDialog* form : forms) {
        SCOPED_TRACE(form->objectName().toStdString());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        form->activateWindow();
        QApplication::processEvents();
        QSet<QWidget*> wanted;
        // Wanted are the controls visible in the form, enabled, taking Tab focus and not handing
        // it to a proxy.
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(form) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                continue;
            // Children of an item view, such as its viewport, are parts of that view and are not
            // counted on their own.
            if (qobject_cast<QAbstractItemView*>(w->parentWidget())) // an item view's own parts
                continue;
            wanted.insert(w);
        }
        ASSERT_FALSE(wanted.isEmpty());
        // Real Tab presses, as a person makes them, until the focus comes
        // round again (a control that keeps Tab for itself traps it).
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        // The tour starts from whatever control has the focus when the form becomes active.
        QWidget* const start = QApplication::focusWidget();
        ASSERT_TRUE(start);
        QSet<QWidget*> visited{start};
        // At most 100 presses, so a trap that never returns to the start ends the loop; the check
        // after it reports that.
        for (int step = 0; step < 100; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == start)
                break;
            visited.insert(now);
            // Every ancestor of the focused widget up to the form counts as visited, so a
            // composite control counts when its inner edit takes the focus.
            for (QWidget* w = now; w && w != form; w = w->parentWidget())
                visited.insert(w); // an editable box's own edit stands for the box
        }
        EXPECT_EQ(QApplication::focusWidget(), start) << "Tab never came round";
        for (QWidget* w : wanted)
            EXPECT_TRUE(visited.contains(w)) << w->objectName().toStdString() << " " << w->metaObject()->className();
        // A visible button with no text (icon only) must have an accessible name.
        for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(form) && button->text().trimmed().isEmpty()) {
                EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
            }
        }
        form->hide();
    }
}

} // namespace
