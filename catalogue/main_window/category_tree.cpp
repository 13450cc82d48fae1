/*
 * Implements the category tree's in-memory model and the view that binds it to a category dataset.
 * The model owns every node in a map keyed by category key and links each node twice: `owner` is
 * the category it belongs under, `parent` is where it is shown, and the two differ only below
 * kDeepestShownLevel. The view reads all rows in build, hands them to rebuild, and keeps the
 * dataset's current row on the selected node through followSelection, which BuildingScope silences
 * while the model changes. addChild, setNodeText and deleteNode write the dataset first and change
 * the model only after that succeeds, putting the current row back on failure.
 */
#include "main_window/category_tree.h"

#include "common/error_report.h"
#include "database/catalogue_schema.h"
#include "database/category_links.h"
#include "database/connection.h"
#include "database/dataset.h"
#include "database/errors.h"
#include "main_window/book_list.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Marks a stretch of model changes during which the selection is not followed.
class BuildingScope {
public:
    // The destructor sets the flag to false rather than restoring its old value, so the flag is
    // cleared on any exit, an exception included.
    explicit BuildingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BuildingScope() { flag_ = false; }
    BuildingScope(const BuildingScope&) = delete;
    BuildingScope& operator=(const BuildingScope&) = delete;

private:
    // A reference to the caller's flag, so the scope must not outlive it.
    bool& flag_;
};

} // namespace

// ---------------------------------------------------------------- CategoryTreeModel

CategoryTreeModel::CategoryTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    icon_.addFile(QStringLiteral(":/icons/category_16.png"), QSize(16, 16));
}

CategoryTreeModel::~CategoryTreeModel() = default;

// Returns null for an unknown key; callers take that as "no such node".
CategoryTreeModel::Node* CategoryTreeModel::find(qint64 key) const
{
    const auto found = nodes_.find(key);
    return found == nodes_.end() ? nullptr : found->second.get();
}

// The row is cached in the node, so this stays O(1); it holds only while each node's `row` matches
// its place in its parent's `children`, which removeNode renumbers to keep.
QModelIndex CategoryTreeModel::indexOfNode(const Node* node) const
{
    return node ? createIndex(node->row, 0, node) : QModelIndex();
}

// Only column 0 exists; an invalid parent stands for the top level, and a row past the end gives
// an invalid index.
QModelIndex CategoryTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const std::vector<Node*>& children = parent.isValid() ? nodeOf(parent)->children : topLevel_;
    if (row >= static_cast<int>(children.size()))
        return {};
    return createIndex(row, 0, children[static_cast<std::size_t>(row)]);
}

// Uses the shown parent, not the owner, so the view nests rows exactly as the `children` vectors
// do; a top-level node's null parent gives an invalid index.
QModelIndex CategoryTreeModel::parent(const QModelIndex& child) const
{
    return child.isValid() ? indexOfNode(nodeOf(child)->parent) : QModelIndex();
}

int CategoryTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(topLevel_.size());
    return parent.column() == 0 ? static_cast<int>(nodeOf(parent)->children.size()) : 0;
}

int CategoryTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : 1;
}

QVariant CategoryTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node* node = nodeOf(index);
    switch (role) {
    case Qt::DisplayRole:
        return node->text;
    // For example, a category at level 101 is shown under its level-100 ancestor, so owner and
    // parent differ and the tip names the owner and level 101.
    case Qt::ToolTipRole:
        // Shown above where it stands: the tip says where that is.
        if (node->owner != node->parent)
            return QStringLiteral("%1\n(under \"%2\", level %3)").arg(node->text, node->owner->text).arg(node->level);
        return node->text;
    case Qt::DecorationRole:
        return icon_;
    default:
        return {};
    }
}

Qt::ItemFlags CategoryTreeModel::flags(const QModelIndex& index) const
{
    // Never editable: the text of a category changes only through the program.
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The root never accepts a drop; every other node does, matching canDropMimeData and
    // dropEvent.
    return keyOf(index) == kRootCategoryId ? flags : flags | Qt::ItemIsDropEnabled;
}

