// The category panel: the tree of every category, the books of a category's
// whole subtree, and the deletion of a category.

#include "main_window/category_panel.h"

#include "common/prompt.h"
#include "database/category_links.h"
#include "database/connection_string.h"
#include "main_window/category_tree.h"
#include "widgets/readable_colour.h"

#include <QEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <unordered_map>

CategoryPanel::CategoryPanel(QWidget* parent) : QFrame(parent), ADO_Category(CatalogueConnectionString())
{
    setObjectName(QStringLiteral("Panel_Category"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caption_ = new QLabel(QStringLiteral("Category..."), this);
    caption_->setObjectName(QStringLiteral("Panel_Category_Caption"));
    ShowCaptionColours();
    layout->addWidget(caption_);
    TreeView_Category = new CategoryTree(this);
    layout->addWidget(TreeView_Category, 1);
}

void CategoryPanel::ShowCaptionColours()
{
    // The palette's selection colours, fading towards the window's colour
    // only as far as the caption still reads against every part of it.
    const QPalette& colours = palette();
    const QColor start = colours.color(QPalette::Highlight);
    const QColor text = ReadableOn(colours.color(QPalette::HighlightedText), start);
    QColor end = start;
    for (double share = 0.5; share > 0; share -= 0.05) {
        const QColor faded = BlendColours(start, colours.color(QPalette::Window), share);
        if (ContrastRatio(text, faded) >= kTextContrast) {
            end = faded;
            break;
        }
    }
    caption_->setStyleSheet(
        QStringLiteral("QLabel { font-weight: bold; color: %1; padding: 4px 6px;"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %2, stop:1 %3); }")
            .arg(text.name(), start.name(), end.name()));
}

void CategoryPanel::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        ShowCaptionColours();
}

void CategoryPanel::LoadCategoryTree()
{
    ADO_Category.setCommandText(QStringLiteral("select * from Category"));
    ADO_Category.open();
    TreeView_Category->bind(&ADO_Category, QStringLiteral("Category_ID"), QStringLiteral("Category_Name"),
                            QStringLiteral("Category_PID"));
    ADO_Category.first();
    SelectedCategory_ID = CurrentRowKey();
}

qint64 CategoryPanel::CurrentRowKey()
{
    if (!ADO_Category.active() || ADO_Category.eof())
        return 0;
    return ADO_Category.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong();
}

void CategoryPanel::CollectCategoryIDs(qint64 id)
{
    // Every category in one statement, linked as the tree links them; the
    // category and those below it in walk order.
    CategoryIDs = ReadCategoryLinks(CatalogueConnectionString()).subtree(id);
}

bool CategoryPanel::SubtreeHolds(qint64 categoryKey) const
{
    const std::vector<qint64> listed = ReadCategoryLinks(CatalogueConnectionString()).subtree(SelectedCategory_ID);
    return std::find(listed.begin(), listed.end(), categoryKey) != listed.end();
}

std::vector<ListView_BookInfo> CategoryPanel::ReadBooksOfCategories(Dataset& books,
                                                                    const std::vector<qint64>& categoryIds,
                                                                    const ReadProgress& progress)
{
    // One bucket per category of the walk, keyed by the category's key; a
    // book goes into the bucket of the category it is filed under (however
    // its key is written); the rows go in category by category in walk
    // order, each category's books in the order the store returns them.
    std::unordered_map<qint64, std::size_t> bucketOf;
    bucketOf.reserve(categoryIds.size());
    for (std::size_t i = 0; i < categoryIds.size(); ++i)
        bucketOf.emplace(categoryIds[i], i);
    std::vector<std::vector<ListView_BookInfo>> buckets(categoryIds.size());

    // A few categories: their books through the index, in one statement.
    // Many: one pass over every book is cheaper than as many lookups.
    QString sql = QStringLiteral("select * from Book");
    const bool indexed = categoryIds.size() <= kIndexedCategoryLimit;
    if (indexed)
        sql += QStringLiteral(" where ") +
               BookFiledUnderAnyCandidateSql(1, static_cast<int>(categoryIds.size()));
    books.setCommandText(sql);
    if (indexed)
        for (std::size_t i = 0; i < categoryIds.size(); ++i)
            books.setParameter(static_cast<int>(i + 1), QString::number(categoryIds[i]));
    books.open();
    const auto closeAgain = qScopeGuard([&books] { books.close(); });
    const int count = books.recordCount();
    if (progress.started)
        progress.started(count);
    const BookRowReader reader(books);
    const Field category = books.fieldByName(QStringLiteral("Book_Category_ID"));
    for (int i = 0; i < count; ++i, books.next()) {
        if (const std::optional<qint64> key = CategoryKeyFromText(category.storedUtf8())) {
            const auto found = bucketOf.find(*key);
            if (found != bucketOf.end())
                buckets[found->second].push_back(reader.read());
        }
        if (progress.advanced)
            progress.advanced(i);
    }

    std::vector<ListView_BookInfo> rows;
    std::size_t total = 0;
    for (const auto& bucket : buckets)
        total += bucket.size();
    rows.reserve(total);
    for (auto& bucket : buckets)
        std::move(bucket.begin(), bucket.end(), std::back_inserter(rows));
    return rows;
}

void CategoryPanel::DeleteSelectedCategory()
{
    if (!TreeView_Category->hasSelection())
        return;
    if (TreeView_Category->selectedIsTopLevel()) {
        Prompts().messageBox(QStringLiteral("Error"), QStringLiteral("Can not delete <All Category> !"));
        return;
    }
    const qint64 id = CurrentRowKey();
    // Its sub-categories are those the tree shows below it.
    const bool hasChildren = !ReadCategoryLinks(CatalogueConnectionString()).childrenOf(id).empty();
    // A book counts however its category key is written (" 5" and "05" name 5),
    // as the listing shows it.
    if (hasChildren || CountBooksFiledUnder(CatalogueConnectionString(), id) > 0) {
        Prompts().messageBox(
            QStringLiteral("Error"),
            QStringLiteral("You can not delete this category which include some books or sub-category !"));
        return;
    }
    // Nothing is deleted unless the user says so; Enter and Escape keep it.
    const QString question =
        QStringLiteral("Delete the category \"%1\"?\n\nThis cannot be undone.").arg(TreeView_Category->textOf(id));
    if (!Prompts().warningQuestion(QStringLiteral("Warning"), question, Prompt::Default::No))
        return;
    TreeView_Category->setReadOnly(false);
    const auto readOnlyAgain = qScopeGuard([this] { TreeView_Category->setReadOnly(true); });
    TreeView_Category->deleteNode(id);
}

void CategoryPanel::CollapseAll()
{
    TreeView_Category->collapseAll();
}

void CategoryPanel::ExpandAll()
{
    TreeView_Category->expandAll();
    const QModelIndex selected = TreeView_Category->indexOfKey(TreeView_Category->selectedKey());
    if (selected.isValid())
        TreeView_Category->scrollTo(selected);
}
