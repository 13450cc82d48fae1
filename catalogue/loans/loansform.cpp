/*
 * Builds and drives the loans dialog. The constructor lays out a friend picker, an overdue-days
 * spin box, two tabs each holding a tree view over its own LoanListModel, a label for other loan
 * states, and the Returned and Close buttons. FormShow reads every loan afresh through the shared
 * catalogue connection and hands each list to its model. It then refills the picker from the rows
 * the models hold. FormHide empties both models. The handlers keep both models' friend filter and
 * overdue limit in step with the picker and spin box, and keep Returned enabled only while the
 * current tab has a selection.
 */
#include "loans/loansform.h"

#include "common/error_report.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/vocabularies.h"
#include "import_export/transfer_run.h"
#include "main_window/catalogue_window.h"
#include "widgets/user_settings.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>

#include <algorithm>
#include <set>
#include <unordered_set>

TForm_Loans* Form_Loans = nullptr;

namespace {

QTreeView* MakeList(QWidget* tab, const char* name, LoanListModel* model)
{
    auto* list = new QTreeView(tab);
    list->setObjectName(QLatin1String(name));
    list->setModel(model);
    model->setViewFont(list->font());
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The indicator is set before sorting is turned on, because turning it on sorts at once by the
    // indicated column: the list opens with the longest loans first, not sorted by the first
    // column.
    list->header()->setSortIndicator(LoanListModel::ColDays, Qt::DescendingOrder);
    list->setSortingEnabled(true);
    // With the last section not stretching, the title alone takes the spare width and the other
    // columns keep the widths set here.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(LoanListModel::ColTitle, QHeaderView::Stretch);
    list->setColumnWidth(LoanListModel::ColAuthor, 150);
    list->setColumnWidth(LoanListModel::ColFriend, 110);
    list->setColumnWidth(LoanListModel::ColDate, 90);
    list->setColumnWidth(LoanListModel::ColDays, 70);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list);
    return list;
}

} // namespace

TForm_Loans::TForm_Loans(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_Loans"));
    setWindowTitle(QStringLiteral("Loans"));
    resize(720, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* friendLabel = new QLabel(QStringLiteral("Friend:"), this);
    ComboBox_LoanFriend = new QComboBox(this);
    ComboBox_LoanFriend->setObjectName(QStringLiteral("ComboBox_LoanFriend"));
    ComboBox_LoanFriend->setMinimumContentsLength(16);
    ComboBox_LoanFriend->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    friendLabel->setBuddy(ComboBox_LoanFriend);
    auto* overdueLabel = new QLabel(QStringLiteral("Overdue after:"), this);
    SpinBox_OverdueDays = new QSpinBox(this);
    SpinBox_OverdueDays->setObjectName(QStringLiteral("SpinBox_OverdueDays"));
    // The lower bound of 1 matches FormShow, which puts a stored limit below 1 back to the
    // default.
    SpinBox_OverdueDays->setRange(1, 36500);
    SpinBox_OverdueDays->setSuffix(QStringLiteral(" days"));
    overdueLabel->setBuddy(SpinBox_OverdueDays);
    top->addWidget(friendLabel);
    top->addWidget(ComboBox_LoanFriend);
    top->addStretch(1);
    top->addWidget(overdueLabel);
    top->addWidget(SpinBox_OverdueDays);
    layout->addLayout(top);

    PageControl_Loans = new QTabWidget(this);
    PageControl_Loans->setObjectName(QStringLiteral("PageControl_Loans"));
    TabSheet_LentOut = new QWidget(PageControl_Loans);
    TabSheet_LentOut->setObjectName(QStringLiteral("TabSheet_LentOut"));
    TabSheet_Borrowed = new QWidget(PageControl_Loans);
    TabSheet_Borrowed->setObjectName(QStringLiteral("TabSheet_Borrowed"));
    PageControl_Loans->addTab(TabSheet_LentOut, QStringLiteral("Lent out"));
    PageControl_Loans->addTab(TabSheet_Borrowed, QStringLiteral("Borrowed"));
    LentOutModel = new LoanListModel(this);
    BorrowedModel = new LoanListModel(this);
    ListView_LentOut = MakeList(TabSheet_LentOut, "ListView_LentOut", LentOutModel);
    ListView_Borrowed = MakeList(TabSheet_Borrowed, "ListView_Borrowed", BorrowedModel);
    layout->addWidget(PageControl_Loans, 1);

    Label_OtherLoanStates = new QLabel(this);
    Label_OtherLoanStates->setObjectName(QStringLiteral("Label_OtherLoanStates"));
    Label_OtherLoanStates->setWordWrap(true);
    layout->addWidget(Label_OtherLoanStates);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    Button_Returned = new QPushButton(QStringLiteral("Returned"), this);
    Button_Returned->setObjectName(QStringLiteral("Button_Returned"));
    Button_Returned->setToolTip(
        QStringLiteral("The selected books are back: their loan state becomes \"%1\"").arg(QLatin1String(kLoanNone)));
    Button_LoansClose = new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this);
    Button_LoansClose->setObjectName(QStringLiteral("Button_LoansClose"));
    bottom->addWidget(Button_Returned);
    bottom->addWidget(Button_LoansClose);
    layout->addLayout(bottom);
    noDefaultButton();

    // Handlers that write the settings or the catalogue run inside Guarded; updateReturned only
    // touches widgets and is connected directly.
    connect(ComboBox_LoanFriend, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { ComboBox_LoanFriendChange(); }); });
    connect(SpinBox_OverdueDays, &QSpinBox::valueChanged, this,
            [this] { Guarded([this] { SpinBox_OverdueDaysChange(); }); });
    connect(Button_Returned, &QPushButton::clicked, this, [this] { Guarded([this] { Button_ReturnedClick(); }); });
    connect(Button_LoansClose, &QPushButton::clicked, this, [this] { Guarded([this] { Button_LoansCloseClick(); }); });
    // Each list keeps a selection of its own, so a tab change must judge Returned again by the
    // newly current list.
    connect(PageControl_Loans, &QTabWidget::currentChanged, this, [this] { updateReturned(); });
    for (QTreeView* list : {ListView_LentOut, ListView_Borrowed}) {
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateReturned(); });
        // Rows taken out with the selection say nothing of it.
        connect(list->model(), &QAbstractItemModel::rowsRemoved, this, [this] { updateReturned(); });
        // A reset drops the selection without a selectionChanged signal, so it is heard here as
        // well.
        connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { updateReturned(); });
    }
}

