/*
 * The dialog that sets chosen fields on many books at once. The constructor builds one grid row
 * per field, with a tick box beside its editor, and connects each editor so that editing it ticks
 * its box. FormShow refills every pick list from the catalogue and clears all ticks.
 * Button_BulkOkClick gathers only the ticked fields into column and text pairs, writes them with
 * SetBookColumns over BookIds, and passes the same values to the main window so its list and Undo
 * are updated. FormShow opens the category dataset, and FormHide unbinds it and closes it again.
 */
#include "bulk_edit/bulkeditform.h"

#include "book_editor/book_form.h"
#include "book_editor/category_chooser.h"
#include "common/error_report.h"
#include "common/prompt.h"
#include "database/clean_text.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/date_text.h"
#include "database/vocabularies.h"
#include "import_export/transfer_run.h"
#include "main_window/catalogue_window.h"
#include "widgets/date_picker.h"
#include "widgets/line_boxes.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <unordered_set>

TForm_BulkEdit* Form_BulkEdit = nullptr;

namespace {

// Every combo box of the form is made here, so all of them share the same MakePickList setting.
QComboBox* MakeBox(QWidget* parent, const char* name, const QStringList& items)
{
    return MakePickList(parent, QLatin1String(name), items, 24);
}

// Reads one column of a table in rowid order. The table and column names are spliced into the SQL
// text, and callers here pass only literals.
QStringList NamesOf(const char* table, const char* column)
{
    QStringList names;
    Statement rows(*SharedConnectionOf(CatalogueConnectionString()),
                   QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(QLatin1String(column), QLatin1String(table)));
    while (rows.step())
        names << rows.columnString(0);
    return names;
}

// Signals are blocked while the items are replaced and the text is emptied, so a refill does not
// fire editTextChanged and tick the field's box.
void Refill(QComboBox* box, const QStringList& items)
{
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    box->setEditText(QString());
}

// Loan in and loan out are the only states for which a friend and a date are asked for and
// written.
bool IsLent(const QString& state)
{
    return state == QLatin1String(kLoanIn) || state == QLatin1String(kLoanOut);
}

} // namespace