QStringList CategoryTreeModel::mimeTypes() const
{
    return {QLatin1String(kBookKeysMimeType)};
}

// A row of -1 means the drop is onto the parent item itself, not into a gap between its children.
bool CategoryTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                        const QModelIndex& parent) const
{
    // On a node itself, not between two.
    return row < 0 && parent.isValid() && keyOf(parent) != kRootCategoryId && !BookKeysOf(data).empty();
}

void CategoryTreeModel::rebuild(const std::vector<Row>& rows)
{
    // CategoryLinks sees only keys and parents; it decides which rows are categories and each
    // one's parent row, so zero or repeated keys and circular parents are settled there.
    std::vector<CategoryLinks::Row> linkRows;
    linkRows.reserve(rows.size());
    for (const Row& row : rows)
        linkRows.push_back({row.key, row.parent});
    const CategoryLinks links(linkRows);
    const std::size_t count = rows.size();

    // Between the reset's begin and end no index is in use, so every node can be freed and made
    // anew.
    beginResetModel();
    nodes_.clear();
    topLevel_.clear();
    nodes_.reserve(count);
    // Maps a row's index to its node, so the row index that parentRow returns can be turned into a
    // node; null for rows left out.
    std::vector<Node*> nodeOfRow(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        if (!links.isCategory(i))
            continue;
        auto node = std::make_unique<Node>();
        node->key = rows[i].key;
        node->text = rows[i].text;
        nodeOfRow[i] = node.get();
        nodes_.emplace(rows[i].key, std::move(node));
    }
    // The categories under each, in the order of the rows, whichever comes
    // first, child or parent.
    std::vector<Node*> top;
    // A second pass, because a parent's row may come after its child's, and every node must exist
    // before owners are linked.
    for (std::size_t i = 0; i < count; ++i) {
        Node* node = nodeOfRow[i];
        if (!node)
            continue;
        const std::size_t parent = links.parentRow(i);
        node->owner = parent == CategoryLinks::kNoRow ? nullptr : nodeOfRow[parent];
        (node->owner ? node->owner->owned : top).push_back(node);
    }
    // Where each is shown: depth first from the top (without recursion), down
    // to the deepest level shown; below it, under the node at that level.
    struct Visit {
        Node* node;
        int level;
        Node* cut; // the node at the deepest level shown above it, if any
    };
    // An explicit stack; pushing in reverse makes the first top-level node pop first, so rows keep
    // their order. Example: top [A, B] pushes B then A, and A gets row 0.
    std::vector<Visit> pending;
    for (auto node = top.rbegin(); node != top.rend(); ++node)
        pending.push_back({*node, 0, nullptr});
    while (!pending.empty()) {
        const Visit visit = pending.back();
        pending.pop_back();
        Node* node = visit.node;
        node->level = visit.level;
        // Once a cut is set it is passed down unchanged, so every deeper node is shown under the
        // same level-100 node. A child's subtree is pushed right after it and popped next, so they
        // follow it there in walk order.
        node->parent = visit.cut ? visit.cut : node->owner;
        std::vector<Node*>& siblings = node->parent ? node->parent->children : topLevel_;
        // The new row is the count of siblings before the push.
        node->row = static_cast<int>(siblings.size());
        siblings.push_back(node);
        // A node at exactly kDeepestShownLevel becomes the cut for everything below it; above that
        // level the cut stays null and children go under their owner.
        Node* cut = visit.cut ? visit.cut : (visit.level == kDeepestShownLevel ? node : nullptr);
        for (auto child = node->owned.rbegin(); child != node->owned.rend(); ++child)
            pending.push_back({*child, visit.level + 1, cut});
    }
    endResetModel();
}

void CategoryTreeModel::clear()
{
    beginResetModel();
    nodes_.clear();
    topLevel_.clear();
    endResetModel();
}

