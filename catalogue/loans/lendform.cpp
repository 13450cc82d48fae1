/*
 * Builds and runs the lend dialog. The constructor lays out the book label, a friend pick list, a
 * date picker and the two buttons, with both clicks going through Guarded. FormShow reads the
 * book's title and loan state from the catalogue connection and refills the friend list, so BookId
 * must be set before the form is shown. Lend checks the date text and the friend name, writes the
 * loan with LendBook, tells the main window when one exists, and only then accepts.
 */
#include "loans/lendform.h"

#include "book_editor/book_form.h"
#include "common/error_report.h"
#include "common/prompt.h"
#include "database/clean_text.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "database/vocabularies.h"
#include "loans/loans.h"
#include "main_window/catalogue_window.h"
#include "widgets/date_picker.h"
#include "widgets/line_boxes.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm_Lend* Form_Lend = nullptr;

TForm_Lend::TForm_Lend(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_Lend"));
    setWindowTitle(QStringLiteral("Lend"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    Label_LendBook = new QLabel(this);
    Label_LendBook->setObjectName(QStringLiteral("Label_LendBook"));
    Label_LendBook->setWordWrap(true);
    Label_LendBook->setTextFormat(Qt::PlainText);
    layout->addWidget(Label_LendBook);

    auto* fields = new QFormLayout;
    // The friend is picked or typed as in the book forms.
    ComboBox_LendFriend = MakePickList(this, QStringLiteral("ComboBox_LendFriend"), {}, 24);
    HoldWholeTexts(this);
    DateEdit_LendDate = new DatePicker(this);
    DateEdit_LendDate->setObjectName(QStringLiteral("DateEdit_LendDate"));
    DateEdit_LendDate->setDisplayFormat(ShortDateFormat());
    DateEdit_LendDate->setPickableRange(BookFormBase::FirstPickerDate(), BookFormBase::LastPickerDate());
    fields->addRow(QStringLiteral("Lent to"), ComboBox_LendFriend);
    fields->addRow(QStringLiteral("On"), DateEdit_LendDate);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_LendOk = new QPushButton(QStringLiteral("Lend"), this);
    Button_LendOk->setObjectName(QStringLiteral("Button_LendOk"));
    Button_LendCancel = new QPushButton(QIcon(QStringLiteral(":/icons/cancel.png")), QStringLiteral("Cancel"), this);
    Button_LendCancel->setObjectName(QStringLiteral("Button_LendCancel"));
    buttons->addWidget(Button_LendOk);
    buttons->addWidget(Button_LendCancel);
    layout->addLayout(buttons);
    noDefaultButton();
    enterPresses(ComboBox_LendFriend->lineEdit(), Button_LendOk);

    connect(Button_LendOk, &QPushButton::clicked, this, [this] { Guarded([this] { Button_LendOkClick(); }); });
    connect(Button_LendCancel, &QPushButton::clicked, this, [this] { Guarded([this] { Button_LendCancelClick(); }); });
}

void TForm_Lend::FormShow()
{
    Statement book(*SharedConnectionOf(CatalogueConnectionString()),
                   QStringLiteral("SELECT Book_Title, Book_Onloan, Book_Friend FROM Book WHERE Book_ID=?1"));
    // An empty BookId binds 0 but is rejected before the query runs; an id with no Book row throws
    // too, so the form never opens on a book that has gone.
    book.bindInt64(1, BookId.toLongLong());
    if (BookId.isEmpty() || !book.step())
        throw DatabaseError(QStringLiteral("The book to lend is no longer in the catalogue"));
    const QString title = book.columnString(0);
    const QString state = book.columnString(1);
    const QString lentTo = book.columnString(2);
    // Out says who has the book, In says whom it was borrowed from; any other state adds nothing
    // after the quoted title.
    const LoanState loan = LoanStateOf(state);
    // Title and friend are shortened to 200 and 100 characters so a long stored value cannot
    // stretch the wrapped label.
    QString said = QStringLiteral("\u201C%1\u201D").arg(Shortened(title, 200));
    if (loan == LoanState::Out)
        said += QStringLiteral(" is lent to %1 now.").arg(Shortened(lentTo, 100));
    else if (loan == LoanState::In)
        said += QStringLiteral(" is borrowed from %1.").arg(Shortened(lentTo, 100));
    Label_LendBook->setText(said);

    // Emptied first so repeated showings do not pile up names; the list follows the Friend table's
    // rowid order.
    ComboBox_LendFriend->clear();
    Statement names(*SharedConnectionOf(CatalogueConnectionString()),
                    QStringLiteral("SELECT Friend_Name FROM Friend ORDER BY rowid"));
    while (names.step())
        ComboBox_LendFriend->addItem(names.columnString(0));
    // No name is preselected, so each showing starts with an empty friend box.
    ComboBox_LendFriend->setEditText(QString());
    // Every showing resets the date to today, whatever was picked last time.
    DateEdit_LendDate->setDate(QDate::currentDate());
    ComboBox_LendFriend->setFocus();
}

void TForm_Lend::Button_LendOkClick()
{
    // When the typed date cannot be taken, the form stays open with nothing written.
    if (!DateEdit_LendDate->takeTypedText())
        return;
    // The name is trimmed, so a name of spaces alone counts as empty and triggers the prompt
    // below.
    const QString friendName = StoredLine(ComboBox_LendFriend->currentText()).trimmed();
    if (friendName.isEmpty()) {
        Prompts().messageBox(QStringLiteral("Lend"), QStringLiteral("Whom is the book lent to? Type or pick a name."));
        ComboBox_LendFriend->setFocus();
        return;
    }
    // If LendBook throws, neither the main window update nor accept is reached, and the form stays
    // open.
    LendBook(SharedConnectionOf(CatalogueConnectionString()), BookId.toLongLong(), friendName,
             DateEdit_LendDate->date());
    // The main window is told which book changed, its new Loan Out state and the friend, in that
    // order.
    if (MainWindowExists())
        MainWindow().LoansChanged({BookId.toStdString()}, QLatin1String(kLoanOut), friendName);
    accept();
}

void TForm_Lend::Button_LendCancelClick()
{
    reject();
}