TForm_BulkEdit::TForm_BulkEdit(QWidget* parent) : DialogForm(parent), ADO_BulkCategory(CatalogueConnectionString())
{
    setObjectName(QStringLiteral("Form_BulkEdit"));
    setWindowTitle(QStringLiteral("Edit Selected Books"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    Label_BulkCount = new QLabel(this);
    Label_BulkCount->setObjectName(QStringLiteral("Label_BulkCount"));
    Label_BulkCount->setWordWrap(true);
    layout->addWidget(Label_BulkCount);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setColumnStretch(1, 1);
    int line = 0;
    // Adds a tick box and its editor as the next grid row and advances `line`. Each toggle
    // re-checks whether Apply may open. The tick is returned so the caller can store it in its
    // member.
    auto add = [this, fields, &line](const char* name, const QString& caption, QWidget* editor) {
        auto* tick = new QCheckBox(caption, this);
        tick->setObjectName(QLatin1String(name));
        tick->setToolTip(QStringLiteral("Ticked: every selected book gets this %1").arg(caption.toLower()));
        fields->addWidget(tick, line, 0);
        fields->addWidget(editor, line, 1);
        ++line;
        connect(tick, &QCheckBox::toggled, this, [this] { updateOk(); });
        return tick;
    };
    BulkEdit_Category = new CategoryChooser(this);
    BulkEdit_Category->setObjectName(QStringLiteral("BulkEdit_Category"));
    CheckBox_BulkCategory = add("CheckBox_BulkCategory", QStringLiteral("Category"), BulkEdit_Category);
    BulkEdit_Author = MakeBox(this, "BulkEdit_Author", {});
    CheckBox_BulkAuthor = add("CheckBox_BulkAuthor", QStringLiteral("Author"), BulkEdit_Author);
    BulkEdit_Publisher = MakeBox(this, "BulkEdit_Publisher", {});
    CheckBox_BulkPublisher = add("CheckBox_BulkPublisher", QStringLiteral("Publisher"), BulkEdit_Publisher);
    BulkEdit_Language = MakeBox(this, "BulkEdit_Language", LanguageValues());
    CheckBox_BulkLanguage = add("CheckBox_BulkLanguage", QStringLiteral("Language"), BulkEdit_Language);
    BulkEdit_IsReaded = MakeBox(this, "BulkEdit_IsReaded", ReadingStateValues());
    CheckBox_BulkIsReaded = add("CheckBox_BulkIsReaded", QStringLiteral("Is Readed"), BulkEdit_IsReaded);
    BulkEdit_Review = MakeBox(this, "BulkEdit_Review", RatingValues());
    CheckBox_BulkReview = add("CheckBox_BulkReview", QStringLiteral("Review"), BulkEdit_Review);
    BulkEdit_Onloan = MakeBox(this, "BulkEdit_Onloan", LoanStateValues());
    CheckBox_BulkOnloan = add("CheckBox_BulkOnloan", QStringLiteral("Onloan"), BulkEdit_Onloan);
    // The friend and the date have no tick of their own. They are written only together with the
    // loan state, under CheckBox_BulkOnloan, and editing either one ticks that box.
    BulkEdit_Friend = MakeBox(this, "BulkEdit_Friend", {});
    BulkEdit_OnloanDate = new DatePicker(this);
    BulkEdit_OnloanDate->setObjectName(QStringLiteral("BulkEdit_OnloanDate"));
    BulkEdit_OnloanDate->setDisplayFormat(ShortDateFormat());
    BulkEdit_OnloanDate->setPickableRange(BookFormBase::FirstPickerDate(), BookFormBase::LastPickerDate());
    auto* friendLabel = new QLabel(QStringLiteral("Friend"), this);
    friendLabel->setBuddy(BulkEdit_Friend);
    auto* dateLabel = new QLabel(QStringLiteral("Onloan Date"), this);
    dateLabel->setBuddy(BulkEdit_OnloanDate);
    // The loan's friend and date stand under its state, indented as its parts.
    for (QLabel* label : {friendLabel, dateLabel})
        label->setIndent(22);
    fields->addWidget(friendLabel, line, 0);
    fields->addWidget(BulkEdit_Friend, line++, 1);
    fields->addWidget(dateLabel, line, 0);
    fields->addWidget(BulkEdit_OnloanDate, line++, 1);
    layout->addLayout(fields);
    HoldWholeTexts(this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_BulkOk = new QPushButton(QStringLiteral("Apply"), this);
    Button_BulkOk->setObjectName(QStringLiteral("Button_BulkOk"));
    Button_BulkCancel = new QPushButton(QIcon(QStringLiteral(":/icons/cancel.png")), QStringLiteral("Cancel"), this);
    Button_BulkCancel->setObjectName(QStringLiteral("Button_BulkCancel"));
    buttons->addWidget(Button_BulkOk);
    buttons->addWidget(Button_BulkCancel);
    layout->addLayout(buttons);
    noDefaultButton();

    // Typing into a field, or picking in it, ticks it.
    for (const auto& [box, tick] :
         {std::pair{BulkEdit_Author, CheckBox_BulkAuthor}, std::pair{BulkEdit_Publisher, CheckBox_BulkPublisher},
          std::pair{BulkEdit_Language, CheckBox_BulkLanguage}, std::pair{BulkEdit_IsReaded, CheckBox_BulkIsReaded},
          std::pair{BulkEdit_Review, CheckBox_BulkReview}, std::pair{BulkEdit_Onloan, CheckBox_BulkOnloan},
          std::pair{BulkEdit_Friend, CheckBox_BulkOnloan}})
        connect(box, &QComboBox::editTextChanged, tick, [tick = tick] { tick->setChecked(true); });
    // The date is written only together with the loan state, so picking a date ticks the loan box.
    connect(BulkEdit_OnloanDate, &DatePicker::dateChanged, CheckBox_BulkOnloan,
            [this] { CheckBox_BulkOnloan->setChecked(true); });
    connect(BulkEdit_Category, &CategoryChooser::picked, CheckBox_BulkCategory,
            [this] { CheckBox_BulkCategory->setChecked(true); });
    // Each change of the loan state, typed or picked, opens or closes the friend and the date.
    connect(BulkEdit_Onloan, &QComboBox::editTextChanged, this, [this] { loanStateRule(); });
    connect(Button_BulkOk, &QPushButton::clicked, this, [this] { Guarded([this] { Button_BulkOkClick(); }); });
    connect(Button_BulkCancel, &QPushButton::clicked, this, [this] { Guarded([this] { Button_BulkCancelClick(); }); });
}

// Everything is refilled from the catalogue on each showing, so names added since the last showing
// appear. The count is formatted with the locale's digit grouping: for example, 1234 books may
// read "1,234".
void TForm_BulkEdit::FormShow()
{
    const QLocale locale;
    Label_BulkCount->setText(
        QStringLiteral("Tick the fields to set on the %1 selected books; the other fields stay as they are.")
            .arg(locale.toString(static_cast<qulonglong>(BookIds.size()))));
    // The chooser is bound to a fresh read of the whole Category table, with the id, name and
    // parent-id columns it needs to build the tree.
    ADO_BulkCategory.setCommandText(QStringLiteral("select * from Category"));
    ADO_BulkCategory.open();
    BulkEdit_Category->bind(&ADO_BulkCategory, QStringLiteral("Category_ID"), QStringLiteral("Category_Name"),
                            QStringLiteral("Category_PID"));
    Refill(BulkEdit_Author, NamesOf("Author", "Author_Name"));
    Refill(BulkEdit_Publisher, NamesOf("Publisher", "Publisher_Name"));
    Refill(BulkEdit_Friend, NamesOf("Friend", "Friend_Name"));
    // These lists keep their fixed items, and only the typed text is emptied. Signals are blocked
    // so that emptying it ticks nothing.
    for (QComboBox* box : {BulkEdit_Language, BulkEdit_IsReaded, BulkEdit_Review, BulkEdit_Onloan}) {
        const QSignalBlocker quiet(box);
        box->setEditText(QString());
    }
    {
        // Blocked so that resetting the date to today does not tick the loan box.
        const QSignalBlocker quiet(BulkEdit_OnloanDate);
        BulkEdit_OnloanDate->setDate(QDate::currentDate());
    }
    // The ticks are cleared only after every editor has been reset, so no reset above leaves a
    // field ticked.
    for (QCheckBox* tick : findChildren<QCheckBox*>())
        tick->setChecked(false);
    // The friend and the date are brought in line with the emptied loan state. With nothing
    // ticked, updateOk then closes Apply.
    loanStateRule();
    updateOk();
}

// The chooser is unbound first, so it never points at the dataset after it is closed.
void TForm_BulkEdit::FormHide()
{
    BulkEdit_Category->bind(nullptr, QString(), QString(), QString());
    if (ADO_BulkCategory.active())
        ADO_BulkCategory.close();
}

void TForm_BulkEdit::loanStateRule()
{
    const bool lent = IsLent(BulkEdit_Onloan->currentText());
    BulkEdit_Friend->setEnabled(lent);
    BulkEdit_OnloanDate->setEnabled(lent);
}

// findChildren visits every QCheckBox of the form, so a tick added in the constructor is counted
// without being listed here. Apply also stays closed when BookIds is empty.
void TForm_BulkEdit::updateOk()
{
    bool any = false;
    for (const QCheckBox* tick : findChildren<QCheckBox*>())
        any = any || tick->isChecked();
    Button_BulkOk->setEnabled(any && !BookIds.empty());
}

// `set` holds the column names and texts written to the database, and `shown` holds the list
// columns and texts handed to the main window. A missing category or friend stops with a message
// before anything is written.
void TForm_BulkEdit::Button_BulkOkClick()
{
    std::vector<ColumnText> set;
    std::vector<std::pair<BookListColumn, QString>> shown;
    std::optional<qint64> category;
    auto put = [&set, &shown](const char* column, BookListColumn listColumn, const QString& text) {
        set.push_back({QLatin1String(column), text});
        shown.emplace_back(listColumn, text);
    };
    if (CheckBox_BulkCategory->isChecked()) {
        if (BulkEdit_Category->text().isEmpty()) {
            Prompts().messageBox(windowTitle(), QStringLiteral("Pick the category to move the books to."));
            BulkEdit_Category->setFocus();
            return;
        }
        // The chooser's key text is the category id. It is written as Book_Category_ID, kept as a
        // number for BooksEdited, and its name goes into both lists.
        category = BulkEdit_Category->currentKeyText().toLongLong();
        set.push_back({QStringLiteral("Book_Category_ID"), BulkEdit_Category->currentKeyText()});
        put("Book_Category_Name", ColCategory, BulkEdit_Category->text());
    }
    for (const auto& [tick, box, column, listColumn] :
         {std::tuple{CheckBox_BulkAuthor, BulkEdit_Author, "Book_Author", ColAuthor},
          std::tuple{CheckBox_BulkPublisher, BulkEdit_Publisher, "Book_Publisher", ColPublisher},
          std::tuple{CheckBox_BulkLanguage, BulkEdit_Language, "Book_Language", ColLanguage},
          std::tuple{CheckBox_BulkIsReaded, BulkEdit_IsReaded, "Book_IsReaded", ColIsReaded},
          std::tuple{CheckBox_BulkReview, BulkEdit_Review, "Book_Review", ColReview}})
        if (tick->isChecked())
            put(column, listColumn, StoredLine(box->currentText()));
    if (CheckBox_BulkOnloan->isChecked()) {
        const QString state = StoredLine(BulkEdit_Onloan->currentText());
        put("Book_Onloan", ColOnloan, state);
        // Only for loan in and loan out are a friend and a date asked for. Any other state writes
        // the state alone and leaves the friend and date as they are.
        if (IsLent(state)) {
            // When the picker's typed text cannot be taken, the click ends with nothing written.
            if (!BulkEdit_OnloanDate->takeTypedText())
                return;
            // Trimmed after StoredLine, so a name made only of spaces counts as empty.
            const QString friendName = StoredLine(BulkEdit_Friend->currentText()).trimmed();
            if (friendName.isEmpty()) {
                // The wording follows the state: loan out asks for the friend the books are "lent
                // to", loan in for the one they were "borrowed from".
                Prompts().messageBox(windowTitle(),
                                     QStringLiteral("Type or pick the friend the books are %1.")
                                         .arg(state == QLatin1String(kLoanOut) ? QStringLiteral("lent to")
                                                                               : QStringLiteral("borrowed from")));
                BulkEdit_Friend->setFocus();
                return;
            }
            put("Book_Friend", ColFriend, friendName);
            // The loan date goes to the database only. The list is given no column for it.
            set.push_back(
                {QStringLiteral("Book_OnloanDate"), PickedDateToText(BulkEdit_OnloanDate->date(), DatePickerTime())});
        }
    }
    if (set.empty())
        return;
    // The returned change is stored in LastChange and handed to KeepForUndo. The count shown below
    // is the number of keys KeysOf returns, not the size of BookIds.
    LastChange = SetBookColumns(SharedConnectionOf(CatalogueConnectionString()), BookIds, std::move(set));
    const std::unordered_set<std::string> keys = KeysOf(*LastChange);
    // Without a main window the change is still written and the form still closes.
    if (MainWindowExists()) {
        const QString count = BookCountText(static_cast<qint64>(keys.size()));
        MainWindow().BooksEdited(keys, shown, category);
        // Books all deleted meanwhile: nothing changed, nothing to take back.
        if (!keys.empty())
            MainWindow().KeepForUndo(QStringLiteral("edit of ") + count, *LastChange);
        MainWindow().ShowStatusMessage(count + QStringLiteral(" changed."));
    }
    accept();
}

// Closes without writing anything.
void TForm_BulkEdit::Button_BulkCancelClick()
{
    reject();
}
