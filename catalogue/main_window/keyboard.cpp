// The main window's keys: the desktop's standard shortcuts for the commands
// people reach for most, Enter and a double-click on a book to edit it,
// Delete on the list to delete the selected books.

#include "main_window/mainform.h"

#include "main_window/category_tree.h"

#include <QAction>
#include <QListView>
#include <QShortcut>
#include <QTreeView>

void TForm_Main::assignShortcuts()
{
    auto shortcut = [this](const char* name, const QKeySequence& keys) {
        QAction* action = findChild<QAction*>(QLatin1String(name));
        Q_ASSERT(action);
        action->setShortcut(keys);
    };
    shortcut("AddaBook1", QKeySequence(Qt::CTRL | Qt::Key_N));
    shortcut("EditaBook1", QKeySequence(Qt::Key_F2));
    shortcut("Search1", QKeySequence(Qt::CTRL | Qt::Key_F));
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
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ListView_Book->iconView()),
                                    static_cast<QAbstractItemView*>(ListView_Book->reportView())})
        connect(view, &QAbstractItemView::doubleClicked, EditBookGroup.menuItem, &QAction::trigger);

    // Names for screen readers where a control shows no caption of its own.
    ListView_Book->setAccessibleName(QStringLiteral("Books"));
    TreeView_Category->setAccessibleName(QStringLiteral("Categories"));
}
