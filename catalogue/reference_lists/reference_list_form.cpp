/*
 * Shows the entries of one name table (publishers, authors or friends) in a list beside an Add
 * page and an Edit page. Additions, changes and deletions go through one shared dataset, ADO_List,
 * which each step points at a new statement, opens and closes again. A click in the list, reported
 * by ReferenceListView on a left press and release, loads the topmost selected entry into the Edit
 * page and keeps its key in loadedKey_; Update writes that record alone. A rename can carry over
 * to the books that store the old name, and a delete first warns about names that books still use.
 * Both run their writes in one transaction and change the list rows only after the commit; for
 * friends, each row also shows loan counts read into friendLoans_.
 */
#include "reference_lists/reference_list_form.h"

#include "common/error_report.h"
#include "common/prompt.h"
#include "database/clean_text.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "import_export/transfer_run.h"
#include "main_window/catalogue_window.h"
#include "widgets/header_band.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <string>
#include <unordered_set>
#include <utility>

namespace {

// Column 0 shows the name; column 1 holds the record's key as text, and rowOfKey and every handler
// read the key from it.
constexpr int kNameColumn = 0;
constexpr int kKeyColumn = 1;
// The friend list's: books of ours the friend has, books of theirs we have.
constexpr int kLentColumn = 2;
constexpr int kBorrowedColumn = 3;

} // namespace

// ---------------------------------------------------------------- ReferenceListView

ReferenceListView::ReferenceListView(QWidget* parent) : QTreeWidget(parent)
{
    // Two columns here; the friend form widens the list to four in its own constructor.
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("ID")});
    // The key is kept beside the name and never shown.
    setColumnHidden(kKeyColumn, true);
    header()->setStretchLastSection(true);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    // Several rows can be selected so that Delete removes them together; ListClick loads only the
    // topmost one.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // No editing in place: a name changes only through the Edit page and its Update button.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
}

// Walks the top-level items from the top, so the result is in list order and not in the order the
// rows were picked; it is empty when nothing is selected.
std::vector<QTreeWidgetItem*> ReferenceListView::selectedRows() const
{
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = topLevelItem(i); row->isSelected())
            rows.push_back(row);
    return rows;
}

// A linear scan comparing text; when two rows hold the same key, the upper one is returned.
QTreeWidgetItem* ReferenceListView::rowOfKey(const QString& key) const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->text(kKeyColumn) == key)
            return topLevelItem(i);
    return nullptr;
}

void ReferenceListView::mousePressEvent(QMouseEvent* event)
{
    // Remembers that the left press began in this list, so a release that follows no such press
    // emits nothing.
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
    QTreeWidget::mousePressEvent(event);
}

