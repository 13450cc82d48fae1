// The main window's keys: the desktop's standard shortcuts for the commands
// people reach for most, Enter and a double-click on a book to edit it,
// Delete on the list to delete the selected books, F10 for the menu bar, and
// Shift+F10 or the menu key for the context menu of the tree or the list.

#include "main_window/mainform.h"

#include "main_window/category_tree.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTreeView>

#include <algorithm>

namespace {

// Where a context menu asked for from the keyboard opens: below the view's
// current item where it is on show, else at the view's top left corner.
QPoint KeyboardMenuPlace(const QAbstractItemView* view)
{
    const QRect item = view->visualRect(view->currentIndex()).intersected(view->viewport()->rect());
    const QPoint at =
        item.isEmpty() ? QPoint(0, 0) : QPoint(item.left() + std::min(item.width() / 2, 16), item.bottom());
    return view->viewport()->mapToGlobal(at);
}

} // namespace

void TForm_Main::assignShortcuts()
{
    auto shortcut = [this](const char* name, const QKeySequence& keys) {
        QAction* action = findChild<QAction*>(QLatin1String(name));
        Q_ASSERT(action);
        action->setShortcut(keys);
    };
    shortcut("Undo1", QKeySequence(Qt::CTRL | Qt::Key_Z));
    shortcut("Print1", QKeySequence(Qt::CTRL | Qt::Key_P));
    shortcut("AddaBook1", QKeySequence(Qt::CTRL | Qt::Key_N));
    shortcut("EditaBook1", QKeySequence(Qt::Key_F2));
    shortcut("Search1", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));

    // Ctrl+F goes to the filter box, its text selected to be typed over;
    // Escape there empties it.
    auto* filterKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    filterKey->setObjectName(QStringLiteral("Shortcut_Filter"));
    filterKey->setContext(Qt::WindowShortcut);
    connect(filterKey, &QShortcut::activated, this, [this] {
        filterBox_->setFocus(Qt::ShortcutFocusReason);
        filterBox_->selectAll();
    });
    auto* emptyFilter = new QShortcut(QKeySequence(Qt::Key_Escape), filterBox_);
    emptyFilter->setObjectName(QStringLiteral("Shortcut_EmptyFilter"));
    emptyFilter->setContext(Qt::WidgetShortcut);
    connect(emptyFilter, &QShortcut::activated, filterBox_, &QLineEdit::clear);
    shortcut("Index1", QKeySequence(Qt::Key_F1));
    shortcut("Exit1", QKeySequence(Qt::CTRL | Qt::Key_Q));

    // On the list only: Enter edits the current book, Delete deletes the
    // selected ones. Each goes through its command, so a disabled command
    // does nothing.
    auto onList = [this](const QKeySequence& keys, QAction* command) {
        auto* key = new QShortcut(keys, ListView_Book);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, command, &QAction::trigger);
    };
    onList(QKeySequence(Qt::Key_Return), EditBookGroup.menuItem);
    onList(QKeySequence(Qt::Key_Enter), EditBookGroup.menuItem);
    onList(QKeySequence(QKeySequence::Delete), DeleteBooksGroup.menuItem);

    // F10 opens the menu bar's first menu; the arrow keys go on from there.
    auto* menuBarKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuBarKey->setObjectName(QStringLiteral("Shortcut_MenuBar"));
    menuBarKey->setContext(Qt::WindowShortcut);
    connect(menuBarKey, &QShortcut::activated, this, [this] {
        if (const QList<QAction*> menus = menuBar()->actions(); !menus.isEmpty())
            menuBar()->setActiveAction(menus.front());
    });

    // Shift+F10 and the menu key open the context menu of the tree or the
    // list, whichever has the focus, beside its current item: the menu a
    // right click opens, acting on the same selection.
    auto menuKeys = [this](QWidget* owner, const char* name, auto view, QMenu* menu) {
        for (const QKeySequence& keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
            auto* key = new QShortcut(keys, owner);
            key->setObjectName(QLatin1String(name));
            key->setContext(Qt::WidgetWithChildrenShortcut);
            connect(key, &QShortcut::activated, this, [view, menu] { menu->popup(KeyboardMenuPlace(view())); });
        }
    };
    menuKeys(
        ListView_Book, "Shortcut_ListView_Book_Menu", [this] { return ListView_Book->currentView(); },
        PopupMenu_ListView_Book);
    menuKeys(
        TreeView_Category, "Shortcut_TreeView_Category_Menu", [this] { return TreeView_Category; },
        PopupMenu_TreeList_Category);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView_Book->iconView()),
                                    static_cast<QAbstractItemView*>(ListView_Book->reportView())})
        connect(view, &QAbstractItemView::doubleClicked, EditBookGroup.menuItem, &QAction::trigger);

    // Names for screen readers where a control shows no caption of its own.
    ListView_Book->setAccessibleName(QStringLiteral("Books"));
    TreeView_Category->setAccessibleName(QStringLiteral("Categories"));
}