void TForm_Loans::FormShow()
{
    {
        // Blocked so that loading the value does not run SpinBox_OverdueDaysChange and write it
        // straight back to the settings. A stored 0 or a text that does not read gives 30, and a
        // stored 50000 is clamped by the spin box to 36500.
        const QSignalBlocker quiet(SpinBox_OverdueDays);
        bool read = false;
        const int days = UserSettings().value(QLatin1String(kOverdueSetting)).toInt(&read);
        SpinBox_OverdueDays->setValue(read && days >= 1 ? days : kDefaultOverdueDays);
    }
    // Passed by hand because the change signal was blocked above.
    for (LoanListModel* model : {LentOutModel, BorrowedModel})
        model->setOverdueLimit(SpinBox_OverdueDays->value());
    const QDate today = FixedToday.isValid() ? FixedToday : QDate::currentDate();
    Loans loans = ReadLoans(*SharedConnectionOf(CatalogueConnectionString()), today);
    // The friend chosen before stays chosen while the friend has loans.
    const std::optional<QString> before = chosenFriend();
    LentOutModel->setRows(std::move(loans.lentOut), before);
    BorrowedModel->setRows(std::move(loans.borrowed), before);
    // When the friend has no loans left, fillFriends falls back to "(all friends)" with its signal
    // blocked. The models, still filtered by the old friend, are then widened by hand.
    if (const bool narrowed = fillFriends().has_value(); before && !narrowed)
        ComboBox_LoanFriendChange();

    if (loans.otherStates > 0) {
        // The single-argument arg fills %1 with the locale's digits, for example "1,234" in
        // English. The five-argument arg fills %2 to %6 in order. With one book it reads "1 more
        // book has a loan state of its own, ... it is not listed".
        Label_OtherLoanStates->setText(
            QStringLiteral("%1 more %2 a loan state of %3 own, neither \"%4\" nor \"%5\"; %6 not listed.")
                .arg(QLocale().toString(loans.otherStates))
                .arg(loans.otherStates == 1 ? QStringLiteral("book has") : QStringLiteral("books have"),
                     loans.otherStates == 1 ? QStringLiteral("its") : QStringLiteral("their"), QLatin1String(kLoanOut),
                     QLatin1String(kLoanIn),
                     loans.otherStates == 1 ? QStringLiteral("it is") : QStringLiteral("they are")));
        Label_OtherLoanStates->show();
    } else {
        Label_OtherLoanStates->clear();
        Label_OtherLoanStates->hide();
    }
    sayCounts();
    updateReturned();
}

void TForm_Loans::FormHide()
{
    // The picker keeps its items while hidden, so the emptied models keep the same friend filter
    // as the picker.
    for (LoanListModel* model : {LentOutModel, BorrowedModel})
        model->setRows({}, chosenFriend());
}