void ReferenceListView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first, so the selection already reflects the click when clicked()
    // reaches ListClick. std::exchange tests and clears the flag at once: one press yields at most
    // one clicked(), and a release outside the viewport clears the flag without emitting.
    QTreeWidget::mouseReleaseEvent(event);
    // A click is a left press and release in the list, on a row or not.
    if (event->button() == Qt::LeftButton && std::exchange(leftPressed_, false) &&
        viewport()->rect().contains(event->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------- ReferenceListForm

ReferenceListForm::ReferenceListForm(const Names& names, QWidget* parent)
    : DialogForm(parent), ADO_List(CatalogueConnectionString()), names_(names)
{
    // The table name gives both the controls' object names and the SQL prefixes; for example,
    // "Author" gives the list "ListView_Author" and the columns "Author_Name" and "Author_ID".
    const QString table = QLatin1String(names.table);
    setObjectName(QLatin1String(names.formName));
    // The icon "friend", for example, gives ":/icons/friend.png", which makeRow sets on each row's
    // name column.
    ImageList = QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(names.icon)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(10);
    // The dialog takes its layout's size and cannot be resized; the list and the details box have
    // fixed sizes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LMDFill1 = new HeaderBand(names.heading, QIcon(QStringLiteral(":/icons/band_list.png")), this);
    LMDFill1->setObjectName(QStringLiteral("LMDFill1"));
    layout->addWidget(LMDFill1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(10);
    layout->addLayout(body);

    List = new ReferenceListView(this);
    List->setObjectName(QStringLiteral("ListView_") + table);
    List->setFixedSize(220, 280);
    // True only for the friend form, whose book field is Friend.
    if (showsLoans()) {
        // Beside each friend, the books the friend has of ours and we of theirs.
        List->setColumnCount(4);
        List->setHeaderLabels(
            {QStringLiteral("Name"), QStringLiteral("ID"), QStringLiteral("Lent"), QStringLiteral("Borrowed")});
        List->headerItem()->setToolTip(kLentColumn, QStringLiteral("Books of ours the friend has"));
        List->headerItem()->setToolTip(kBorrowedColumn, QStringLiteral("Books of the friend's we have"));
        // The stretch moves from the last column to the name, so the two counts keep their widths
        // of 44 and 66 and the name takes what is left of the wider 330-pixel list.
        List->header()->setStretchLastSection(false);
        List->header()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
        List->setColumnWidth(kLentColumn, 44);
        List->setColumnWidth(kBorrowedColumn, 66);
        List->setFixedSize(330, 280);
    }
    body->addWidget(List);

    // The details: an Add page and an Edit page, switched only by the program.
    GroupBox_Details = new QGroupBox(names.editCaption, this);
    GroupBox_Details->setObjectName(QStringLiteral("GroupBox_Details"));
    GroupBox_Details->setFixedWidth(320);
    auto* details = new QVBoxLayout(GroupBox_Details);
    PageControl_Action = new QStackedWidget(GroupBox_Details);
    PageControl_Action->setObjectName(QStringLiteral("PageControl_Action"));
    details->addWidget(PageControl_Action);
    body->addWidget(GroupBox_Details);

    // Builds one page as a three-row grid (name line, memo, button) and hands the new widgets back
    // through the reference parameters, which fills the caller's member pointers; the memo row
    // takes the spare height.
    auto makePage = [this](const char* pageName, const char* nameLabel, const char* memoLabel, QLineEdit*& name,
                           const char* nameName, QPlainTextEdit*& memo, const char* memoName, QPushButton*& button,
                           const char* buttonName, const QString& caption, QLabel*& first, QLabel*& second) {
        auto* page = new QWidget(PageControl_Action);
        page->setObjectName(QLatin1String(pageName));
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        first = new QLabel(QStringLiteral("Name:"), page);
        first->setObjectName(QLatin1String(nameLabel));
        name = new QLineEdit(page);
        name->setObjectName(QLatin1String(nameName));
        first->setBuddy(name);
        second = new QLabel(QStringLiteral("Memo:"), page);
        second->setObjectName(QLatin1String(memoLabel));
        memo = new QPlainTextEdit(page);
        memo->setObjectName(QLatin1String(memoName));
        // Tab leaves the memo instead of typing a tab, so the tab order set below still works from
        // it.
        memo->setTabChangesFocus(true);
        second->setBuddy(memo);
        button = new QPushButton(caption, page);
        button->setObjectName(QLatin1String(buttonName));
        grid->addWidget(first, 0, 0);
        grid->addWidget(name, 0, 1);
        grid->addWidget(second, 1, 0, Qt::AlignTop);
        grid->addWidget(memo, 1, 1);
        grid->addWidget(button, 2, 1, Qt::AlignRight);
        grid->setRowStretch(1, 1);
        PageControl_Action->addWidget(page);
        return page;
    };
    TabSheet_Add = makePage("TabSheet_Add", "Label1", "Label2", Edit_Add_Name, "Edit_Add_Name", Memo_Add_Memo,
                            "Memo_Add_Memo", Button_Add_Add, "Button_Add_Add", QStringLiteral("Add  "), Label1, Label2);
    TabSheet_Edit =
        makePage("TabSheet_Edit", "Label3", "Label4", Edit_Edit_Name, "Edit_Edit_Name", Memo_Edit_Memo,
                 "Memo_Edit_Memo", Button_Edit_Update, "Button_Edit_Update", QStringLiteral("Update"), Label3, Label4);
    // The Edit page is shown first; both action buttons stay disabled until a name is typed and,
    // for Update, a record is loaded as well.
    PageControl_Action->setCurrentWidget(TabSheet_Edit);
    Button_Add_Add->setEnabled(false);
    Button_Edit_Update->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    Button_Add = new QPushButton(QStringLiteral("New    "), this);
    Button_Add->setObjectName(QStringLiteral("Button_Add"));
    Button_Delete = new QPushButton(QStringLiteral("Delete"), this);
    Button_Delete->setObjectName(QStringLiteral("Button_Delete"));
    Button_Close = new QPushButton(QStringLiteral("Close  "), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    buttons->addWidget(Button_Add);
    buttons->addWidget(Button_Delete);
    buttons->addStretch(1);
    buttons->addWidget(Button_Close);
    layout->addLayout(buttons);
    noDefaultButton();

    // The tab key: the list, the page shown, then the buttons below.
    setTabOrder(List, Edit_Add_Name);
    setTabOrder(Edit_Add_Name, Memo_Add_Memo);
    setTabOrder(Memo_Add_Memo, Button_Add_Add);
    setTabOrder(Button_Add_Add, Edit_Edit_Name);
    setTabOrder(Edit_Edit_Name, Memo_Edit_Memo);
    setTabOrder(Memo_Edit_Memo, Button_Edit_Update);
    setTabOrder(Button_Edit_Update, Button_Add);
    setTabOrder(Button_Add, Button_Delete);
    setTabOrder(Button_Delete, Button_Close);

    // Each handler connected below runs through Guarded instead of being called straight from the
    // signal; the exceptions the handlers rethrow are left to it.
    auto guarded = [this](void (ReferenceListForm::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    // The list's own argument-free clicked() also fires beside the rows, so a click on empty space
    // reaches ListClick and disables Delete.
    connect(List, &ReferenceListView::clicked, this, guarded(&ReferenceListForm::ListClick));
    connect(Button_Add, &QPushButton::clicked, this, guarded(&ReferenceListForm::Button_AddClick));
    // Every keystroke re-checks whether Add may be enabled; the Edit page does the same for
    // Update.
    connect(Edit_Add_Name, &QLineEdit::textChanged, this, guarded(&ReferenceListForm::Edit_Add_NameChange));
    connect(Button_Add_Add, &QPushButton::clicked, this, guarded(&ReferenceListForm::Button_Add_AddClick));
    connect(Edit_Edit_Name, &QLineEdit::textChanged, this, guarded(&ReferenceListForm::Edit_Edit_NameChange));
    connect(Button_Edit_Update, &QPushButton::clicked, this, guarded(&ReferenceListForm::Button_Edit_UpdateClick));
    connect(Button_Delete, &QPushButton::clicked, this, guarded(&ReferenceListForm::Button_DeleteClick));
    connect(Button_Close, &QPushButton::clicked, this, guarded(&ReferenceListForm::Button_CloseClick));
}

// For example, table "Publisher" and role "Memo" give "Publisher_Memo".
QString ReferenceListForm::column(const char* role) const
{
    return QLatin1String(names_.table) + QLatin1Char('_') + QLatin1String(role);
}

QString ReferenceListForm::listStatement() const
{
    return QStringLiteral("select * from ") + QLatin1String(names_.table);
}

// For example, the friend form runs "select * from Friend where Friend_ID=?1" with the key bound
// as parameter 1. ADO_List is left open, so every caller closes it; it holds no record when no row
// has the key.
void ReferenceListForm::openRecord(const QString& key)
{
    ADO_List.setCommandText(listStatement() + QStringLiteral(" where ") + column("ID") + QStringLiteral("=?1"));
    ADO_List.setParameter(1, key);
    ADO_List.open();
}

// Matches the stored name exactly in this form's book column, with the name bound as a parameter
// and never spliced into the statement.
void ReferenceListForm::openBooksNaming(Dataset& books, const QString& name) const
{
    books.setCommandText(QStringLiteral("select * from Book where ") + BookNameColumn(names_.bookField) +
                         QStringLiteral("=?1"));
    books.setParameter(1, name);
    books.open();
}

// Uses a dataset of its own, so ADO_List is untouched and may be open or closed around the call.
int ReferenceListForm::countBooksNaming(const QString& name) const
{
    Dataset books(CatalogueConnectionString());
    openBooksNaming(books, name);
    return books.recordCount();
}

// The new row belongs to no list until the caller adds it; for friends it already carries its loan
// counts.
QTreeWidgetItem* ReferenceListForm::makeRow(const QString& name, const QString& key) const
{
    auto* row = new QTreeWidgetItem({name, key});
    row->setIcon(kNameColumn, ImageList);
    row->setToolTip(kNameColumn, name); // a long name is cut short in the list
    showLoans(row);
    return row;
}

bool ReferenceListForm::showsLoans() const
{
    return names_.bookField == BookNameField::Friend;
}

// Counts are looked up by the name as the row shows it; a friend with no entry in friendLoans_
// shows 0 and 0. They are written in the default locale's digits and right-aligned.
void ReferenceListForm::showLoans(QTreeWidgetItem* row) const
{
    if (!showsLoans())
        return;
    const auto found = friendLoans_.find(row->text(kNameColumn));
    const FriendLoans loans = found != friendLoans_.end() ? found->second : FriendLoans{};
    const QLocale locale;
    for (const auto& [column, count] :
         {std::pair{kLentColumn, loans.ofOurs}, std::pair{kBorrowedColumn, loans.ofTheirs}}) {
        row->setText(column, locale.toString(count));
        row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Showing the Edit page also restores its caption; Button_AddClick sets the Add caption itself.
void ReferenceListForm::showPage(QWidget* page)
{
    PageControl_Action->setCurrentWidget(page);
    if (page == TabSheet_Edit)
        TabSheet_EditShow();
}

// Update depends on the key as well as the name, so its button is re-checked; an empty key always
// disables it.
void ReferenceListForm::setLoadedKey(const QString& key)
{
    loadedKey_ = key;
    Edit_Edit_NameChange();
}

// Rebuilds the list from scratch each time the form is shown. Friend loans are read first so that
// makeRow can show them; the two Field objects are taken once and read at each record as next()
// moves on.
void ReferenceListForm::FormShow()
{
    List->clear();
    if (showsLoans())
        friendLoans_ = LoansByFriend(*SharedConnectionOf(CatalogueConnectionString()));
    ADO_List.setCommandText(listStatement());
    ADO_List.open();
    const Field name = ADO_List.fieldByName(column("Name"));
    const Field key = ADO_List.fieldByName(column("ID"));
    const int count = ADO_List.recordCount();
    // All rows are gathered and then added to the list in one call.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows << makeRow(name.asString(), key.asString());
        ADO_List.next();
    }
    ADO_List.close();
    List->addTopLevelItems(rows);

    // Nothing is loaded when the form opens: Delete waits for a click on a row and the Edit page
    // starts empty.
    Button_Delete->setEnabled(false);
    Edit_Edit_Name->clear();
    Memo_Edit_Memo->clear();
    setLoadedKey(QString());
    showPage(TabSheet_Edit);
    List->setFocus();
}

// Switches to a cleared Add page; Delete is disabled until the next click on the list.
void ReferenceListForm::Button_AddClick()
{
    showPage(TabSheet_Add);
    GroupBox_Details->setTitle(names_.addCaption);
    Button_Add_Add->setEnabled(false);
    Edit_Add_Name->clear();
    Memo_Add_Memo->clear();
    Edit_Add_Name->setFocus();
    Button_Delete->setEnabled(false);
}

void ReferenceListForm::Edit_Add_NameChange()
{
    // Compares the name in the form it would be stored in, as given by StoredLine, not the raw
    // text.
    Button_Add_Add->setEnabled(!StoredLine(Edit_Add_Name->text()).isEmpty());
}

// Appends through the whole table and reads back the key that the posted record got. Before the
// throw, the dataset is closed and the exception is passed on, leaving the list untouched.
void ReferenceListForm::Button_Add_AddClick()
{
    ADO_List.setCommandText(listStatement());
    ADO_List.open();
    QString key;
    try {
        ADO_List.append();
        ADO_List.fieldByName(column("Name")).setAsString(StoredLine(Edit_Add_Name->text()));
        ADO_List.fieldByName(column("Memo")).setAsString(StoredMemo(Memo_Add_Memo->toPlainText()));
        ADO_List.post();
        key = ADO_List.fieldByName(column("ID")).asString();
    } catch (...) {
        // No row for a record that was not written; the Add page keeps what was typed.
        ADO_List.close();
        throw;
    }
    ADO_List.close();

    // The new row goes at the end of the list, unsorted, and carries the stored name, as FormShow
    // would show it.
    List->addTopLevelItem(makeRow(StoredLine(Edit_Add_Name->text()), key));

    // After adding, the form returns to an empty Edit page with nothing loaded.
    Button_Delete->setEnabled(false);
    setLoadedKey(QString());
    showPage(TabSheet_Edit);
    Edit_Edit_Name->clear();
    Memo_Edit_Memo->clear();
}

// Loads only the topmost selected row: its memo is read from the database, while its name is taken
// from the row.
void ReferenceListForm::ListClick()
{
    const std::vector<QTreeWidgetItem*> selected = List->selectedRows();
    // A click on empty space, or one that leaves nothing selected, only disables Delete.
    if (selected.empty()) {
        Button_Delete->setEnabled(false);
        return;
    }
    QTreeWidgetItem* row = selected.front();
    const QString key = row->text(kKeyColumn);
    openRecord(key);
    const QString memo = ADO_List.fieldByName(column("Memo")).asString();
    ADO_List.close();

    // The name as the list shows it, the memo as stored.
    Edit_Edit_Name->setText(row->text(kNameColumn));
    Memo_Edit_Memo->setPlainText(memo);
    Button_Delete->setEnabled(true);
    setLoadedKey(key);
    showPage(TabSheet_Edit);
}

void ReferenceListForm::Edit_Edit_NameChange()
{
    // Only a record the user loaded is ever written.
    Button_Edit_Update->setEnabled(!loadedKey_.isEmpty() && !StoredLine(Edit_Edit_Name->text()).isEmpty());
}

// In order: the record's current name is read and checked, the user is asked about the books
// before any write, then one transaction writes the name, the memo and possibly the books; the
// list and main window are updated only after the commit.
void ReferenceListForm::Button_Edit_UpdateClick()
{
    if (loadedKey_.isEmpty())
        return;
    const QString key = loadedKey_;
    const QString newName = StoredLine(Edit_Edit_Name->text());
    auto gone = [&newName] {
        return DatabaseError(QStringLiteral("The entry \"%1\" is no longer in the catalogue").arg(newName));
    };

    // Books store the name as it was stored here, and may take the new one
    // too: asked before anything is written.
    openRecord(key);
    const bool found = ADO_List.recordCount() > 0;
    const QString oldName = found ? ADO_List.fieldByName(column("Name")).asString() : QString();
    ADO_List.close();
    if (!found)
        throw gone();
    bool renameBooks = false;
    // Books are counted only when the name really changes. For example, renaming "Smith J" to
    // "Smith, J" when three books use "Smith J" asks about "the 3 books".
    if (const int users = newName == oldName ? 0 : countBooksNaming(oldName); users > 0) {
        const QString question =
            users == 1 ? QStringLiteral("Also rename it in the 1 book that uses it?")
                       : QStringLiteral("Also rename it in the %1 books that use it?").arg(QLocale().toString(users));
        renameBooks = Prompts().warningQuestion(QStringLiteral("Warning"), question);
    }

    // The entry and its books together, or none of them.
    std::unordered_set<std::string> renamedBooks;
    {
        Transaction work(CatalogueConnectionString());
        // The record is read again inside the transaction, since it may have gone after the first
        // check; any throw leaves the block before work.commit().
        openRecord(key);
        try {
            if (ADO_List.recordCount() == 0)
                throw gone();
            ADO_List.edit();
            ADO_List.fieldByName(column("Name")).setAsString(newName);
            ADO_List.fieldByName(column("Memo")).setAsString(StoredMemo(Memo_Edit_Memo->toPlainText()));
            ADO_List.post();
        } catch (...) {
            ADO_List.close();
            throw;
        }
        ADO_List.close();
        if (renameBooks) {
            Dataset books(CatalogueConnectionString());
            openBooksNaming(books, oldName);
            // The books that were renamed are kept and passed to the main window below.
            renamedBooks = SetOnEveryBook(books, {{BookNameColumn(names_.bookField), newName}});
        }
        work.commit();
    }

    // The row of the record just written shows its new name, and so does
    // the main window wherever it shows those books.
    if (QTreeWidgetItem* row = List->rowOfKey(key)) {
        // The row is found again by its key; nothing changes in the list when no row holds it.
        row->setText(kNameColumn, newName);
        row->setToolTip(kNameColumn, newName);
        // The loans of the name it has now.
        if (showsLoans()) {
            // Loans are keyed by name, so they are read again for the friend's new name.
            friendLoans_ = LoansByFriend(*SharedConnectionOf(CatalogueConnectionString()));
            showLoans(row);
        }
    }
    // The main window is told even when no book was renamed, in which case the set is empty.
    if (MainWindowExists())
        MainWindow().BooksRenamed(names_.bookField, renamedBooks, newName);
    // Clearing the name fires textChanged, which disables Update because the stored name is now
    // empty; loadedKey_ itself stays set.
    Button_Delete->setEnabled(false);
    Edit_Edit_Name->clear();
    Memo_Edit_Memo->clear();
}

void ReferenceListForm::TabSheet_EditShow()
{
    // Called by showPage whenever the Edit page is shown.
    GroupBox_Details->setTitle(names_.editCaption);
}

void ReferenceListForm::Button_DeleteClick()
{
    // The selection is taken once; both the warning and the deletion work on these rows.
    const std::vector<QTreeWidgetItem*> selected = List->selectedRows(); // top first

    // Names that books store: how many books use each is said, and nothing
    // goes unless the user says so (Enter and Escape keep them). The books
    // keep their text either way.
    QStringList used;
    // Each distinct name is counted once. For example, two selected rows both named "Anon" give
    // one line; rows whose record is already gone are skipped.
    QSet<QString> looked;
    for (QTreeWidgetItem* row : selected) {
        openRecord(row->text(kKeyColumn));
        const bool found = ADO_List.recordCount() > 0;
        const QString name = found ? ADO_List.fieldByName(column("Name")).asString() : QString();
        ADO_List.close();
        if (!found || looked.contains(name))
            continue;
        looked.insert(name);
        if (const int books = countBooksNaming(name); books > 0)
            used << QStringLiteral("\"%1\" is used by %2.").arg(name, BookCountText(books));
    }
    if (!used.isEmpty()) {
        // The question is phrased for one row or for many, counting every selected row, including
        // those whose names no book uses.
        const QString ask =
            selected.size() == 1
                ? QStringLiteral("Delete it all the same? The books keep the name.")
                : QStringLiteral("Delete the %1 selected names all the same? The books keep their names.")
                      .arg(QLocale().toString(static_cast<qulonglong>(selected.size())));
        if (!Prompts().warningQuestion(QStringLiteral("Warning"),
                                       used.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + ask,
                                       Prompt::Default::No))
            return;
    }

    // Every selected record in one transaction: a failure leaves every row
    // and every record as it was.
    {
        // A record already gone is passed over without error; only a failed delete aborts the
        // whole batch.
        Transaction work(CatalogueConnectionString());
        for (QTreeWidgetItem* row : selected) {
            openRecord(row->text(kKeyColumn));
            try {
                if (ADO_List.recordCount() > 0)
                    ADO_List.deleteRecord();
            } catch (...) {
                ADO_List.close();
                throw;
            }
            ADO_List.close();
        }
        work.commit();
    }
    // Rows are removed only after the commit. Deleting an item takes it out of the view, and the
    // loaded key is cleared when its row goes.
    for (QTreeWidgetItem* row : selected) {
        if (row->text(kKeyColumn) == loadedKey_)
            setLoadedKey(QString());
        delete row;
    }
    // The deleted rows were the selection, so Delete waits for the next click.
    Button_Delete->setEnabled(false);
    Edit_Edit_Name->clear();
    Memo_Edit_Memo->clear();
    setLoadedKey(QString());
}

void ReferenceListForm::Button_CloseClick()
{
    // Closes the dialog with an accepted result; the list is rebuilt by FormShow the next time the
    // form is shown.
    accept();
}
