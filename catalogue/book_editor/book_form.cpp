/*
 * Builds the book dialog shared by the new-book and edit-book forms, and moves a book's 22 columns
 * between its controls and a dataset row. The constructor lays out every control and connects
 * text, state and button signals to rule methods, each run through Guarded. On loading, showStored
 * and keepStoredText hold back stored texts that a box cannot show whole or as a number;
 * storedText, spinText and dateText give those texts back unchanged, and writeColumns copies them
 * into the row. The per-showing state (loading_, the kept and long texts, the loaded cover, the
 * cached ISBN owners) is reset by forgetStoredTexts, startIsbnHint and FormHide.
 */
#include "book_editor/book_form.h"

#include "book_editor/category_chooser.h"
#include "book_editor/cover_import.h"
#include "common/error_report.h"
#include "database/clean_text.h"
#include "database/connection_string.h"
#include "database/date_text.h"
#include "database/money.h"
#include "database/vocabularies.h"
#include "transfer/isbn.h"
#include "widgets/calculator_edit.h"
#include "widgets/elided_label.h"
#include "widgets/header_band.h"
#include "widgets/line_boxes.h"
#include "widgets/picture_box.h"
#include "widgets/readable_colour.h"

#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

namespace {

// Joins the form's prefix and a control's role with an underscore: "EditBook" and "Pages" give
// "EditBook_Pages".
QString Named(const char* prefix, const char* role)
{
    return QLatin1String(prefix) + QLatin1Char('_') + QLatin1String(role);
}

QComboBox* MakeCombo(QWidget* parent, const QString& name, const QStringList& items)
{
    return MakePickList(parent, name, items, 12);
}

DatePicker* MakePicker(QWidget* parent, const QString& name, bool clearable)
{
    auto* picker = new DatePicker(parent);
    picker->setObjectName(name);
    picker->setDisplayFormat(ShortDateFormat());
    picker->setPickableRange(BookFormBase::FirstPickerDate(), BookFormBase::LastPickerDate());
    picker->setClearable(clearable);
    // Each picker opens on today's date until a loaded book sets another.
    picker->setDate(QDate::currentDate());
    return picker;
}

QSpinBox* MakeSpin(QWidget* parent, const QString& name)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    // Zero is the lowest number a user can pick; markNotSet lowers the minimum to -1 only to show
    // "(not set)".
    box->setRange(0, 1000000);
    return box;
}

// A title or name as a one-line note quotes it: a pasted page is cut short.
QString Quoted(const QString& text)
{
    // The text is cut to 80 characters and its line breaks become spaces, so that the note stays
    // on one line.
    constexpr qsizetype kLongest = 80;
    QString line = Shortened(text, kLongest);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("\u201c") + line + QStringLiteral("\u201d");
}

} // namespace

QString BookNotListedNote(const QString& how, const QString& title, const QString& category, bool searchListed)
{
    // Example: how "moved to", title "Dune" and category "Novels" give “Dune” was moved to
    // “Novels”, which is not listed.
    if (searchListed)
        return QStringLiteral("%1 was %2 %3; it does not match the search listed.")
            .arg(Quoted(title), how, Quoted(category));
    return QStringLiteral("%1 was %2 %3, which is not listed.").arg(Quoted(title), how, Quoted(category));
}

