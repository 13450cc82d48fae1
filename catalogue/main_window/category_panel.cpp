// The category panel: the tree of every category, and the click that lists
// the books of a category's whole subtree.

#include "main_window/mainform.h"

#include "database/connection_string.h"
#include "database/dataset.h"
#include "main_window/category_tree.h"

#include <QProgressBar>

#include <algorithm>
#include <iterator>
#include <unordered_set>

void TForm_Main::LoadCategoryTree()
{
    ADO_Category.setCommandText(QStringLiteral("select * from Category"));
    ADO_Category.open();
    TreeView_Category->bind(&ADO_Category, QStringLiteral("Category_ID"), QStringLiteral("Category_Name"),
                            QStringLiteral("Category_PID"));
    ADO_Category.first();
    SelectedCategory_ID = ADO_Category.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong();
}

void TForm_Main::TreeView_CategoryClick()
{
    if (!ADO_Category.active() || ADO_Category.eof())
        return;
    const qint64 id = ADO_Category.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong();
    if (id == SelectedCategory_ID)
        return;
    SelectedCategory_ID = id;
    EditCategoryGroup.setEnabled(id != 1);
    DeleteCategoryGroup.setEnabled(id != 1);

    CategoryIDs.clear();
    CollectCategoryIDs(SelectedCategory_ID);

    BookInfos.clear();
    for (const qint64 categoryId : CategoryIDs) {
        ADO_Main.setCommandText(QStringLiteral("select * from Book where Book_Category_ID=") +
                                QString::number(categoryId));
        ADO_Main.open();
        const int count = ADO_Main.recordCount();
        const BookRowReader reader(ADO_Main);
        for (int i = 0; i < count; ++i) {
            TempBookInfo = reader.read();
            BookInfos.push_back(TempBookInfo);
            ADO_Main.next();
        }
        ADO_Main.close();
    }

    ListView_Book->clear();
    const int total = static_cast<int>(BookInfos.size());
    ShowProgress(total);
    // The rows go in as they were staged, grouped by category in walk order
    // and not sorted; in slices, so that the progress bar moves.
    const int step = std::max(1, total / kProgressSteps);
    for (int begin = 0; begin < total; begin += step) {
        const int end = std::min(total, begin + step);
        ListView_Book->model()->appendRows(std::vector<ListView_BookInfo>(
            std::make_move_iterator(BookInfos.begin() + begin), std::make_move_iterator(BookInfos.begin() + end)));
        ProgressBar_Temp->setValue(begin);
        ProgressBar_Temp->repaint();
    }
    BookInfos.clear();
    ProgressBar_Temp->hide();
}

void TForm_Main::CollectCategoryIDs(qint64 id)
{
    // Each category is visited once: parent links that form a cycle (which
    // nothing in the program creates) end the walk instead of looping.
    std::unordered_set<qint64> visited;
    struct Level {
        std::vector<qint64> children;
        std::size_t next = 0;
    };
    auto childrenOf = [](qint64 parent) {
        Dataset children(CatalogueConnectionString());
        children.setCommandText(QStringLiteral("select * from Category where Category_PID=") + QString::number(parent));
        children.open();
        std::vector<qint64> keys;
        keys.reserve(static_cast<std::size_t>(children.recordCount()));
        const Field key = children.fieldByName(QStringLiteral("Category_ID"));
        for (; !children.eof(); children.next())
            keys.push_back(key.asString().toLongLong());
        children.close();
        return keys;
    };
    // Depth first, pre-order, without recursion (a deep tree must not exhaust the stack).
    visited.insert(id);
    CategoryIDs.push_back(id);
    std::vector<Level> stack;
    stack.push_back({childrenOf(id), 0});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.children.size()) {
            stack.pop_back();
            continue;
        }
        const qint64 child = level.children[level.next++];
        if (!visited.insert(child).second)
            continue;
        CategoryIDs.push_back(child);
        stack.push_back({childrenOf(child), 0});
    }
}

void TForm_Main::TreeView_CategoryExit()
{
    EditCategoryGroup.setEnabled(false);
    DeleteCategoryGroup.setEnabled(false);
}
