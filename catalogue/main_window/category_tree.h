#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QPoint>
#include <QString>
#include <QTreeView>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class Dataset;

// The nodes of the category tree: one node a category, each with its key and
// text, held in memory so the view never asks the database for a row.
class CategoryTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // One category row as read from the dataset: its key and its parent as
    // CategoryKeyFromText reads their fields.
    struct Row {
        qint64 key = 0;
        std::optional<qint64> parent;
        QString text;
    };

    explicit CategoryTreeModel(QObject* parent = nullptr);
    ~CategoryTreeModel() override;

    // The deepest level the tree shows as it is (the top categories are at
    // level 0). A category further down is shown right under its ancestor at
    // this level, in walk order (each before those under it), its tool tip
    // naming the category it is under: a view nests its rows by recursion,
    // and a chain of tens of thousands of levels would exhaust its stack,
    // while no eye follows a hundred levels of indentation either.
    static constexpr int kDeepestShownLevel = 100;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Books dragged from the list may be dropped on any category but the root.
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;

    // Replaces every node by the rows, in their order, linked as
    // CategoryLinks links them: a row goes under the row whose key is its
    // parent, after the children before it; a row whose parent is no row (or
    // itself) is a top-level node. Parent links that run in a circle are cut
    // at one row of the circle, which becomes a top-level node. A row with
    // key 0 or with a key seen already is left out.
    // Below kDeepestShownLevel the rows are shown as said there.
    void rebuild(const std::vector<Row>& rows);
    void clear();

    // A new last child of `parentKey` (a top-level node when it is 0).
    void appendNode(qint64 parentKey, qint64 key, const QString& text);
    void setNodeText(qint64 key, const QString& text);
    // Removes a node without children.
    void removeNode(qint64 key);

    QModelIndex indexOfKey(qint64 key) const;
    // The key of a node's index, 0 for an invalid index.
    qint64 keyOf(const QModelIndex& index) const;
    bool hasNode(qint64 key) const { return nodes_.count(key) != 0; }
    int nodeCount() const { return static_cast<int>(nodes_.size()); }
    QString textOf(qint64 key) const;
    // The parent's key, 0 for a top-level node or an unknown key. (Below the
    // deepest level shown, the category it is under, not the node it is
    // shown under; the same for the children.)
    qint64 parentOf(qint64 key) const;
    // The children's keys in order; key 0 gives the top-level nodes.
    std::vector<qint64> childrenOf(qint64 key) const;

private:
    struct Node {
        qint64 key = 0;
        QString text;
        Node* parent = nullptr; // the node it is shown under
        int row = 0;            // place among its parent's children
        std::vector<Node*> children;
        // The category it is under, and those right under it; the same as
        // above the deepest level shown.
        Node* owner = nullptr;
        std::vector<Node*> owned;
        int level = 0;
    };

    Node* find(qint64 key) const;
    static Node* nodeOf(const QModelIndex& index) { return static_cast<Node*>(index.internalPointer()); }
    QModelIndex indexOfNode(const Node* node) const;

    std::unordered_map<qint64, std::unique_ptr<Node>> nodes_;
    std::vector<Node*> topLevel_;
    QIcon icon_;
};

// The category tree of the main window, bound to the main window's dataset on
// the category table. It shows every category row as one node, keeps the
// dataset's current row on the selected node, and makes the program's own
// changes to categories (add, rename, delete) in the dataset and the tree
// together.
class CategoryTree : public QTreeView {
    Q_OBJECT
public:
    explicit CategoryTree(QWidget* parent = nullptr);

    // Builds the tree from an open dataset ("select * from Category"), which
    // must stay alive while bound (bind(nullptr, ...) lets go of it). Every
    // node is expanded and the node of the dataset's current row is selected.
    void bind(Dataset* dataset, const QString& keyField, const QString& displayField, const QString& parentField);
    Dataset* dataset() const { return dataset_; }
    // Closes and opens the dataset again and rebuilds; the selected node stays
    // selected while its row is still there, otherwise the first row's node.
    void reload();

    // ---- the selection
    qint64 selectedKey() const; // 0 when no node is selected
    QString selectedText() const;
    bool hasSelection() const { return selectedKey() != 0; }
    bool selectedIsTopLevel() const { return isTopLevel(selectedKey()); }
    // Selects a node, makes its row current and scrolls to it; no clicked().
    // False (and nothing changed) when there is no such node.
    bool selectKey(qint64 key);

    // ---- the nodes
    bool hasNode(qint64 key) const { return model_->hasNode(key); }
    bool isTopLevel(qint64 key) const;
    int nodeCount() const { return model_->nodeCount(); }
    QString textOf(qint64 key) const { return model_->textOf(key); }
    qint64 parentOf(qint64 key) const { return model_->parentOf(key); }
    std::vector<qint64> childrenOf(qint64 key) const { return model_->childrenOf(key); }
    std::vector<qint64> topLevelKeys() const { return model_->childrenOf(0); }
    QModelIndex indexOfKey(qint64 key) const { return model_->indexOfKey(key); }

    // Read-only (the start state) means the user changes no node: no text
    // edited in place, no node deleted with the keyboard. The tree in fact
    // never offers either, read-only or not; the switch is the main window's
    // record of whether its category commands are open. addChild, setNodeText
    // and deleteNode are the program's own changes and work in both states.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }

    // ---- the program's changes; a database error is raised as the
    // dataset's DatabaseError and leaves the tree as it was.
    // Adds a category row under `parentKey` and its node as the last child;
    // the new node is selected, shown and its row current. Returns its key.
    qint64 addChild(qint64 parentKey, const QString& text);
    // Writes the category's name; the selected node's row stays current.
    void setNodeText(qint64 key, const QString& text);
    // Deletes a category row without children and its node. When the node was
    // selected, the next sibling (else the previous, else the parent) is
    // selected and its row made current. Throws TomekeepError for a node
    // with children or an unknown key.
    void deleteNode(qint64 key);

signals:
    // A click of the left mouse button anywhere in the tree, after the press
    // selected the node under it (if any) and made its row current.
    void clicked();
    // The selected node changed (by the user or the program) and the
    // dataset's current row followed it.
    void nodeChanged();
    // The keyboard focus went from the tree to another control of its window.
    void focusLeft();
    void contextMenuWanted(const QPoint& globalPos);
    // Books of the list were dropped on the category of `key` (never the
    // root; the node under the drop stays as selected as it was).
    void booksDropped(qint64 key, const std::vector<qint64>& books);

protected:
    // A drop of books on a node: said to the window, nothing else changes here.
    void dropEvent(QDropEvent* event) override;
    // Only the left button picks a node: the right one asks for the context
    // menu and leaves the selection, and so the current row, where it is.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Reads every row, builds the nodes and selects `preferredKey` when it is
    // still there, else the node of the dataset's current row.
    void build(qint64 preferredKey);
    void followSelection();
    void restoreCurrentRow();
    void focusChanged(QWidget* old, QWidget* now);
    void requireDataset() const;

    CategoryTreeModel* model_;
    Dataset* dataset_ = nullptr;
    QString keyField_;
    QString displayField_;
    QString parentField_;
    bool readOnly_ = true;
    bool building_ = false;      // the model changes; the selection is set afterwards
    bool leftPressed_ = false;   // a left press in the tree waits for its release
    bool pressedBeside_ = false; // ... and it was not on a node
};
