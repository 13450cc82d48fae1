#pragma once

#include <QComboBox>

#include <unordered_map>

class Dataset;
class CategoryTreeModel;
class QLineEdit;
class QTreeView;

// The book forms' category chooser: a drop-down tree of every category (one
// node per row of an open "select * from Category" dataset, parent by
// Category_PID, the same shape as the main window's tree), in list order,
// every node pickable, parents included. Its drop-down is 20 rows tall and
// 230 pixels wide, or wider when a name needs it (up to the screen's
// width). It shows the picked category's own name. Picking a node
// makes that category row the dataset's current row.
//
// Its state, as the forms read it: its text (set by a pick, or by the form
// itself), and its current category (the row the dataset stands on).
//
// Above the tree, the drop-down has a filter box that holds the keyboard:
// what is typed there narrows the tree to the categories whose names contain
// it (letter case and accents aside) and the categories above each of them;
// the first match is the current node, the arrow keys move among the nodes
// on show and Enter picks. Each opening starts with the filter empty.
class CategoryChooser : public QComboBox {
    Q_OBJECT
public:
    explicit CategoryChooser(QWidget* parent = nullptr);
    ~CategoryChooser() override;

    // Builds the nodes from an open dataset (all nodes expanded in the
    // drop-down), empties the text and leaves the dataset on its first row.
    // bind(nullptr, ...) empties the chooser (the list was closed).
    void bind(Dataset* dataset, const QString& keyField, const QString& listField, const QString& parentField);

    // The text shown ("" after bind).
    QString text() const;
    void setText(const QString& text);

    // The Category_ID of the dataset's current row, as text ("" when unbound or empty).
    QString currentKeyText() const;
    // Makes the row with this key the dataset's current row (the text is not
    // changed). False, and nothing changed, when no row has that key.
    bool setCurrentKey(qint64 key);

    // Picks a node as the user would: text = its name, its row current.
    // False when there is no such node.
    bool pick(qint64 key);

    // The drop-down's tree (for tests and for the pop-up's look).
    QTreeView* treeView() const { return tree_; }
    // The drop-down's filter box, named after the chooser ("<name>_Filter").
    QLineEdit* filterBox() const { return filter_; }

    void showPopup() override;

signals:
    // The user picked a node.
    void picked(qint64 key);

protected:
    // The box draws text(), not the combo's own current item.
    void paintEvent(QPaintEvent* event) override;
    // Keys and the wheel open the drop-down or do nothing: they never step
    // the combo's own current item, which would change the category unseen.
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The filter box's keys that belong to the tree (arrows, Enter, Escape),
    // and typing that lands on the tree, which belongs to the filter box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the nodes whose names contain the text, and those above them.
    void applyFilter(const QString& typed);
    // Rows under a node, all levels; the width the widest row needs.
    int TreeRowCount(const QModelIndex& parent) const;
    int NeededTreeWidth() const;

    Dataset* dataset_ = nullptr;
    QString keyField_;
    CategoryTreeModel* model_;
    QTreeView* tree_;
    QLineEdit* filter_;
    QString text_;
    // Each node's name as the filter compares it, by key; made on the first
    // filtering after a bind.
    std::unordered_map<qint64, QString> foldedNames_;
};
