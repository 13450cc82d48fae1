/*
 * Runs the book search dialog, where the user types a text and ticks the columns to search in,
 * then fills the main window's book list with the matches. condition() turns the ticked boxes into
 * a WHERE clause in which every test shares parameter 1. Button_SearchClick binds "%text%" to that
 * parameter, opens ADO_Search, and copies its rows into the main window in slices, moving the
 * progress bar after each slice. It then passes the text, the clause and the pattern to the window
 * and accepts. FormShow resets the form on each showing, and Edit_SearchTextChange keeps "Search"
 * usable only while there is both a text and a ticked box.
 */
#include "search_stats/searchform.h"

#include "common/error_report.h"
#include "database/connection_string.h"
#include "main_window/book_rows.h"
#include "main_window/catalogue_window.h"
#include "widgets/header_band.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

TForm_Search* Form_Search = nullptr;

namespace {

// How often the progress bar moves while the list fills.
constexpr int kProgressSteps = 100;

} // namespace

// ADO_Search is built on the catalogue's connection string here, before any of the form's widgets
// exist.
TForm_Search::TForm_Search(QWidget* parent) : DialogForm(parent), ADO_Search(CatalogueConnectionString())
{
    setObjectName(QStringLiteral("Form_Search"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(10);
    // With SetFixedSize the dialog takes its layout's size hint, so the user cannot resize it and
    // it grows or shrinks with its contents.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    LMDFill1 = new HeaderBand(QStringLiteral("Search Book(s)"), QIcon(QStringLiteral(":/icons/band_search.png")), this);
    LMDFill1->setObjectName(QStringLiteral("LMDFill1"));
    layout->addWidget(LMDFill1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(10);
    layout->addLayout(body);

    auto* text = new QHBoxLayout;
    text->setSpacing(8);
    Label1 = new QLabel(QStringLiteral("Text :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit_SearchText = new QLineEdit(this);
    Edit_SearchText->setObjectName(QStringLiteral("Edit_SearchText"));
    Edit_SearchText->setMinimumWidth(300);
    Label1->setBuddy(Edit_SearchText);
    text->addWidget(Label1);
    text->addWidget(Edit_SearchText, 1);
    body->addLayout(text);

    GroupBox1 = new QGroupBox(QStringLiteral("Include Options"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* boxes = new QGridLayout(GroupBox1);
    boxes->setHorizontalSpacing(24);
    boxes->setVerticalSpacing(6);
    // makeBox lays the boxes out two to a row, with at / 2 as the row and at % 2 as the column;
    // for example at 3 ("Include Friend") goes to row 1, column 1, giving three rows of two.
    auto makeBox = [this, boxes](const char* name, const char* caption, int at) {
        auto* box = new QCheckBox(QLatin1String(caption), GroupBox1);
        box->setObjectName(QLatin1String(name));
        boxes->addWidget(box, at / 2, at % 2);
        return box;
    };
    CheckBox_Title = makeBox("CheckBox_Title", "Include Title", 0);
    CheckBox_Category = makeBox("CheckBox_Category", "Include Category", 1);
    CheckBox_Author = makeBox("CheckBox_Author", "Include Author", 2);
    CheckBox_Friend = makeBox("CheckBox_Friend", "Include Friend", 3);
    CheckBox_Memo = makeBox("CheckBox_Memo", "Include Memo", 4);
    CheckBox_Publisher = makeBox("CheckBox_Publisher", "Include Publisher", 5);
    body->addWidget(GroupBox1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->setSpacing(8);
    ProgressBar_Search = new QProgressBar(this);
    ProgressBar_Search->setObjectName(QStringLiteral("ProgressBar_Search"));
    ProgressBar_Search->setToolTip(QStringLiteral("Searching..."));
    ProgressBar_Search->setTextVisible(false);
    // The bar keeps its place while hidden, so the buttons do not move.
    QSizePolicy keepPlace = ProgressBar_Search->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ProgressBar_Search->setSizePolicy(keepPlace);
    ProgressBar_Search->hide();
    Button_Search = new QPushButton(QStringLiteral("Search"), this);
    Button_Search->setObjectName(QStringLiteral("Button_Search"));
    // The text starts empty, so there is nothing to search until Edit_SearchTextChange enables the
    // button.
    Button_Search->setEnabled(false);
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    buttons->addWidget(ProgressBar_Search, 1);
    buttons->addWidget(Button_Search);
    buttons->addWidget(Button_Cancel);
    layout->addLayout(buttons);
    noDefaultButton();
    enterPresses(Edit_SearchText, Button_Search);

    // The tab order follows the grid in reading order, from the text through the six boxes to the
    // two buttons.
    setTabOrder(Edit_SearchText, CheckBox_Title);
    setTabOrder(CheckBox_Title, CheckBox_Category);
    setTabOrder(CheckBox_Category, CheckBox_Author);
    setTabOrder(CheckBox_Author, CheckBox_Friend);
    setTabOrder(CheckBox_Friend, CheckBox_Memo);
    setTabOrder(CheckBox_Memo, CheckBox_Publisher);
    setTabOrder(CheckBox_Publisher, Button_Search);
    setTabOrder(Button_Search, Button_Cancel);

    // guarded turns a handler with no arguments into a slot that runs it through Guarded; the
    // signal's own argument (the new text or the ticked state) is dropped.
    auto guarded = [this](void (TForm_Search::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Edit_SearchText, &QLineEdit::textChanged, this, guarded(&TForm_Search::Edit_SearchTextChange));
    // Ticking or unticking a box opens or closes "Search" as typing does.
    for (QCheckBox* box :
         {CheckBox_Title, CheckBox_Category, CheckBox_Author, CheckBox_Friend, CheckBox_Memo, CheckBox_Publisher})
        connect(box, &QCheckBox::toggled, this, guarded(&TForm_Search::Edit_SearchTextChange));
    connect(Button_Search, &QPushButton::clicked, this, guarded(&TForm_Search::Button_SearchClick));
    connect(Button_Cancel, &QPushButton::clicked, this, guarded(&TForm_Search::Button_CancelClick));
}

void TForm_Search::FormShow()
{
    CheckBox_Title->setChecked(true);
    CheckBox_Author->setChecked(false);
    CheckBox_Category->setChecked(false);
    CheckBox_Friend->setChecked(false);
    CheckBox_Publisher->setChecked(false);
    CheckBox_Memo->setChecked(false);
    Edit_SearchText->clear();
    Button_Search->setEnabled(false);
    ProgressBar_Search->hide();
    Edit_SearchText->setFocus();
}

void TForm_Search::Edit_SearchTextChange()
{
    // With no box ticked there is nothing to search in.
    Button_Search->setEnabled(!Edit_SearchText->text().isEmpty() && !condition().isEmpty());
}

// For example, with Title and Memo ticked this returns "Book_Title like ?1 or Book_Memo like ?1";
// Publisher is tested before Memo even though Memo comes first on the form.
QString TForm_Search::condition() const
{
    // In this order, whatever the order of the boxes on the form.
    const std::pair<const QCheckBox*, const char*> tests[] = {
        {CheckBox_Title, "Book_Title"},   {CheckBox_Category, "Book_Category_Name"}, {CheckBox_Author, "Book_Author"},
        {CheckBox_Friend, "Book_Friend"}, {CheckBox_Publisher, "Book_Publisher"},    {CheckBox_Memo, "Book_Memo"},
    };
    QStringList pieces;
    for (const auto& [box, column] : tests)
        if (box->isChecked())
            pieces << QLatin1String(column) + QStringLiteral(" like ?1");
    // Joining an empty list gives an empty string, which callers read as "no box ticked".
    return pieces.join(QStringLiteral(" or "));
}

void TForm_Search::Button_SearchClick()
{
    // The button stays disabled after the search until the text or a box changes again.
    Button_Search->setEnabled(false);
    Edit_SearchText->setFocus();
    const QString tests = condition();
    // Stops before the statement would end in a bare "where ".
    if (tests.isEmpty())
        return;
    // The text is a value of the statement, never part of its text: an
    // apostrophe or a semicolon is just a character, while "%" and "_" stay
    // the wildcards of LIKE.
    const QString pattern = QLatin1Char('%') + Edit_SearchText->text() + QLatin1Char('%');
    // Every ticked column compares against the same ?1, so one bound value serves them all; for
    // example the text "war" becomes the pattern "%war%".
    ADO_Search.setCommandText(QStringLiteral("select * from Book where ") + tests);
    ADO_Search.setParameter(1, pattern);
    ADO_Search.open();
    // The record count sizes the bar; with no match the range is 0 to 0 and the fill loop below
    // does not run.
    const int count = ADO_Search.recordCount();
    ProgressBar_Search->setRange(0, count);
    ProgressBar_Search->setValue(0);
    ProgressBar_Search->show();

    // The rows go in by slices, so that the progress bar moves.
    CatalogueWindow& window = MainWindow();
    window.ClearListedBooks();
    const BookRowReader reader(ADO_Search);
    // There are about kProgressSteps slices: 1050 rows give a step of 10 and 105 slices, while 50
    // rows give 50 / 100 = 0, which is raised to 1 so that each row is its own slice.
    const int step = std::max(1, count / kProgressSteps);
    for (int begin = 0; begin < count; begin += step) {
        // The last slice can be shorter; 257 rows with a step of 2 end with the single row 256.
        const int end = std::min(count, begin + step);
        std::vector<ListView_BookInfo> rows;
        rows.reserve(static_cast<std::size_t>(end - begin));
        for (int i = begin; i < end; ++i) {
            // The current row is read before next() moves the cursor on, so swapping these two
            // lines would skip the first row.
            rows.push_back(reader.read());
            ADO_Search.next();
        }
        window.AppendListedBooks(std::move(rows));
        // repaint paints at once, because no event loop runs during this loop to repaint the bar
        // otherwise.
        ProgressBar_Search->setValue(end - 1);
        ProgressBar_Search->repaint();
    }
    // The dataset is closed once all its rows have been copied, before the window receives the
    // search's text, clause and pattern.
    ADO_Search.close();
    window.SearchListed(Edit_SearchText->text(), tests, pattern);
    accept();
}

void TForm_Search::Button_CancelClick()
{
    // Closes the dialog as rejected, leaving the book list as it was.
    reject();
}
