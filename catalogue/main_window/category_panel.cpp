// The category panel: the tree of every category, and the click that lists
// the books of a category's whole subtree.

#include "main_window/mainform.h"

#include "database/category_links.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "main_window/category_tree.h"
#include "widgets/line_boxes.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>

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
    // A click on the listed category lists nothing new, unless a search
    // is listed in its place: a click on a category leaves the search.
    if (id == SelectedCategory_ID && !listedSearch_)
        return;
    EditCategoryGroup.setEnabled(id != 1);
    DeleteCategoryGroup.setEnabled(id != 1);
    ListBooksOfCategory(id);
}

void TForm_Main::ListBooksOfCategory(qint64 id)
{
    SelectedCategory_ID = id;
    const LongWork work(this);
    ForgetSearch();
    CollectCategoryIDs(SelectedCategory_ID);
    ReadBooksOfCategories();

    // The rows go in grouped by category in walk order and not sorted, in
    // one change of the list.
    ListView_Book->model()->appendRows(std::move(BookInfos));
    BookInfos.clear();
    ProgressBar_Temp->hide();
}

void TForm_Main::CollectCategoryIDs(qint64 id)
{
    // Every category in one statement, linked as the tree links them; the
    // category and those below it in walk order.
    CategoryIDs = ReadCategoryLinks(CatalogueConnectionString()).subtree(id);
}

void TForm_Main::ReadBooksOfCategories()
{
    // The list is emptied, and the progress bar moves, while the books are read.
    // One bucket per category of the walk, keyed by the key's text as a book
    // stores it; the rows go in category by category in walk order, each
    // category's books in the order the store returns them.
    std::unordered_map<std::string, std::size_t> bucketOf;
    bucketOf.reserve(CategoryIDs.size());
    for (std::size_t i = 0; i < CategoryIDs.size(); ++i)
        bucketOf.emplace(std::to_string(CategoryIDs[i]), i);
    std::vector<std::vector<ListView_BookInfo>> buckets(CategoryIDs.size());

    // A few categories: their books through the index, in one statement.
    // Many: one pass over every book is cheaper than as many lookups.
    QString sql = QStringLiteral("select * from Book");
    QStringList keys;
    if (CategoryIDs.size() <= kIndexedCategoryLimit) {
        // Keys as the texts the column holds (parameters are bound as text),
        // so that the index serves them.
        QStringList places;
        for (const qint64 key : CategoryIDs) {
            keys << QString::number(key);
            places << QStringLiteral("?%1").arg(keys.size());
        }
        sql += QStringLiteral(" where Book_Category_ID in (") + places.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    ListView_Book->clear();
    ADO_Main.setCommandText(sql);
    for (qsizetype i = 0; i < keys.size(); ++i)
        ADO_Main.setParameter(static_cast<int>(i + 1), keys[i]);
    ADO_Main.open();
    try {
        const int count = ADO_Main.recordCount();
        ShowProgress(count);
        const int step = std::max(1, count / kProgressSteps);
        const BookRowReader reader(ADO_Main);
        const Field category = ADO_Main.fieldByName(QStringLiteral("Book_Category_ID"));
        std::string key;
        for (int i = 0; i < count; ++i, ADO_Main.next()) {
            key.assign(category.storedUtf8());
            const auto found = bucketOf.find(key);
            if (found != bucketOf.end())
                buckets[found->second].push_back(reader.read());
            if (i % step == 0)
                AdvanceProgress(i);
        }
    } catch (...) {
        ProgressBar_Temp->hide();
        ADO_Main.close();
        throw;
    }
    ADO_Main.close();

    BookInfos.clear();
    std::size_t total = 0;
    for (const auto& bucket : buckets)
        total += bucket.size();
    BookInfos.reserve(total);
    for (auto& bucket : buckets)
        std::move(bucket.begin(), bucket.end(), std::back_inserter(BookInfos));
}

void TForm_Main::ShowImportedBooks(qint64 categoryId)
{
    TreeView_Category->reload();
    if (!TreeView_Category->selectKey(categoryId))
        TreeView_Category->selectKey(1);
    BlankViewBook();
    const qint64 shown = TreeView_Category->selectedKey();
    if (shown != 0)
        ListBooksOfCategory(shown);
    else
        LoadAllBooks();
}

void TForm_Main::TreeView_CategoryExit()
{
    EditCategoryGroup.setEnabled(false);
    DeleteCategoryGroup.setEnabled(false);
}

// ---------------------------------------------------------------- what is listed

void TForm_Main::SearchListed(const QString& text, const QString& condition, const QString& pattern)
{
    listedSearch_ = ListedSearch{text, condition, pattern};
    ShowListing();
}

void TForm_Main::ForgetSearch()
{
    listedSearch_.reset();
    ShowListing();
}

void TForm_Main::ShowListing()
{
    if (!listedSearch_) {
        listingLine_->hide();
        statusListing_->hide();
        return;
    }
    const int count = ListView_Book->rowCount();
    // A pasted page as the searched text is cut short; the line shows its
    // beginning.
    QString searched = listedSearch_->text;
    if (searched.size() > 60)
        searched = TextCut(searched, 60) + QStringLiteral("\u2026");
    const QString text = QStringLiteral("Search: \u201c%1\u201d \u2014 %2 %3")
                             .arg(searched, QLocale().toString(count),
                                  count == 1 ? QStringLiteral("book") : QStringLiteral("books"));
    listingLine_->setText(text);
    listingLine_->show();
    statusListing_->setText(QStringLiteral("  ") + text + QStringLiteral("  "));
    statusListing_->show();
}

bool TForm_Main::BelongsInList(const QString& bookId, qint64 categoryKey)
{
    if (listedSearch_) {
        // The search's own statement, narrowed to the book.
        Dataset match(CatalogueConnectionString());
        match.setCommandText(QStringLiteral("select * from Book where (%1) and Book_ID=?2").arg(listedSearch_->condition));
        match.setParameter(1, listedSearch_->pattern);
        match.setParameter(2, bookId);
        match.open();
        return match.recordCount() > 0;
    }
    const std::vector<qint64> listed = ReadCategoryLinks(CatalogueConnectionString()).subtree(SelectedCategory_ID);
    return std::find(listed.begin(), listed.end(), categoryKey) != listed.end();
}

void TForm_Main::ShowStatusMessage(const QString& text)
{
    statusBar()->showMessage(text);
}

void TForm_Main::CollapseAllCategoriesClick()
{
    TreeView_Category->collapseAll();
}

void TForm_Main::ExpandAllCategoriesClick()
{
    TreeView_Category->expandAll();
    const QModelIndex selected = TreeView_Category->indexOfKey(TreeView_Category->selectedKey());
    if (selected.isValid())
        TreeView_Category->scrollTo(selected);
}
