#include "book_editor/category_chooser.h"

#include "common/error_report.h"
#include "database/category_links.h"
#include "database/dataset.h"
#include "main_window/category_tree.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTreeView>
#include <QWheelEvent>

#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace {

constexpr int kPopupRows = 20;
constexpr int kPopupWidth = 230;

// The drop-down as a list with a scroll bar, in whichever style the program
// runs: some styles show it as a menu with scroll arrows and no bar, which
// makes a long list slow to get through. One for every chooser, kept until
// the application goes.
class DropDownListStyle : public QProxyStyle {
public:
    DropDownListStyle() : QProxyStyle(QApplication::style()->name()) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        return hint == SH_ComboBox_Popup ? 0 : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle* DropDownStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new DropDownListStyle;
        style->setParent(qApp);
    }
    return style;
}

// A text as the filter compares it, so that a name is found as a person
// types it: letter case and the accents of Latin and Greek letters count for
// nothing, compatibility forms (ligatures, full-width letters) are their
// plain letters, and the letters usually typed as others (ß, æ, ø, ł, ı,
// ё...) are written as those. Letters that are letters of their own stay:
// й is not и, and a voiced kana is not the plain one.
QString Folded(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    bool accentsGo = false; // the last letter is Latin or Greek
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        if (c.category() == QChar::Mark_NonSpacing) {
            if (!accentsGo)
                kept += c;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < decomposed.size()) {
            kept += c;
            kept += decomposed.at(++i);
            accentsGo = false;
            continue;
        }
        const QChar::Script script = c.script();
        accentsGo = script == QChar::Script_Latin || script == QChar::Script_Greek;
        kept += c;
    }
    QString folded = kept.normalized(QString::NormalizationForm_C).toCaseFolded();
    static const std::pair<char16_t, const char*> kTypedAs[] = {
        {u'ß', "ss"}, {u'æ', "ae"}, {u'œ', "oe"}, {u'ø', "o"}, {u'đ', "d"},  {u'ð', "d"},
        {u'ł', "l"},  {u'ħ', "h"},  {u'ı', "i"},  {u'ŧ', "t"}, {u'þ', "th"},
    };
    for (const auto& [letter, typed] : kTypedAs)
        folded.replace(QChar(letter), QLatin1String(typed));
    return folded.replace(QChar(u'ё'), QChar(u'е'));
}

} // namespace

CategoryChooser::CategoryChooser(QWidget* parent)
    : QComboBox(parent), model_(new CategoryTreeModel(this)), tree_(new QTreeView), filter_(new QLineEdit)
{
    setEditable(false);
    setStyle(DropDownStyle());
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

    // The filter box, above the tree in the drop-down.
    filter_->setPlaceholderText(QStringLiteral("Type to find a category"));
    filter_->setAccessibleName(QStringLiteral("Find a category"));
    filter_->setClearButtonEnabled(true);
    auto* column = tree_->parentWidget() ? qobject_cast<QBoxLayout*>(tree_->parentWidget()->layout()) : nullptr;
    if (column) {
        column->insertWidget(column->indexOf(tree_), filter_);
    } else {
        filter_->setParent(this);
        filter_->hide();
    }
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        filter_->setObjectName(name.isEmpty() ? QString() : name + QStringLiteral("_Filter"));
    });
    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& typed) { Guarded([this, &typed] { applyFilter(typed); }); });
    // After the drop-down's own filter on the tree (setView), so these come first.
    filter_->installEventFilter(this);
    tree_->installEventFilter(this);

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
    filter_->clear();
    foldedNames_.clear();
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
        rows.push_back(
            {CategoryKeyFromText(key.asString()).value_or(0), CategoryKeyFromText(parent.asString()), name.asString()});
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
    // Every opening starts with the whole tree.
    filter_->clear();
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
    // Typing goes to the filter box at once.
    if (filter_->isVisibleTo(popup))
        filter_->setFocus();
}

void CategoryChooser::applyFilter(const QString& typed)
{
    const QString wanted = Folded(typed);
    auto matches = [this, &wanted](const QModelIndex& index) {
        if (wanted.isEmpty())
            return true;
        const qint64 key = model_->keyOf(index);
        auto name = foldedNames_.find(key);
        if (name == foldedNames_.end())
            name = foldedNames_.emplace(key, Folded(model_->textOf(key))).first;
        return name->second.contains(wanted);
    };

    // Every node in the order shown, with the place of its parent in the
    // list: a node shows when it matches or a node below it does.
    struct Node {
        QModelIndex index;
        std::ptrdiff_t parent;
        bool matches;
        bool shown;
    };
    std::vector<Node> nodes;
    nodes.reserve(static_cast<std::size_t>(model_->nodeCount()));
    std::vector<std::pair<QModelIndex, std::ptrdiff_t>> pending; // without recursion: a deep tree is fine
    for (int row = model_->rowCount() - 1; row >= 0; --row)
        pending.emplace_back(model_->index(row, 0), -1);
    while (!pending.empty()) {
        const auto [index, parent] = pending.back();
        pending.pop_back();
        const bool match = matches(index);
        nodes.push_back({index, parent, match, match});
        const auto at = static_cast<std::ptrdiff_t>(nodes.size()) - 1;
        for (int row = model_->rowCount(index) - 1; row >= 0; --row)
            pending.emplace_back(model_->index(row, 0, index), at);
    }
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
        if (node->shown && node->parent >= 0)
            nodes[static_cast<std::size_t>(node->parent)].shown = true;
    for (const Node& node : nodes)
        if (tree_->isRowHidden(node.index.row(), node.index.parent()) == node.shown)
            tree_->setRowHidden(node.index.row(), node.index.parent(), !node.shown);

    // The first match is the node Enter picks; with none, there is none.
    if (wanted.isEmpty()) {
        if (tree_->currentIndex().isValid())
            tree_->scrollTo(tree_->currentIndex());
        return;
    }
    const auto first = std::find_if(nodes.begin(), nodes.end(), [](const Node& node) { return node.matches; });
    if (first == nodes.end()) {
        tree_->selectionModel()->clear();
        return;
    }
    tree_->setCurrentIndex(first->index);
    tree_->scrollTo(first->index);
}

bool CategoryChooser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || (watched != filter_ && watched != tree_))
        return QComboBox::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == tree_) {
        // Typing on the tree (the focus went there) goes on in the filter box.
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString text = key->text();
        if (command || (key->key() != Qt::Key_Backspace && (text.isEmpty() || !text.front().isPrint())))
            return false;
        filter_->setFocus();
        QApplication::sendEvent(filter_, key);
        return true;
    }
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (key->modifiers() & Qt::AltModifier) {
            hidePopup();
            return true;
        }
        [[fallthrough]];
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QApplication::sendEvent(tree_, key);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const qint64 node = model_->keyOf(tree_->currentIndex()); node != 0)
            Guarded([this, node] { pick(node); });
        return true;
    case Qt::Key_Escape:
    case Qt::Key_F4:
        hidePopup();
        return true;
    default:
        return false;
    }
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
    const int iconAndGaps =
        tree_->iconSize().width() + 4 * tree_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    int widest = 0;
    std::vector<std::pair<QModelIndex, int>> pending{{QModelIndex(), 0}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        for (int row = 0; row < model_->rowCount(at); ++row) {
            const QModelIndex child = model_->index(row, 0, at);
            const int level = depth + (tree_->rootIsDecorated() ? 1 : 0);
            widest =
                std::max(widest, level * indent + iconAndGaps + metrics.horizontalAdvance(child.data().toString()));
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