BookFormBase::BookFormBase(const char* prefix, const QString& header, const QString& storeCaption,
                           const char* loadButton, const QString& loadCaption, QWidget* parent)
    : DialogForm(parent), ADO_Book(CatalogueConnectionString()), ADO_Category(CatalogueConnectionString())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(6);
    // The dialog takes the size its contents ask for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Header = new HeaderBand(header, QIcon(QStringLiteral(":/icons/band_book.png")), this);
    Header->setObjectName(QStringLiteral("Header"));
    layout->addWidget(Header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    body->setSpacing(8);
    layout->addLayout(body);

    // Base information, with the cover at its right. The controls are made in
    // the order the tab key visits them.
    auto* base = new QGroupBox(QStringLiteral("Base Information"), this);
    auto* baseLayout = new QHBoxLayout(base);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(5);
    baseLayout->addLayout(fields, 1);
    // Each caption is made the buddy label of the control it names.
    auto label = [base](const QString& caption, QWidget* buddy) {
        auto* text = new QLabel(caption, base);
        text->setBuddy(buddy);
        return text;
    };

    Title = new QLineEdit(base);
    Title->setObjectName(Named(prefix, "Title"));
    Category = new CategoryChooser(base);
    Category->setObjectName(Named(prefix, "Category"));
    Author = MakeCombo(base, Named(prefix, "Author"), {});
    Publisher = MakeCombo(base, Named(prefix, "Publisher"), {});
    PubDate = MakePicker(base, Named(prefix, "PubDate"), true);
    Language = MakeCombo(base, Named(prefix, "Language"), LanguageValues());
    Price = new CalculatorEdit(base);
    Price->setObjectName(Named(prefix, "Price"));
    BuyPrice = new CalculatorEdit(base);
    BuyPrice->setObjectName(Named(prefix, "BuyPrice"));
    Volume = MakeSpin(base, Named(prefix, "Volume"));
    Edition = MakeSpin(base, Named(prefix, "Edition"));
    Pages = MakeSpin(base, Named(prefix, "Pages"));
    ISBN = new QLineEdit(base);
    ISBN->setObjectName(Named(prefix, "ISBN"));
    BuyDate = MakePicker(base, Named(prefix, "BuyDate"), true);
    BuyAddress = new QLineEdit(base);
    BuyAddress->setObjectName(Named(prefix, "BuyAddress"));

    // Title and Buy Address span columns 1 to 3; the other fields fill two columns of label and
    // control, the left one in rows 1 to 6 and the right one in rows 1 to 6 beside it.
    fields->addWidget(label(QStringLiteral("Title"), Title), 0, 0);
    fields->addWidget(Title, 0, 1, 1, 3);
    fields->addWidget(label(QStringLiteral("Category"), Category), 1, 0);
    fields->addWidget(Category, 1, 1);
    fields->addWidget(label(QStringLiteral("Author"), Author), 2, 0);
    fields->addWidget(Author, 2, 1);
    fields->addWidget(label(QStringLiteral("Publisher"), Publisher), 3, 0);
    fields->addWidget(Publisher, 3, 1);
    fields->addWidget(label(QStringLiteral("Pub Date"), PubDate), 4, 0);
    fields->addWidget(PubDate, 4, 1);
    fields->addWidget(label(QStringLiteral("Language"), Language), 5, 0);
    fields->addWidget(Language, 5, 1);
    fields->addWidget(label(QStringLiteral("Price"), Price), 6, 0);
    fields->addWidget(Price, 6, 1);
    fields->addWidget(label(QStringLiteral("Buy Price"), BuyPrice), 1, 2);
    fields->addWidget(BuyPrice, 1, 3);
    fields->addWidget(label(QStringLiteral("Volume"), Volume), 2, 2);
    fields->addWidget(Volume, 2, 3);
    fields->addWidget(label(QStringLiteral("Edition"), Edition), 3, 2);
    fields->addWidget(Edition, 3, 3);
    fields->addWidget(label(QStringLiteral("Pages"), Pages), 4, 2);
    fields->addWidget(Pages, 4, 3);
    fields->addWidget(label(QStringLiteral("ISBN"), ISBN), 5, 2);
    fields->addWidget(ISBN, 5, 3);
    fields->addWidget(label(QStringLiteral("Buy Date"), BuyDate), 6, 2);
    fields->addWidget(BuyDate, 6, 3);
    fields->addWidget(label(QStringLiteral("Buy Address"), BuyAddress), 7, 0);
    fields->addWidget(BuyAddress, 7, 1, 1, 3);
    ISBNHint = new ElidedLabel(base);
    ISBNHint->setObjectName(Named(prefix, "ISBNHint"));
    KeepReadable(ISBNHint, QColor(0xa4, 0x26, 0x2c)); // a warning red, readable in any theme
    fields->addWidget(ISBNHint, 8, 1, 1, 3);
    // Hidden at first; holdLongText shows it and forgetStoredTexts hides it again.
    LongTextHint =
        new QLabel(QStringLiteral("Texts too long to edit here show their beginning.\n"
                                  "A box left as it is keeps its whole text; a box you change stores what it shows."),
                   base);
    LongTextHint->setObjectName(Named(prefix, "LongTextHint"));
    LongTextHint->hide();
    fields->addWidget(LongTextHint, 9, 1, 1, 3);
    // A common minimum width keeps the two columns of fields lined up.
    for (QWidget* wide : std::initializer_list<QWidget*>{Category, Author, Publisher, PubDate, Language, Price,
                                                         BuyPrice, Volume, Edition, Pages, ISBN, BuyDate})
        wide->setMinimumWidth(170);

    auto* cover = new QGroupBox(QStringLiteral("Cover Image"), base);
    auto* coverLayout = new QVBoxLayout(cover);
    Image = new PictureBox(cover);
    Image->setObjectName(Named(prefix, "Image"));
    Image->setFixedSize(113, 130);
    Image->setToolTip(QStringLiteral("Double-click to load a cover picture"));
    coverLayout->addWidget(Image, 0, Qt::AlignHCenter);
    auto* coverButtons = new QHBoxLayout;
    Button_LoadCoverImage = new QPushButton(loadCaption, cover);
    Button_LoadCoverImage->setObjectName(QLatin1String(loadButton));
    Button_ClearCoverImage = new QPushButton(QStringLiteral("Clear"), cover);
    Button_ClearCoverImage->setObjectName(QStringLiteral("Button_ClearCoverImage"));
    coverButtons->addWidget(Button_LoadCoverImage);
    coverButtons->addWidget(Button_ClearCoverImage);
    coverLayout->addLayout(coverButtons);
    baseLayout->addWidget(cover, 0, Qt::AlignTop);
    body->addWidget(base);

    auto* lower = new QHBoxLayout;
    auto* read = new QGroupBox(QStringLiteral("Read And Review"), this);
    auto* readLayout = new QFormLayout(read);
    IsReaded = MakeCombo(read, Named(prefix, "IsReaded"), ReadingStateValues());
    Review = MakeCombo(read, Named(prefix, "Review"), RatingValues());
    readLayout->addRow(QStringLiteral("Is Readed"), IsReaded);
    readLayout->addRow(QStringLiteral("Review"), Review);
    lower->addWidget(read, 1);

    auto* loan = new QGroupBox(QStringLiteral("Onloan"), this);
    auto* loanLayout = new QFormLayout(loan);
    Onloan = MakeCombo(loan, Named(prefix, "Onloan"), LoanStateValues());
    Friend = MakeCombo(loan, Named(prefix, "Friend"), {});
    // The loan date follows the loan state and is never left unset by the user.
    OnloanDate = MakePicker(loan, Named(prefix, "OnloanDate"), false);
    loanLayout->addRow(QStringLiteral("Onloan"), Onloan);
    loanLayout->addRow(QStringLiteral("Friend"), Friend);
    loanLayout->addRow(QStringLiteral("Onloan Date"), OnloanDate);
    lower->addWidget(loan, 1);
    body->addLayout(lower);

    auto* memo = new QGroupBox(QStringLiteral("Memo"), this);
    auto* memoLayout = new QVBoxLayout(memo);
    Memo = new QPlainTextEdit(memo);
    Memo->setObjectName(Named(prefix, "Memo"));
    Memo->setTabChangesFocus(true);
    Memo->setFixedHeight(70);
    memoLayout->addWidget(Memo);
    body->addWidget(memo);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_Store = new QPushButton(storeCaption, this);
    // The object name follows the caption: "Add" gives Button_Add, any other caption gives
    // Button_Edit.
    Button_Store->setObjectName(storeCaption == QLatin1String("Add") ? QStringLiteral("Button_Add")
                                                                     : QStringLiteral("Button_Edit"));
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(Button_Store);
    buttons->addWidget(Button_Cancel);
    body->addLayout(buttons);
    // No default button: Enter in a box neither stores the book nor opens the
    // picture dialog.
    noDefaultButton();
    HoldWholeTexts(this);

    // Turns a member function into a slot that calls it on this form inside Guarded.
    auto guarded = [this](void (BookFormBase::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Title, &QLineEdit::textChanged, this, guarded(&BookFormBase::titleRule));
    connect(ISBN, &QLineEdit::textChanged, this, guarded(&BookFormBase::isbnRule));
    connect(Onloan, &QComboBox::editTextChanged, this, guarded(&BookFormBase::loanStateRule));
    connect(Image, &PictureBox::doubleClicked, this, guarded(&BookFormBase::importCover));
    connect(Button_LoadCoverImage, &QPushButton::clicked, this, guarded(&BookFormBase::importCover));
    connect(Button_ClearCoverImage, &QPushButton::clicked, this, guarded(&BookFormBase::Button_ClearCoverImageClick));
    connect(Button_Cancel, &QPushButton::clicked, this, guarded(&BookFormBase::Button_CancelClick));

    // A value the user changes is no longer the stored text kept aside.
    for (QSpinBox* box : {Volume, Edition, Pages})
        connect(box, &QSpinBox::valueChanged, this, [this, box] {
            if (!loading_)
                forgetStoredText(box);
        });
}

void BookFormBase::FormHide()
{
    // Per-showing state goes: the loaded cover, the chooser's category dataset, and the ISBN
    // owners, which the next showing reads again.
    loadedCover_.clear();
    closeCategoryList();
    isbnOwners_.clear();
    isbnOwnersRead_ = false;
}

void BookFormBase::titleRule()
{
    // A title of spaces only is not empty and still enables the button.
    Button_Store->setEnabled(!Title->text().isEmpty());
}

// Example: an ISBN that passes the check, with other titles "Emma" and "Persuasion", gives: ISBN:
// “Emma” also in … and 1 more, written as "ISBN: also in “Emma” and 1 more". A wrong check digit
// puts "check digit should be …" first, joined by "; ". With nothing to report, the result is "".
QString BookFormBase::IsbnHintText(const QString& typed, const QStringList& otherTitles)
{
    QStringList parts;
    const Isbn::Check check = Isbn::Validate(typed);
    if (check.verdict == Isbn::Verdict::WrongCheckDigit)
        parts << QStringLiteral("check digit should be %1").arg(check.expected);
    else if (check.verdict == Isbn::Verdict::NotAnIsbn)
        parts << QStringLiteral("not an ISBN (10 or 13 digits expected)");
    if (!otherTitles.isEmpty()) {
        QString also = QStringLiteral("also in \u201c%1\u201d").arg(otherTitles.front());
        if (otherTitles.size() > 1)
            also += QStringLiteral(" and %1 more").arg(otherTitles.size() - 1);
        parts << also;
    }
    return parts.isEmpty() ? QString() : QStringLiteral("ISBN: ") + parts.join(QStringLiteral("; "));
}

void BookFormBase::isbnRule()
{
    const QString typed = ISBN->text();
    // The owners are read lazily, only once the typed text has a non-empty comparison key, and
    // then at most once until startIsbnHint or FormHide clears the flag.
    if (!isbnOwnersRead_ && !Isbn::ComparisonKey(typed).isEmpty()) {
        isbnOwners_.load(CatalogueConnectionString());
        isbnOwnersRead_ = true;
    }
    ISBNHint->setFullText(IsbnHintText(typed, isbnOwners_.titlesOf(typed, editedBook_)));
}

void BookFormBase::startIsbnHint(qint64 editedBook)
{
    // The cache is cleared so that each showing reads the owners afresh, and the hint is worked
    // out at once for whatever the ISBN box already holds.
    editedBook_ = editedBook;
    isbnOwners_.clear();
    isbnOwnersRead_ = false;
    isbnRule();
}

void BookFormBase::setLoanFieldsEnabled(const QString& state)
{
    // Used while loading a book: it opens or closes the fields by state but keeps the stored
    // friend and loan date, which loanStateRule would overwrite.
    const bool lent = state == QLatin1String(kLoanIn) || state == QLatin1String(kLoanOut);
    Friend->setEnabled(lent);
    OnloanDate->setEnabled(lent);
}

void BookFormBase::loanStateRule()
{
    // During a load, the stored friend and loan date must survive the loan state being set.
    if (loading_)
        return;
    const QString state = Onloan->currentText();
    if (state == QLatin1String(kLoanIn) || state == QLatin1String(kLoanOut)) {
        Friend->setEnabled(true);
        OnloanDate->setEnabled(true);
        // Each switch to a lent state sets the loan date back to today.
        OnloanDate->setDate(QDate::currentDate());
    } else {
        Friend->setEditText(QString());
        Friend->setEnabled(false);
        OnloanDate->setEnabled(false);
    }
}

void BookFormBase::importCover()
{
    // With no picture taken, the cover loaded earlier in this showing is kept.
    if (std::optional<QByteArray> cover = ImportCover(Image))
        loadedCover_ = std::move(*cover);
}

void BookFormBase::Button_ClearCoverImageClick()
{
    // Both the shown picture and its bytes go, so that a later PictureWrite::LoadedCover writes an
    // empty cover.
    Image->clear();
    loadedCover_.clear();
}

void BookFormBase::Button_CancelClick()
{
    reject();
}

void BookFormBase::fillPickList(QComboBox* box, const QString& table, const QString& column)
{
    // Runs the query on ADO_Book and closes it again before returning, so that dataset holds no
    // open rows afterwards.
    box->clear();
    ADO_Book.setCommandText(QStringLiteral("select * from ") + table);
    ADO_Book.open();
    const Field name = ADO_Book.fieldByName(column);
    const int count = ADO_Book.recordCount();
    QStringList items;
    items.reserve(count);
    // recordCount rows are read in turn, with next moving to each; the column's Field is looked up
    // once, before the loop.
    for (int i = 0; i < count; ++i) {
        items << name.asString();
        ADO_Book.next();
    }
    ADO_Book.close();
    box->addItems(items);
    // The edit text is emptied so that the box starts blank instead of showing its first item.
    box->setEditText(QString());
}

void BookFormBase::openCategoryList()
{
    // ADO_Category stays open while bound: the chooser moves its current row on each pick, and
    // currentKeyText reads the key from that row.
    ADO_Category.setCommandText(QStringLiteral("select * from Category"));
    ADO_Category.open();
    Category->bind(&ADO_Category, QStringLiteral("Category_ID"), QStringLiteral("Category_Name"),
                   QStringLiteral("Category_PID"));
}

void BookFormBase::closeCategoryList()
{
    // The chooser is unbound before the dataset closes, so it never holds a closed dataset.
    Category->bind(nullptr, QString(), QString(), QString());
    // Closes only what is open, since FormHide may run without openCategoryList having run.
    if (ADO_Category.active())
        ADO_Category.close();
}

void BookFormBase::markNotSet(QSpinBox* box, bool notSet)
{
    // The box goes one step below its range, where it shows "(not set)".
    box->setSpecialValueText(notSet ? NotSetText() : QString());
    // Example: with notSet, the minimum goes from 0 to -1 and the value to -1, where the special
    // text shows; undoing it moves the minimum back to 0, which brings a value of -1 up to 0.
    box->setMinimum(notSet ? -1 : 0);
    if (notSet)
        box->setValue(box->minimum());
}

void BookFormBase::keepStoredText(QSpinBox* box, const QString& text)
{
    // Must run while loading_ is set: the value markNotSet sets emits valueChanged, and otherwise
    // the handler would at once forget the text inserted here.
    stored_.insert(box, text);
    markNotSet(box, true);
}

void BookFormBase::forgetStoredText(QSpinBox* box)
{
    // Only a box that had a kept text is reset; for any other box nothing changes.
    if (stored_.remove(box))
        markNotSet(box, false);
}

void BookFormBase::forgetStoredTexts()
{
    // The keys are copied first because forgetStoredText removes entries from stored_ during the
    // loop.
    const QList<QSpinBox*> boxes = stored_.keys();
    for (QSpinBox* box : boxes)
        forgetStoredText(box);
    for (auto held = longTexts_.cbegin(); held != longTexts_.cend(); ++held)
        const_cast<QWidget*>(held.key())->setToolTip(QString());
    longTexts_.clear();
    LongTextHint->hide();
}

void BookFormBase::holdLongText(const QWidget* box, const QString& shown, const QString& whole)
{
    // A text shown whole needs no hold. Any earlier hold for the box is dropped, so a short text
    // loaded after a long one is stored as shown.
    if (shown.size() == whole.size()) {
        longTexts_.remove(box);
        return;
    }
    longTexts_.insert(box, {shown, whole});
    // Example: 2000 shown of 15000 reads "The first 2,000 of 15,000 characters…" in an English
    // locale.
    const_cast<QWidget*>(box)->setToolTip(
        QStringLiteral("The first %1 of %2 characters; left as it is, the box keeps the whole text.")
            .arg(QLocale().toString(shown.size()), QLocale().toString(whole.size())));
    LongTextHint->show();
}

QString BookFormBase::heldText(const QWidget* box, const QString& current) const
{
    const auto held = longTexts_.constFind(box);
    // The whole text comes back only while the box shows exactly the beginning it was given; edits
    // that leave the same text behind also count as unchanged.
    if (held != longTexts_.constEnd() && held->shown == current)
        return held->whole;
    return current;
}

void BookFormBase::showStored(QLineEdit* box, const QString& text)
{
    const QString shown = ShownLine(text);
    box->setText(shown);
    box->setCursorPosition(0); // the beginning of a long text, not its end
    holdLongText(box, shown, text);
}

void BookFormBase::showStored(QComboBox* box, const QString& text)
{
    const QString shown = ShownLine(text);
    box->setEditText(shown);
    // lineEdit is null for a combo that is not editable, and then there is no cursor to move.
    if (box->lineEdit())
        box->lineEdit()->setCursorPosition(0);
    holdLongText(box, shown, text);
}

void BookFormBase::showStored(QPlainTextEdit* box, const QString& text)
{
    const QString shown = ShownParagraphs(text);
    box->setPlainText(shown);
    holdLongText(box, shown, text);
}

QString BookFormBase::storedText(const QLineEdit* box) const
{
    return heldText(box, box->text());
}

QString BookFormBase::storedText(const QComboBox* box) const
{
    return heldText(box, box->currentText());
}

QString BookFormBase::storedText(const QPlainTextEdit* box) const
{
    return heldText(box, box->toPlainText());
}

QString BookFormBase::dateText(const DatePicker* picker)
{
    // A picker that holds a text it could not show, or a date left unset, gives that held text
    // back.
    if (picker->isNotSet())
        return picker->heldText();
    return PickedDateToText(picker->date(), PickerTime());
}

bool BookFormBase::takeTypedValues()
{
    bool taken = true;
    // Every picker is asked even after one refuses, because the call comes before "&& taken". The
    // price boxes are skipped after any refusal, because "taken &&" short-circuits.
    for (DatePicker* picker : {PubDate, BuyDate, OnloanDate})
        taken = picker->takeTypedText() && taken;
    // A price on its way to an amount ("1.234.5") is never stored as another.
    for (CalculatorEdit* box : {Price, BuyPrice})
        taken = taken && box->takeTypedText();
    return taken;
}

QString BookFormBase::spinText(QSpinBox* box) const
{
    // A kept text wins over the box's value: a loaded "xii" is written back, not the -1 the box
    // holds.
    const auto kept = stored_.constFind(box);
    if (kept != stored_.constEnd())
        return *kept;
    return QString::number(box->value());
}

void BookFormBase::writeColumns(Dataset& book, PictureWrite picture)
{
    auto set = [&book](const char* column, const QString& text) {
        book.fieldByName(QLatin1String(column)).setAsString(text);
    };
    // With no category chosen, the row gets key text "1" and name "All Category"; otherwise the
    // key is read from the category row that the chooser's pick moved to.
    const bool chosen = !Category->text().isEmpty();
    set("Book_Title", StoredTitle(storedText(Title)));
    set("Book_Category_ID", chosen ? Category->currentKeyText() : QStringLiteral("1"));
    set("Book_Category_Name", chosen ? Category->text() : QStringLiteral("All Category"));
    set("Book_Author", StoredLine(storedText(Author)));
    set("Book_Language", StoredLine(storedText(Language)));
    set("Book_Publisher", StoredLine(storedText(Publisher)));
    set("Book_PubDate", dateText(PubDate));
    set("Book_Price", StoredPrice(storedText(Price)));
    set("Book_BuyPrice", StoredPrice(storedText(BuyPrice)));
    set("Book_Volume", spinText(Volume));
    set("Book_Edition", spinText(Edition));
    set("Book_Pages", spinText(Pages));
    set("Book_ISBN", StoredLine(storedText(ISBN)));
    set("Book_BuyDate", dateText(BuyDate));
    set("Book_BuyAddress", StoredLine(storedText(BuyAddress)));
    set("Book_IsReaded", StoredLine(storedText(IsReaded)));
    set("Book_Review", StoredLine(storedText(Review)));
    set("Book_Onloan", StoredLine(storedText(Onloan)));
    set("Book_Friend", StoredLine(storedText(Friend)));
    set("Book_OnloanDate", dateText(OnloanDate));
    set("Book_Memo", StoredMemo(storedText(Memo)));
    // Keep leaves Book_Image as the row already has it; Remove writes an empty string to it.
    switch (picture) {
    case PictureWrite::LoadedCover:
        book.fieldByName(QStringLiteral("Book_Image")).setAsBytes(loadedCover_);
        break;
    case PictureWrite::Remove:
        book.fieldByName(QStringLiteral("Book_Image")).setAsString(QString());
        break;
    case PictureWrite::Keep:
        break;
    }
}
