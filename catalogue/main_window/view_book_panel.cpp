// The details panel below the book list: every column of the one selected
// book, read-only, with its cover.

#include "main_window/view_book_panel.h"

#include "common/error_report.h"
#include "database/connection_string.h"

#include "database/date_text.h"
#include "database/errors.h"
#include "database/money.h"
#include "database/vocabularies.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "widgets/line_boxes.h"
#include "widgets/readable_colour.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace {

// Creates a caption label and a read-only, frameless line edit on `page` and puts them side by
// side. Logical column c takes grid columns 2c for the label and 2c+1 for the field, so column 1
// of a page lands in grid columns 2 and 3. The field is returned so the caller can store it in its
// member.
QLineEdit* AddField(QWidget* page, QGridLayout* grid, int row, int column, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, page);
    auto* field = new QLineEdit(page);
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    field->setFrame(false);
    field->setMinimumWidth(140);
    label->setBuddy(field);
    grid->addWidget(label, row, column * 2);
    grid->addWidget(field, row, column * 2 + 1);
    return field;
}

} // namespace

// `book_` is built from the catalogue connection string before the body runs, so `ShowBook` can
// reuse it for every book. The body places the cover frame on the left and the tabbed fields on
// the right.
ViewBookPanel::ViewBookPanel(QWidget* parent) : QFrame(parent), book_(CatalogueConnectionString())
{
    setObjectName(QStringLiteral("Panel_ViewBook"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(8);

    auto* imageFrame = new QFrame(this);
    imageFrame->setObjectName(QStringLiteral("Panel_ViewBook_Image"));
    imageFrame->setFrameShape(QFrame::StyledPanel);
    imageFrame->setFrameShadow(QFrame::Sunken);
    auto* imageLayout = new QVBoxLayout(imageFrame);
    imageLayout->setContentsMargins(3, 3, 3, 3);
    ViewBook_Image = new PictureBox(imageFrame);
    ViewBook_Image->setObjectName(QStringLiteral("ViewBook_Image"));
    // `ShowBook` decodes each cover to this size, 113 by 138, so the picture is scaled to the box
    // rather than the box to the picture.
    ViewBook_Image->setFixedSize(113, 138);
    imageLayout->addWidget(ViewBook_Image);
    // With `Qt::AlignTop`, the framed cover stays at the top at its own height while the tabs grow
    // taller.
    layout->addWidget(imageFrame, 0, Qt::AlignTop);

    PageControl_ViewBook = new QTabWidget(this);
    PageControl_ViewBook->setObjectName(QStringLiteral("PageControl_ViewBook"));
    // Stretch 1 gives the tab widget all of the width the cover frame does not take.
    layout->addWidget(PageControl_ViewBook, 1);

    // The two pages of fields: each field in a grid of two label/field columns.
    struct FieldPlace {
        // A pointer to the member lets `addPage` store each created field in the panel's named
        // member without one assignment per field.
        QLineEdit* ViewBookPanel::*member;
        const char* name;
        const char* caption;
        int row;
        int column;
    };
    // Each place's field is created and assigned to its member. `rows` ends one past the lowest
    // row used: on the first page rows 0 to 6 give 7. That empty row 7 takes the spare height,
    // which keeps the fields packed at the top. Grid columns 1 and 3 hold fields and stretch; the
    // label columns keep their width.
    auto addPage = [this](const char* name, const QString& caption, std::initializer_list<FieldPlace> fields) {
        // The page starts without a parent; `addTab` makes the tab widget its parent.
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(name));
        auto* grid = new QGridLayout(page);
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(4);
        int rows = 0;
        for (const FieldPlace& place : fields) {
            this->*place.member =
                AddField(page, grid, place.row, place.column, place.name, QString::fromLatin1(place.caption));
            rows = std::max(rows, place.row + 1);
        }
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        grid->setRowStretch(rows, 1);
        PageControl_ViewBook->addTab(page, caption);
    };
    // Left column: title down to publication date, rows 0 to 6. Right column: ISBN down to buy
    // date, on the same rows.
    addPage("TabSheet_BookInformation", QStringLiteral("Book Information"),
            {{&ViewBookPanel::Edit_ViewBook_Title, "Edit_ViewBook_Title", "Title", 0, 0},
             {&ViewBookPanel::Edit_ViewBook_Category, "Edit_ViewBook_Category", "Category", 1, 0},
             {&ViewBookPanel::Edit_ViewBook_Author, "Edit_ViewBook_Author", "Author", 2, 0},
             {&ViewBookPanel::Edit_ViewBook_Publisher, "Edit_ViewBook_Publisher", "Publisher", 3, 0},
             {&ViewBookPanel::Edit_ViewBook_Language, "Edit_ViewBook_Language", "Language", 4, 0},
             {&ViewBookPanel::Edit_ViewBook_Price, "Edit_ViewBook_Price", "Price", 5, 0},
             {&ViewBookPanel::Edit_ViewBook_PubDate, "Edit_ViewBook_PubDate", "Pub Date", 6, 0},
             {&ViewBookPanel::Edit_ViewBook_ISBN, "Edit_ViewBook_ISBN", "ISBN", 0, 1},
             {&ViewBookPanel::Edit_ViewBook_Pages, "Edit_ViewBook_Pages", "Pages", 1, 1},
             {&ViewBookPanel::Edit_ViewBook_BuyPrice, "Edit_ViewBook_BuyPrice", "Buy Price", 2, 1},
             {&ViewBookPanel::Edit_ViewBook_Volume, "Edit_ViewBook_Volume", "Volume", 3, 1},
             {&ViewBookPanel::Edit_ViewBook_BuyAddress, "Edit_ViewBook_BuyAddress", "Buy Address", 4, 1},
             {&ViewBookPanel::Edit_ViewBook_Edition, "Edit_ViewBook_Edition", "Edition", 5, 1},
             {&ViewBookPanel::Edit_ViewBook_BuyDate, "Edit_ViewBook_BuyDate", "Buy Date", 6, 1}});
    // Reading and lending fields, whose loan fields `ShowLoanColour` later colours.
    addPage("TabSheet_ReadAndOnloan", QStringLiteral("Read and Onloan"),
            {{&ViewBookPanel::Edit_ViewBook_IsReaded, "Edit_ViewBook_IsReaded", "Is Readed", 0, 0},
             {&ViewBookPanel::Edit_ViewBook_Review, "Edit_ViewBook_Review", "Review", 1, 0},
             {&ViewBookPanel::Edit_ViewBook_Onloan, "Edit_ViewBook_Onloan", "Onloan", 0, 1},
             {&ViewBookPanel::Edit_ViewBook_Friend, "Edit_ViewBook_Friend", "Friend", 1, 1},
             {&ViewBookPanel::Edit_ViewBook_OnloanDate, "Edit_ViewBook_OnloanDate", "Onloan Date", 2, 1}});

    // The memo page is built by hand because it holds one multi-line box filling the page, not a
    // grid of fields.
    auto* memo = new QWidget;
    memo->setObjectName(QStringLiteral("TabSheet_Memo"));
    auto* memoLayout = new QVBoxLayout(memo);
    memoLayout->setContentsMargins(4, 4, 4, 4);
    // The memo is shown, never edited here (the edit-book form changes it):
    // what would be typed here could not be kept. Its text can be selected
    // with the mouse or the keyboard and copied.
    Edit_ViewBook_Memo = new QPlainTextEdit(memo);
    Edit_ViewBook_Memo->setObjectName(QStringLiteral("Edit_ViewBook_Memo"));
    Edit_ViewBook_Memo->setReadOnly(true);
    Edit_ViewBook_Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memoLayout->addWidget(Edit_ViewBook_Memo);
    // The spaces in the caption make this tab wider than its word alone.
    PageControl_ViewBook->addTab(memo, QStringLiteral("    Memo    "));
    PageControl_ViewBook->setCurrentIndex(0);
    // `QLineEdit::textChanged` also fires on `setText`, so filling or clearing
    // `Edit_ViewBook_Onloan` in code recolours the loan fields.
    connect(Edit_ViewBook_Onloan, &QLineEdit::textChanged, this,
            [this] { Guarded([this] { Edit_ViewBook_OnloanChange(); }); });
}

// The fields the list does not carry come from the stored row, read by key through `book_`. The
// dataset is then closed, and the listed columns are filled from the row's own texts.
void ViewBookPanel::ShowBook(const ListView_BookInfo& row)
{
    // The panel's book from here on, whatever fails below.
    viewBookId_ = row.text(ColId);
    // `?1` is bound to the book's key as text in the next line.
    book_.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
    book_.setParameter(1, viewBookId_);
    book_.open();
    // Reads a column of the opened row by name, as text.
    auto text = [this](const char* column) { return book_.fieldByName(QLatin1String(column)).asString(); };
    Edit_ViewBook_ISBN->setText(text("Book_ISBN"));
    Edit_ViewBook_Pages->setText(text("Book_Pages"));
    Edit_ViewBook_BuyPrice->setText(PriceForDisplay(text("Book_BuyPrice")));
    Edit_ViewBook_Volume->setText(text("Book_Volume"));
    Edit_ViewBook_BuyAddress->setText(text("Book_BuyAddress"));
    Edit_ViewBook_Edition->setText(text("Book_Edition"));
    Edit_ViewBook_Friend->setText(text("Book_Friend"));
    // A memo with a paragraph too long to lay out at once shows its beginning
    // (the other boxes hold at most as much, Qt's limit of a line box).
    Edit_ViewBook_Memo->setPlainText(ShownParagraphs(text("Book_Memo")));
    // A date text that does not parse shows as an empty field.
    Edit_ViewBook_PubDate->setText(StoredDateAsIso(text("Book_PubDate")));
    Edit_ViewBook_BuyDate->setText(StoredDateAsIso(text("Book_BuyDate")));
    // A loan date means something only for a book lent out or borrowed.
    const LoanState loan = LoanStateOf(row.text(ColOnloan));
    Edit_ViewBook_OnloanDate->setText(
        loan == LoanState::In || loan == LoanState::Out ? StoredDateAsIso(text("Book_OnloanDate")) : QString());

    // A previous book's picture and tooltip are cleared first, so neither lingers when this book
    // has no cover.
    ViewBook_Image->clear();
    ViewBook_Image->setToolTip(QString());
    Field image = book_.fieldByName(QStringLiteral("Book_Image"));
    // A blob size of 0 is taken as no cover, whether the column is empty or null.
    if (image.blobSize() == 0) {
        ViewBook_Image->showNoImage();
    } else {
        const QByteArray bytes = image.asBytes();
        KeepShownCover(bytes);
        try {
            // Decoded to the box's own size, 113 by 138.
            ViewBook_Image->setPicture(DecodeJpeg(bytes, ViewBook_Image->size()));
        } catch (const JpegError& error) {
            // Bytes that are no readable JPEG, or a picture the decoder
            // refuses: the box says why when pointed at.
            ViewBook_Image->showNoImage();
            ViewBook_Image->setToolTip(QStringLiteral("Cover not shown: ") + error.text());
        }
    }
    // The dataset is closed before the listed fields are set below.
    book_.close();

    Edit_ViewBook_Title->setText(row.text(ColTitle));
    Edit_ViewBook_Category->setText(row.text(ColCategory));
    Edit_ViewBook_Author->setText(row.text(ColAuthor));
    Edit_ViewBook_Publisher->setText(row.text(ColPublisher));
    Edit_ViewBook_Language->setText(row.text(ColLanguage));
    Edit_ViewBook_Price->setText(PriceForDisplay(row.text(ColPrice)));
    Edit_ViewBook_IsReaded->setText(row.text(ColIsReaded));
    Edit_ViewBook_Review->setText(row.text(ColReview));
    // Set last: through `textChanged` this runs `Edit_ViewBook_OnloanChange`, which colours the
    // loan fields for this state.
    Edit_ViewBook_Onloan->setText(row.text(ColOnloan));
    // A text longer than its field shows its beginning.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->setCursorPosition(0);
}

// The book IDs are compared as std::string against the shown `viewBookId_`. The function returns
// at once when no book is shown or the shown one is not among them.
void ViewBookPanel::ShowRenamed(BookNameField field, const std::unordered_set<std::string>& bookIds,
                                const QString& name)
{
    if (viewBookId_.isEmpty() || bookIds.count(viewBookId_.toStdString()) == 0)
        return;
    // By BookNameField.
    static constexpr QLineEdit* ViewBookPanel::*kShownIn[] = {
        &ViewBookPanel::Edit_ViewBook_Category, &ViewBookPanel::Edit_ViewBook_Author,
        &ViewBookPanel::Edit_ViewBook_Publisher, &ViewBookPanel::Edit_ViewBook_Friend};
    // The table must have one entry per enum value up to `Friend`, in enum order; compiling fails
    // when the two counts differ.
    static_assert(std::size(kShownIn) == static_cast<std::size_t>(BookNameField::Friend) + 1);
    // The field's underlying value indexes the table, so the value's position in the enum decides
    // which box changes.
    QLineEdit* shown = this->*kShownIn[static_cast<std::size_t>(field)];
    shown->setText(name);
    // Position 0 shows the beginning of a name longer than the box.
    shown->setCursorPosition(0);
}

// The fields and `viewBookId_` are emptied first, then the picture and its tooltip, leaving the
// no-image placeholder.
void ViewBookPanel::BlankViewBook()
{
    ClearViewBookFields();
    ViewBook_Image->clear();
    ViewBook_Image->setToolTip(QString());
    ViewBook_Image->showNoImage();
}

// All 19 line edits are named here one by one, so a field added to the panel must be added to this
// list too. Clearing `Edit_ViewBook_Onloan` emits `textChanged`, so `Edit_ViewBook_OnloanChange`
// runs with the empty text.
void ViewBookPanel::ClearViewBookFields()
{
    for (QLineEdit* field :
         {Edit_ViewBook_Title, Edit_ViewBook_Category, Edit_ViewBook_Author, Edit_ViewBook_Language, Edit_ViewBook_ISBN,
          Edit_ViewBook_Publisher, Edit_ViewBook_PubDate, Edit_ViewBook_Pages, Edit_ViewBook_Price,
          Edit_ViewBook_BuyPrice, Edit_ViewBook_Volume, Edit_ViewBook_BuyDate, Edit_ViewBook_BuyAddress,
          Edit_ViewBook_Edition, Edit_ViewBook_IsReaded, Edit_ViewBook_Review, Edit_ViewBook_Onloan,
          Edit_ViewBook_Friend, Edit_ViewBook_OnloanDate})
        field->clear();
    Edit_ViewBook_Memo->clear();
    // With the key empty, `ViewBookId` reports no book and `ShowRenamed` ignores every rename.
    viewBookId_.clear();
}

// Only the three known loan texts are stored in `loanColourState_`, so any other text keeps the
// colour the last known state gave.
void ViewBookPanel::Edit_ViewBook_OnloanChange()
{
    const QString state = Edit_ViewBook_Onloan->text();
    if (state != QLatin1String(kLoanNone) && state != QLatin1String(kLoanIn) && state != QLatin1String(kLoanOut))
        return; // any other text leaves the colour as it is
    loanColourState_ = state;
    ShowLoanColour();
}

// Rebuilt from the current palette on each call, so it is called again when the palette changes.
void ViewBookPanel::ShowLoanColour()
{
    // Green for a book lent to us, red for one lent out, the plain text
    // colour otherwise; each made to read against this palette's boxes.
    const QColor base = palette().color(QPalette::Base);
    QColor colour = palette().color(QPalette::Text);
    if (loanColourState_ == QLatin1String(kLoanIn))
        colour = ReadableOn(QColor(0, 128, 0), base);
    else if (loanColourState_ == QLatin1String(kLoanOut))
        colour = ReadableOn(QColor(255, 0, 0), base);
    // Only the text colour is the fields' own: the rest follows the panel's
    // palette when the theme changes.
    QPalette own;
    own.setColor(QPalette::Text, colour);
    // Only these three fields take the loan colour; the other fields keep the panel's text colour.
    for (QLineEdit* field : {Edit_ViewBook_Onloan, Edit_ViewBook_Friend, Edit_ViewBook_OnloanDate})
        field->setPalette(own);
}

// The base handler runs first so the new palette is in place. The loan fields are recoloured only
// once a known loan state has been seen; before that they keep their default palette.
void ViewBookPanel::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !loanColourState_.isEmpty())
        ShowLoanColour();
}