std::optional<QString> TForm_Loans::fillFriends()
{
    // The friends of the loans, in the user's language's order.
    const std::optional<QString> chosen = chosenFriend();
    // The set removes duplicate names; its code-point order is then replaced by the locale-aware
    // sort.
    std::set<QString> names;
    for (const LoanListModel* model : {LentOutModel, BorrowedModel})
        for (const LoanRow& row : model->loans())
            names.insert(row.friendName);
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    // Blocked so that clearing and refilling does not run ComboBox_LoanFriendChange; callers
    // compare the friend before and after and decide whether to run it.
    const QSignalBlocker quiet(ComboBox_LoanFriend);
    ComboBox_LoanFriend->clear();
    // Entry 0 has no data; chosenFriend treats it as no narrowing. If the earlier friend is not
    // re-found, the current index stays on this first item, the one clear() leaves.
    ComboBox_LoanFriend->addItem(QStringLiteral("(all friends)"));
    for (const QString& name : sorted) {
        // An empty name is shown with a label but keeps "" as its data, so choosing it narrows the
        // lists to rows without a friend.
        ComboBox_LoanFriend->addItem(name.isEmpty() ? QStringLiteral("(no friend given)") : name, name);
        if (chosen && name == *chosen)
            ComboBox_LoanFriend->setCurrentIndex(ComboBox_LoanFriend->count() - 1);
    }
    return chosenFriend();
}

std::optional<QString> TForm_Loans::chosenFriend() const
{
    // Index 0 ("all friends") and -1 (empty picker) both give no friend. The empty-name entry
    // gives an empty string, which still narrows.
    return ComboBox_LoanFriend->currentIndex() > 0
               ? std::optional<QString>(ComboBox_LoanFriend->currentData().toString())
               : std::nullopt;
}

void TForm_Loans::sayCounts()
{
    // Each list's parent is the tab MakeList put it in, so this finds the tab to tip. The count is
    // the model's current row count.
    for (QTreeView* list : {ListView_LentOut, ListView_Borrowed})
        PageControl_Loans->setTabToolTip(PageControl_Loans->indexOf(list->parentWidget()),
                                         BookCountText(list->model()->rowCount()));
}

void TForm_Loans::ComboBox_LoanFriendChange()
{
    // Both models are narrowed at once, so a tab change shows the same friend.
    for (LoanListModel* model : {LentOutModel, BorrowedModel})
        model->setFriend(chosenFriend());
    sayCounts();
}

void TForm_Loans::SpinBox_OverdueDaysChange()
{
    // Every step of the spin box is written to the settings at once, not only on close.
    UserSettings().setValue(QLatin1String(kOverdueSetting), SpinBox_OverdueDays->value());
    for (LoanListModel* model : {LentOutModel, BorrowedModel})
        model->setOverdueLimit(SpinBox_OverdueDays->value());
}

QTreeView* TForm_Loans::currentList() const
{
    // Any tab other than Borrowed counts as Lent out.
    return PageControl_Loans->currentWidget() == TabSheet_Borrowed ? ListView_Borrowed : ListView_LentOut;
}

void TForm_Loans::updateReturned()
{
    Button_Returned->setEnabled(currentList()->selectionModel()->hasSelection());
}

void TForm_Loans::Button_ReturnedClick()
{
    QTreeView* list = currentList();
    auto* model = static_cast<LoanListModel*>(list->model());
    std::vector<qint64> books;
    std::unordered_set<qint64> returned;
    std::unordered_set<std::string> keys;
    // Selected rows are mapped to book ids through the model, because the view's row order is the
    // sorted one. The ids are also kept as decimal strings, the key form LoansChanged takes.
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        const qint64 book = model->bookAt(index.row());
        books.push_back(book);
        returned.insert(book);
        keys.insert(std::to_string(book));
    }
    if (books.empty())
        return;
    // If MarkReturned throws, no row has changed in the store, and the main window and the list
    // are left as they were.
    MarkReturned(SharedConnectionOf(CatalogueConnectionString()), books);
    if (MainWindowExists())
        MainWindow().LoansChanged(keys, QLatin1String(kLoanNone), std::nullopt);
    // The rows go where they are; a friend left without loans leaves the picker.
    model->removeBooks(returned);
    // Read before fillFriends, as in FormShow, to tell whether the picker lost a friend whose last
    // loan was just returned.
    const bool wasNarrowed = chosenFriend().has_value();
    if (const bool narrowed = fillFriends().has_value(); wasNarrowed && !narrowed)
        ComboBox_LoanFriendChange();
    sayCounts();
    updateReturned();
}

void TForm_Loans::Button_LoansCloseClick()
{
    close();
}