// A key of 0 or one already present is refused before anything changes; a parentKey of 0 makes a
// top-level node.
void CategoryTreeModel::appendNode(qint64 parentKey, qint64 key, const QString& text)
{
    if (key == 0 || hasNode(key))
        throw TomekeepError(QStringLiteral("The category tree holds key %1 already").arg(key));
    Node* owner = nullptr;
    if (parentKey != 0) {
        owner = find(parentKey);
        if (!owner)
            throw TomekeepError(QStringLiteral("There is no category %1 in the tree").arg(parentKey));
    }
    // Below the deepest level shown, under the node at that level.
    const int level = owner ? owner->level + 1 : 0;
    Node* parent = owner;
    // Example: an owner at level 100 gives level 101 and the owner itself as parent; an owner at
    // level 105 already sits under the level-100 node, so its parent is taken instead and the new
    // node goes last among that node's children.
    if (level > kDeepestShownLevel)
        parent = owner->level == kDeepestShownLevel ? owner : owner->parent;
    std::vector<Node*>& siblings = parent ? parent->children : topLevel_;
    const int row = static_cast<int>(siblings.size());
    auto node = std::make_unique<Node>();
    node->key = key;
    node->text = text;
    node->parent = parent;
    node->row = row;
    node->owner = owner;
    node->level = level;
    // The row is announced before the push, as the insert-rows protocol requires; it is the new
    // last position.
    beginInsertRows(indexOfNode(parent), row, row);
    siblings.push_back(node.get());
    if (owner)
        owner->owned.push_back(node.get());
    // The map takes ownership; the raw pointer was stored in the siblings before the move.
    nodes_.emplace(key, std::move(node));
    endInsertRows();
}

void CategoryTreeModel::setNodeText(qint64 key, const QString& text)
{
    Node* node = find(key);
    if (!node)
        return;
    node->text = text;
    const QModelIndex at = indexOfNode(node);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::ToolTipRole});
}

// An unknown key is ignored; a node that owns or shows children throws before any change.
void CategoryTreeModel::removeNode(qint64 key)
{
    Node* node = find(key);
    if (!node)
        return;
    if (!node->owned.empty() || !node->children.empty())
        throw TomekeepError(QStringLiteral("The category \"%1\" has subcategories").arg(node->text));
    std::vector<Node*>& siblings = node->parent ? node->parent->children : topLevel_;
    const int row = node->row;
    beginRemoveRows(indexOfNode(node->parent), row, row);
    siblings.erase(siblings.begin() + row);
    // Later siblings move up one place, so their cached rows are renumbered to match what index()
    // hands out.
    for (std::size_t i = static_cast<std::size_t>(row); i < siblings.size(); ++i)
        siblings[i]->row = static_cast<int>(i);
    if (node->owner)
        std::erase(node->owner->owned, node);
    // Erasing the map entry frees the node, after every pointer to it has been dropped.
    nodes_.erase(key);
    endRemoveRows();
}

QModelIndex CategoryTreeModel::indexOfKey(qint64 key) const
{
    return indexOfNode(find(key));
}

qint64 CategoryTreeModel::keyOf(const QModelIndex& index) const
{
    return index.isValid() ? nodeOf(index)->key : 0;
}

QString CategoryTreeModel::textOf(qint64 key) const
{
    const Node* node = find(key);
    return node ? node->text : QString();
}

qint64 CategoryTreeModel::parentOf(qint64 key) const
{
    const Node* node = find(key);
    // Goes by the owner, so below the deepest shown level it gives the real category, not the node
    // it is shown under.
    return node && node->owner ? node->owner->key : 0;
}

// Key 0 gives the top level; an unknown nonzero key gives an empty list. For a node the owned list
// is used, not the shown children.
std::vector<qint64> CategoryTreeModel::childrenOf(qint64 key) const
{
    const Node* node = key == 0 ? nullptr : find(key);
    if (key != 0 && !node)
        return {};
    // The top level is shown as it is.
    const std::vector<Node*>& children = node ? node->owned : topLevel_;
    std::vector<qint64> keys;
    keys.reserve(children.size());
    for (const Node* child : children)
        keys.push_back(child->key);
    return keys;
}

