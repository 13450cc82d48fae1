#include "book_editor/category_chooser.h"

#include "app/error_report.h"
#include "database/category_links.h"
#include "database/dataset.h"
#include "main_window/category_tree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTreeView>
#include <QWheelEvent>

#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int kPopupRows = 20;
constexpr int kPopupWidth = 230;

} // namespace

CategoryChooser::CategoryChooser(QWidget* parent)
    : QComboBox(parent), model_(new CategoryTreeModel(this)), tree_(new QTreeView)
{
    setEditable(false);
    setMaxVisibleItems(kPopupRows);
    setModel(model_);

    // Every node stays expanded: the drop-down shows the whole tree at once,
    // and a click anywhere on a row picks that node.
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setItemsExpandable(false);
    tree_->setExpandsOnDoubleClick(false);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSortingEnabled(false);
    tree_->setIconSize(QSize(16, 16));
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree_->setTextElideMode(Qt::ElideRight);
    tree_->header()->setStretchLastSection(true);
    setView(tree_);

    // The drop-down's own pick (mouse release or Enter in it) comes as
    // activated() with the picked node as the view's current index. Keys and
    // the wheel on the closed box never get that far (see keyPressEvent).
    connect(this, &QComboBox::activated, this, [this](int) {
        Guarded([this] {
            const qint64 key = model_->keyOf(tree_->currentIndex());
            if (key != 0)
                pick(key);
        });
    });
}

CategoryChooser::~CategoryChooser() = default;

void CategoryChooser::bind(Dataset* dataset, const QString& keyField, const QString& listField,
                           const QString& parentField)
{
    hidePopup();
    text_.clear();
    dataset_ = dataset;
    keyField_ = keyField;
    if (!dataset_) {
        model_->clear();
        update();
        return;
    }
    dataset_->open();
    const Field key = dataset_->fieldByName(keyField);
    const Field name = dataset_->fieldByName(listField);
    const Field parent = dataset_->fieldByName(parentField);
    std::vector<CategoryTreeModel::Row> rows;
    rows.reserve(static_cast<std::size_t>(dataset_->recordCount()));
    for (dataset_->first(); !dataset_->eof(); dataset_->next())
        rows.push_back({CategoryKeyFromText(key.asString()).value_or(0), CategoryKeyFromText(parent.asString()),
                        name.asString()});
    dataset_->first();

    model_->rebuild(rows);
    tree_->expandAll();
    update();
}

QString CategoryChooser::text() const
{
    return text_;
}

void CategoryChooser::setText(const QString& text)
{
    text_ = text;
    update();
}

QString CategoryChooser::currentKeyText() const
{
    if (!dataset_ || !dataset_->active() || dataset_->recNo() < 0)
        return QString();
    return dataset_->fieldByName(keyField_).asString();
}

bool CategoryChooser::setCurrentKey(qint64 key)
{
    return dataset_ && dataset_->active() && dataset_->locateKey(key);
}

bool CategoryChooser::pick(qint64 key)
{
    if (!model_->hasNode(key) || !setCurrentKey(key))
        return false;
    text_ = model_->textOf(key);
    hidePopup();
    tree_->setCurrentIndex(model_->indexOfKey(key));
    update();
    emit picked(key);
    return true;
}

void CategoryChooser::showPopup()
{
    QComboBox::showPopup();
    QWidget* popup = tree_->window();
    if (popup == window() || !popup->isVisible())
        return; // nothing to show (no nodes)

    // The node of the picked category is marked; before any pick, none is.
    const qint64 currentKey = text_.isEmpty() ? 0 : CategoryKeyFromText(currentKeyText()).value_or(0);
    const QModelIndex current = model_->indexOfKey(currentKey);
    if (current.isValid()) {
        tree_->setCurrentIndex(current);
        tree_->scrollTo(current, QAbstractItemView::PositionAtCenter);
    } else {
        tree_->selectionModel()->clear();
        tree_->scrollToTop();
    }

    // 20 rows of the tree, whatever the number of nodes, and 230 pixels
    // wide, or as wide as the widest name with its indentation needs (up to
    // the screen's width); below the box, or above it when the screen ends.
    int rowHeight = model_->rowCount() > 0 ? tree_->sizeHintForRow(0) : 0;
    if (rowHeight <= 0)
        rowHeight = std::max(tree_->fontMetrics().height(), tree_->iconSize().height()) + 2;
    const int chrome = popup->height() - tree_->viewport()->height();
    const int chromeWidth = popup->width() - tree_->viewport()->width();
    int width = std::max(kPopupWidth, NeededTreeWidth() + chromeWidth);
    if (model_->rowCount() > 0 && TreeRowCount(QModelIndex()) > kPopupRows)
        width += tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
    if (const QScreen* where = screen())
        width = std::min(width, where->availableGeometry().width());
    QRect geometry(mapToGlobal(QPoint(0, height())), QSize(width, kPopupRows * rowHeight + chrome));
    if (const QScreen* where = screen()) {
        const QRect available = where->availableGeometry();
        if (geometry.bottom() > available.bottom())
            geometry.moveBottom(mapToGlobal(QPoint(0, 0)).y() - 1);
        if (geometry.top() < available.top())
            geometry.moveTop(available.top());
        if (geometry.right() > available.right())
            geometry.moveRight(available.right());
        if (geometry.left() < available.left())
            geometry.moveLeft(available.left());
    }
    popup->setGeometry(geometry);
}

int CategoryChooser::TreeRowCount(const QModelIndex& parent) const
{
    int count = 0;
    // Without recursion: a deep tree must not exhaust the stack.
    std::vector<QModelIndex> pending{parent};
    while (!pending.empty()) {
        const QModelIndex at = pending.back();
        pending.pop_back();
        const int rows = model_->rowCount(at);
        count += rows;
        for (int row = 0; row < rows; ++row)
            pending.push_back(model_->index(row, 0, at));
    }
    return count;
}

int CategoryChooser::NeededTreeWidth() const
{
    // Every node is on show: its depth's indentation, its icon and its name.
    const QFontMetrics metrics(tree_->font());
    const int indent = tree_->indentation();
    const int iconAndGaps = tree_->iconSize().width() + 4 * tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    int widest = 0;
    std::vector<std::pair<QModelIndex, int>> pending{{QModelIndex(), 0}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        for (int row = 0; row < model_->rowCount(at); ++row) {
            const QModelIndex child = model_->index(row, 0, at);
            const int level = depth + (tree_->rootIsDecorated() ? 1 : 0);
            widest = std::max(widest, level * indent + iconAndGaps + metrics.horizontalAdvance(child.data().toString()));
            pending.emplace_back(child, depth + 1);
        }
    }
    return widest;
}

void CategoryChooser::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = text_;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void CategoryChooser::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    if (key == Qt::Key_F4 || key == Qt::Key_Space || (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
        showPopup();
        event->accept();
        return;
    }
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->accept();
        return;
    default:
        break;
    }
    // Other keys (Enter, Escape, letters, which would search the combo's
    // own items) go on to the form.
    event->ignore();
}

void CategoryChooser::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls whatever holds the box, never the category.
    event->ignore();
}
