#pragma once

#include "database/dataset.h"
#include "main_window/book_list_reader.h"
#include "main_window/book_rows.h"

#include <QFrame>

#include <functional>
#include <vector>

class CategoryTree;
class QLabel;

// The category panel: the tree of every category under its caption, the
// subtree a click lists, and the deletion of a category.
class CategoryPanel : public QFrame {
    Q_OBJECT
public:
    explicit CategoryPanel(QWidget* parent = nullptr);

    // Reads every category into the tree; the first row's category is the
    // listed one.
    void LoadCategoryTree();
    // The key of the category the tree's current row holds (0: none).
    qint64 CurrentRowKey();

    // The category and those below it, in walk order, into CategoryIDs.
    void CollectCategoryIDs(qint64 id);
    // The books of these categories (a walk, as in CategoryIDs) through an
    // unopened book dataset, grouped by category in walk order, each
    // category's books in the order the store returns them. Touches nothing
    // of the panel: it may run on a worker thread.
    static std::vector<ListView_BookInfo> ReadBooksOfCategories(Dataset& books, const std::vector<qint64>& categoryIds,
                                                                const ReadProgress& progress);
    // Up to this many categories, a read goes through the index; more, and
    // one pass over every book is cheaper.
    static constexpr std::size_t kIndexedCategoryLimit = 200;
    // Whether a category is in the listed category's subtree, as the
    // catalogue stands now.
    bool SubtreeHolds(qint64 categoryKey) const;

    // Deletes the selected category after the user said so; a category that
    // holds books or categories, and the root, are refused with a message.
    void DeleteSelectedCategory();
    // Every node collapsed; or every node expanded with the selected one in view.
    void CollapseAll();
    void ExpandAll();

    CategoryTree* TreeView_Category = nullptr;
    // The tree's rows: open from the tree's load to the end of the program;
    // its current row is the selected node's category.
    Dataset ADO_Category;
    // The category whose subtree is listed, and the subtree's keys.
    qint64 SelectedCategory_ID = 0;
    std::vector<qint64> CategoryIDs;

protected:
    // A new palette (a light or dark theme) colours the caption anew.
    void changeEvent(QEvent* event) override;

private:
    void ShowCaptionColours();
    QLabel* caption_ = nullptr;
};