// ---------------------------------------------------------------- CategoryTree

CategoryTree::CategoryTree(QWidget* parent) : QTreeView(parent), model_(new CategoryTreeModel(this))
{
    setObjectName(QStringLiteral("TreeView_Category"));
    setModel(model_);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // One column as wide as its longest text; the view scrolls sideways.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Any selection change, by the user or by the program, goes through followSelection wrapped in
    // Guarded.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Guarded([this] { followSelection(); }); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit contextMenuWanted(viewport()->mapToGlobal(pos)); });
    // An application-wide signal; focusChanged filters out what does not concern this tree.
    connect(qApp, &QApplication::focusChanged, this, &CategoryTree::focusChanged);
    // Books dragged from the list land on a category; the node under the
    // pointer is outlined, and a collapsed one opens after a moment.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(true);
    // A collapsed node under a drag opens after 700 ms.
    setAutoExpandDelay(700);
}

void CategoryTree::dropEvent(QDropEvent* event)
{
    // The checks of canDropMimeData are made again here because the model takes no drop itself; an
    // accepted one only becomes booksDropped.
    const QModelIndex target = indexAt(event->position().toPoint());
    const qint64 key = model_->keyOf(target);
    const std::vector<qint64> books = BookKeysOf(event->mimeData());
    if (!target.isValid() || key == kRootCategoryId || books.empty()) {
        event->ignore();
    } else {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        emit booksDropped(key, books);
    }
    // The outline goes; the model itself takes nothing.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void CategoryTree::mousePressEvent(QMouseEvent* event)
{
    // A non-left press is swallowed, so it neither moves the selection nor starts a drag; the
    // context menu comes separately through customContextMenuRequested.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    leftPressed_ = true;
    // A press beside the nodes keeps the selected node (the view itself
    // would clear the selection on the release).
    pressedBeside_ = !indexAt(event->position().toPoint()).isValid();
    if (pressedBeside_) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void CategoryTree::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging with another button held, or from beside the nodes, selects nothing.
    const bool otherButton = event->buttons() != Qt::NoButton && !(event->buttons() & Qt::LeftButton);
    if (otherButton || (leftPressed_ && pressedBeside_)) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void CategoryTree::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Reads and resets the flag in one step: a release whose press never reached the view must not
    // reach it either.
    if (!std::exchange(pressedBeside_, false))
        QTreeView::mouseReleaseEvent(event);
    // A click is a press and a release in the tree, on a node or not.
    if (std::exchange(leftPressed_, false) && viewport()->rect().contains(event->position().toPoint()))
        emit clicked();
}

// Builds with no preferred key, so the dataset's current row decides the selection; a null dataset
// just empties the tree.
void CategoryTree::bind(Dataset* dataset, const QString& keyField, const QString& displayField,
                        const QString& parentField)
{
    dataset_ = dataset;
    keyField_ = keyField;
    displayField_ = displayField;
    parentField_ = parentField;
    build(0);
}

void CategoryTree::reload()
{
    requireDataset();
    // Taken before the close, since build reselects it if its row is still there after the reopen.
    const qint64 keep = selectedKey();
    dataset_->close();
    dataset_->open();
    build(keep);
}

void CategoryTree::build(qint64 preferredKey)
{
    // With no dataset the model is emptied silently, then one followSelection lets listeners hear
    // nodeChanged with nothing selected.
    if (!dataset_) {
        {
            BuildingScope scope(building_);
            model_->clear();
        }
        followSelection();
        return;
    }
    dataset_->open();
    const Field key = dataset_->fieldByName(keyField_);
    const Field text = dataset_->fieldByName(displayField_);
    const Field parent = dataset_->fieldByName(parentField_);

    // One pass over the rows, then the current row is put back.
    const qint64 currentKey = dataset_->recNo() >= 0 ? CategoryKeyFromText(key.storedUtf8()).value_or(0) : 0;
    std::vector<CategoryTreeModel::Row> rows;
    rows.reserve(static_cast<std::size_t>(dataset_->recordCount()));
    bool preferredFound = false;
    for (dataset_->first(); !dataset_->eof(); dataset_->next()) {
        CategoryTreeModel::Row row;
        // An unparsable key becomes 0 here, and rebuild leaves key 0 out.
        row.key = CategoryKeyFromText(key.storedUtf8()).value_or(0);
        row.parent = CategoryKeyFromText(parent.storedUtf8());
        const std::string_view name = text.storedUtf8();
        row.text = StoredText(name.data(), static_cast<qsizetype>(name.size()));
        // Found in the rows does not guarantee a node: if rebuild leaves this key out, selectKey
        // fails below and the current row's key is not tried instead.
        preferredFound = preferredFound || (preferredKey != 0 && row.key == preferredKey);
        rows.push_back(std::move(row));
    }
    // The row current before the pass is made current again, or the first row if it is gone.
    if (currentKey == 0 || !dataset_->locateKey(currentKey))
        dataset_->first();

    {
        // expandAll runs inside the scope too, so nothing it does to the selection moves the
        // dataset row.
        BuildingScope scope(building_);
        model_->rebuild(rows);
        expandAll();
    }
    const qint64 show = preferredFound ? preferredKey : currentKey;
    // Nothing to select, for example an empty table: the selection is cleared and nodeChanged is
    // emitted with key 0.
    if (!selectKey(show)) {
        selectionModel()->clear();
        followSelection();
    }
}

void CategoryTree::requireDataset() const
{
    if (!dataset_)
        throw TomekeepError(QStringLiteral("The category tree is bound to no dataset"));
}

qint64 CategoryTree::selectedKey() const
{
    // Single selection with one column, so the first selected index is the node.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? 0 : model_->keyOf(selected.first());
}

QString CategoryTree::selectedText() const
{
    return model_->textOf(selectedKey());
}

bool CategoryTree::isTopLevel(qint64 key) const
{
    return key != 0 && model_->hasNode(key) && model_->parentOf(key) == 0;
}

bool CategoryTree::selectKey(qint64 key)
{
    const QModelIndex index = model_->indexOfKey(key);
    if (!index.isValid())
        return false;
    const bool already = selectedKey() == key;
    // When the selection changes, selectionChanged runs followSelection, which moves the row and
    // emits nodeChanged.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    // A node selected already changes no selection; its row is made current here.
    if (already && dataset_ && dataset_->active())
        dataset_->locateKey(key);
    return true;
}

void CategoryTree::followSelection()
{
    // Changes made while building are followed afterwards by the caller, once the model is whole.
    if (building_)
        return;
    const qint64 key = selectedKey();
    if (key != 0 && dataset_ && dataset_->active())
        dataset_->locateKey(key);
    emit nodeChanged();
}

void CategoryTree::restoreCurrentRow()
{
    // Called on the way out of a failed change: a second failure here must not
    // hide the first one, which is on its way to the caller.
    try {
        const qint64 key = selectedKey();
        if (key != 0 && dataset_ && dataset_->active())
            dataset_->locateKey(key);
    } catch (const TomekeepError&) {
    }
}

qint64 CategoryTree::addChild(qint64 parentKey, const QString& text)
{
    requireDataset();
    // An unknown parent throws before the dataset is touched.
    if (!model_->hasNode(parentKey))
        throw TomekeepError(QStringLiteral("There is no category %1 to add a category to").arg(parentKey));
    qint64 key = 0;
    try {
        dataset_->append();
        dataset_->fieldByName(displayField_).setAsString(text);
        dataset_->fieldByName(parentField_).setAsString(QString::number(parentKey));
        dataset_->post();
        // The key is read back from the posted row; text that does not parse gives 0.
        key = CategoryKeyFromText(dataset_->fieldByName(keyField_).asString()).value_or(0);
    } catch (...) {
        // Only an insert still pending is cancelled; a row already posted stays.
        if (dataset_->active() && dataset_->state() == Dataset::State::Insert)
            dataset_->cancel();
        restoreCurrentRow();
        throw;
    }
    if (key == 0 || model_->hasNode(key)) {
        restoreCurrentRow();
        throw DatabaseError(QStringLiteral("The key of the new category cannot be read back"));
    }
    {
        // appendNode's row insertion must not run followSelection; selectKey below selects the
        // node and moves the row.
        BuildingScope scope(building_);
        model_->appendNode(parentKey, key, text);
    }
    // The parent is expanded so the new node is visible.
    expand(model_->indexOfKey(parentKey));
    selectKey(key);
    return key;
}

void CategoryTree::setNodeText(qint64 key, const QString& text)
{
    requireDataset();
    if (!model_->hasNode(key))
        throw TomekeepError(QStringLiteral("There is no category %1 in the tree").arg(key));
    try {
        // locateKey moves the current row to this category; restoreCurrentRow afterwards puts it
        // back on the selected node.
        if (!dataset_->locateKey(key))
            throw DatabaseError(
                QStringLiteral("The category \"%1\" is no longer in the catalogue").arg(model_->textOf(key)));
        dataset_->edit();
        dataset_->fieldByName(displayField_).setAsString(text);
        dataset_->post();
    } catch (...) {
        if (dataset_->active() && dataset_->state() == Dataset::State::Edit)
            dataset_->cancel();
        restoreCurrentRow();
        throw;
    }
    // The model changes only after the post has succeeded.
    model_->setNodeText(key, text);
    restoreCurrentRow();
}

void CategoryTree::deleteNode(qint64 key)
{
    requireDataset();
    if (!model_->hasNode(key))
        throw TomekeepError(QStringLiteral("There is no category %1 in the tree").arg(key));
    // The tree never leaves a category without its parent.
    if (!model_->childrenOf(key).empty())
        throw TomekeepError(
            QStringLiteral("The category \"%1\" has subcategories; delete them first").arg(model_->textOf(key)));
    try {
        if (!dataset_->locateKey(key))
            throw DatabaseError(
                QStringLiteral("The category \"%1\" is no longer in the catalogue").arg(model_->textOf(key)));
        // The row is deleted first; on failure the model is left untouched.
        dataset_->deleteRecord();
    } catch (...) {
        restoreCurrentRow();
        throw;
    }

    // The selected node goes: the next sibling takes its place, else the
    // previous one, else the parent. Another selection stays.
    const qint64 selected = selectedKey();
    qint64 next = selected;
    if (selected == key) {
        const qint64 parent = model_->parentOf(key);
        const std::vector<qint64> siblings = model_->childrenOf(parent);
        // Example: deleting K from siblings [A, K, B] selects B; from [A, K], A; from [K] alone,
        // the parent, which is 0 for a lone top-level node.
        const auto at = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), key) - siblings.begin());
        if (at + 1 < siblings.size())
            next = siblings[at + 1];
        else if (at > 0)
            next = siblings[at - 1];
        else
            next = parent;
    }
    {
        BuildingScope scope(building_);
        model_->removeNode(key);
    }
    // Also reached when another node stays selected: selectKey then locates its row again, since
    // the deletion moved the current row.
    if (next != 0) {
        selectKey(next);
    } else if (selected == key) {
        selectionModel()->clear();
        followSelection();
    }
}

void CategoryTree::focusChanged(QWidget* old, QWidget* now)
{
    // Losing the focus means another control of the same window took it: a
    // pop-up menu, a modal form or another window taking it does not count.
    if (!old || !now || (old != this && !isAncestorOf(old)) || now == this || isAncestorOf(now))
        return;
    if (now->window() != window())
        return;
    emit focusLeft();
}
