#include "about/aboutform.h"
#include "book_editor/category_chooser.h"
#include "book_editor/newbookform.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "main_window/category_tree.h"
#include "main_window_fixture.h"
#include "search_stats/searchform.h"
#include "search_stats/statform.h"
#include "widgets/header_band.h"
#include "widgets/readable_colour.h"
#include "widgets/stat_chart.h"
#include "widgets/user_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numeric>

namespace {

// Shows a form as the program does (its show step runs), not modally.
void Open(QDialog* form)
{
    form->show();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
}

// Types a text into a box key by key, letters of any script included.
void Type(QWidget* box, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(box, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void Exec(const char* sql)
{
    SharedConnectionOf(CatalogueConnectionString())->exec(sql);
}

// Switches the default locale for one test.
class LocaleScope {
public:
    explicit LocaleScope(const char* name) : saved_(QLocale()) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// ---------------------------------------------------------------- search

// The catalogue of the search tests:
//   All Category (1): "Atlas of Rivers" (author "Ruth Okafor")
//     Fiction: "The River Keeper" (author "Maren Holt", publisher "Harbour Press")
//       Crime: "O'Brien's Last Case" (memo "closed; for good"), "100% Cotton"
//     Кириллица: "Война и мир" (author "Лев Толстой"), "ÉCOLE DES FEMMES" (friend "Zoë")
class SearchTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        makeCatalogue();
        fiction = AddCategory(QStringLiteral("Fiction"), 1);
        crime = AddCategory(QStringLiteral("Crime"), fiction);
        cyrillic = AddCategory(QStringLiteral("Кириллица"), 1);
        auto add = [](const char* title, qint64 category, const char* categoryName,
                      std::map<QString, QString> more = {}) {
            more[QStringLiteral("Book_Title")] = QString::fromUtf8(title);
            more[QStringLiteral("Book_Category_ID")] = QString::number(category);
            more[QStringLiteral("Book_Category_Name")] = QString::fromUtf8(categoryName);
            more.emplace(QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan"));
            return AddBook(more);
        };
        add("Atlas of Rivers", 1, "All Category", {{QStringLiteral("Book_Author"), QStringLiteral("Ruth Okafor")}});
        add("The River Keeper", fiction, "Fiction",
            {{QStringLiteral("Book_Author"), QStringLiteral("Maren Holt")},
             {QStringLiteral("Book_Publisher"), QStringLiteral("Harbour Press")},
             {QStringLiteral("Book_Language"), QStringLiteral("French")},
             {QStringLiteral("Book_Price"), QStringLiteral("12.50")},
             {QStringLiteral("Book_IsReaded"), QStringLiteral("Reading")},
             {QStringLiteral("Book_Review"), QStringLiteral("4 Star")},
             {QStringLiteral("Book_Onloan"), QStringLiteral("Loan Out")}});
        add("O'Brien's Last Case", crime, "Crime", {{QStringLiteral("Book_Memo"), QStringLiteral("closed; for good")}});
        add("100% Cotton", crime, "Crime");
        add("Война и мир", cyrillic, "Кириллица", {{QStringLiteral("Book_Author"), QStringLiteral("Лев Толстой")}});
        add("ÉCOLE DES FEMMES", cyrillic, "Кириллица", {{QStringLiteral("Book_Friend"), QStringLiteral("Zoë")}});
        createForms();
    }

    TForm_Search* form() const { return Form_Search; }

    QCheckBox* box(int i) const
    {
        const std::array<QCheckBox*, 6> boxes = {form()->CheckBox_Title,  form()->CheckBox_Category,
                                                 form()->CheckBox_Author, form()->CheckBox_Friend,
                                                 form()->CheckBox_Memo,   form()->CheckBox_Publisher};
        return boxes[static_cast<std::size_t>(i)];
    }

    // Opens the form, ticks exactly the boxes named by the letters (T title,
    // C category, A author, F friend, M memo, P publisher), types the text and
    // presses "Search".
    void Search(const char* boxes, const QString& text)
    {
        Open(form());
        const QString ticks = QLatin1String(boxes);
        for (int i = 0; i < 6; ++i)
            box(i)->setChecked(ticks.contains(QLatin1Char("TCAFMP"[i])));
        Type(form()->Edit_SearchText, text);
        ASSERT_TRUE(form()->Button_Search->isEnabled());
        QTest::mouseClick(form()->Button_Search, Qt::LeftButton);
    }

    QStringList SortedTitles() const
    {
        QStringList titles = column(ColTitle);
        titles.sort();
        return titles;
    }

    qint64 fiction = 0, crime = 0, cyrillic = 0;
};

TEST_F(SearchTest, EveryShowingStartsWithTitleAloneAnEmptyTextAndSearchClosed)
{
    TForm_Search* f = form();
    Open(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Tomekeep"));
    EXPECT_EQ(f->LMDFill1->caption(), QStringLiteral("Search Book(s)"));
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    const std::pair<QWidget*, const char*> texts[] = {
        {f->Label1, "Text :"},
        {f->GroupBox1, "Include Options"},
        {f->CheckBox_Title, "Include Title"},
        {f->CheckBox_Category, "Include Category"},
        {f->CheckBox_Author, "Include Author"},
        {f->CheckBox_Friend, "Include Friend"},
        {f->CheckBox_Memo, "Include Memo"},
        {f->CheckBox_Publisher, "Include Publisher"},
        {f->Button_Search, "Search"},
        {f->Button_Cancel, "Cancel"},
    };
    for (const auto& [control, text] : texts) {
        SCOPED_TRACE(text);
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(control))
            shown = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            shown = group->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            shown = button->text();
        EXPECT_EQ(shown, QLatin1String(text));
        EXPECT_EQ(f->findChild<QWidget*>(control->objectName()), control);
    }
    EXPECT_EQ(f->ProgressBar_Search->toolTip(), QStringLiteral("Searching..."));

    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        if (showing > 0)
            Open(f);
        EXPECT_TRUE(f->CheckBox_Title->isChecked());
        for (int i = 1; i < 6; ++i)
            EXPECT_FALSE(box(i)->isChecked()) << box(i)->objectName().toStdString();
        EXPECT_EQ(f->Edit_SearchText->text(), QString());
        EXPECT_FALSE(f->Button_Search->isEnabled());
        EXPECT_TRUE(f->Button_Cancel->isEnabled());
        EXPECT_FALSE(f->ProgressBar_Search->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), f->Edit_SearchText);
        // Choices made in this showing are gone in the next.
        for (int i = 0; i < 6; ++i)
            box(i)->setChecked(i % 2 == 1);
        QTest::keyClicks(f->Edit_SearchText, QStringLiteral("left behind"));
        f->Button_Cancel->click();
        EXPECT_FALSE(f->isVisible());
    }
    EXPECT_EQ(column(ColTitle).size(), 6); // "Cancel" left the list as it was
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(SearchTest, SearchIsOpenWhileThereIsATextAndATickedBox)
{
    TForm_Search* f = form();
    Open(f);
    QTest::keyClicks(f->Edit_SearchText, QStringLiteral(" "));
    EXPECT_TRUE(f->Button_Search->isEnabled()); // a single blank is a text
    QTest::keyClick(f->Edit_SearchText, Qt::Key_Backspace);
    EXPECT_FALSE(f->Button_Search->isEnabled());
    QTest::keyClicks(f->Edit_SearchText, QStringLiteral("x"));
    EXPECT_TRUE(f->Button_Search->isEnabled());
    // No box ticked: nothing to search in.
    QTest::mouseClick(f->CheckBox_Title, Qt::LeftButton);
    EXPECT_FALSE(f->CheckBox_Title->isChecked());
    EXPECT_FALSE(f->Button_Search->isEnabled());
    QTest::mouseClick(f->CheckBox_Memo, Qt::LeftButton);
    EXPECT_TRUE(f->Button_Search->isEnabled());
    QTest::mouseClick(f->CheckBox_Memo, Qt::LeftButton);
    EXPECT_FALSE(f->Button_Search->isEnabled());
    f->Button_Cancel->click();
    EXPECT_TRUE(prompt.shown().empty());
}

// Enter in the text presses "Search" while it is open; anywhere else, and
// while "Search" is closed, it does nothing.
TEST_F(SearchTest, EnterInTheTextSearchesWhileSearchIsOpen)
{
    TForm_Search* f = form();
    const int listed = static_cast<int>(column(ColTitle).size());
    const struct {
        const char* what;
        const char* boxes;
        const char* text;
        bool onText; // else on a check box
    } idle[] = {
        {"no text", "T", "", true},
        {"no box ticked", "", "river", true},
        {"the focus on a check box", "T", "river", false},
    };
    for (const auto& c : idle) {
        SCOPED_TRACE(c.what);
        Open(f);
        for (int i = 0; i < 6; ++i)
            box(i)->setChecked(QLatin1String(c.boxes).contains(QLatin1Char("TCAFMP"[i])));
        Type(f->Edit_SearchText, QString::fromUtf8(c.text));
        QWidget* target = c.onText ? static_cast<QWidget*>(f->Edit_SearchText) : f->CheckBox_Author;
        target->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(column(ColTitle).size(), listed);
        f->Button_Cancel->click();
    }

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        QStringList titles;
    } searches[] = {
        {Qt::Key_Return, Qt::NoModifier, "river", {"Atlas of Rivers", "The River Keeper"}},
        {Qt::Key_Enter, Qt::KeypadModifier, "война", {"Война и мир"}},
    };
    for (const auto& c : searches) {
        SCOPED_TRACE(c.text);
        Open(f);
        Type(f->Edit_SearchText, QString::fromUtf8(c.text));
        QTest::keyClick(f->Edit_SearchText, c.key, c.modifiers);
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(SortedTitles(), c.titles);
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(SearchTest, TheTickedColumnsInTheirFixedOrderWithTheTextAsAValue)
{
    clickCategory(fiction);
    ASSERT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, fiction);
    struct Case {
        const char* boxes;
        const char* text;
        const char* condition;
        QStringList titles;
    } cases[] = {
        {"T", "river", "Book_Title like ?1", {"Atlas of Rivers", "The River Keeper"}},
        {"TA", "Ok", "Book_Title like ?1 or Book_Author like ?1", {"Atlas of Rivers"}},
        {"TA", "ho", "Book_Title like ?1 or Book_Author like ?1", {"The River Keeper"}},
        {"A", "r", "Book_Author like ?1", {"Atlas of Rivers", "The River Keeper"}},
        {"C", "crime", "Book_Category_Name like ?1", {"100% Cotton", "O'Brien's Last Case"}},
        {"P", "harbour", "Book_Publisher like ?1", {"The River Keeper"}},
        {"F", "zoë", "Book_Friend like ?1", {"ÉCOLE DES FEMMES"}},
        {"M", "closed", "Book_Memo like ?1", {"O'Brien's Last Case"}},
        // the boxes in the order of the tests, not of the form
        {"PMFACT",
         "zzz",
         "Book_Title like ?1 or Book_Category_Name like ?1 or Book_Author like ?1 or Book_Friend like ?1 or "
         "Book_Publisher like ?1 or Book_Memo like ?1",
         {}},
        // a book matching several tests is listed once
        {"TC",
         "i",
         "Book_Title like ?1 or Book_Category_Name like ?1",
         {"100% Cotton", "Atlas of Rivers", "O'Brien's Last Case", "The River Keeper"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.boxes) + " " + c.text);
        Search(c.boxes, QString::fromUtf8(c.text));
        EXPECT_FALSE(form()->isVisible());
        EXPECT_FALSE(form()->ADO_Search.active());
        EXPECT_EQ(form()->ADO_Search.commandText(),
                  QStringLiteral("select * from Book where ") + QString::fromUtf8(c.condition));
        EXPECT_EQ(form()->ADO_Search.parameterValueCount(), 1);
        EXPECT_EQ(form()->ADO_Search.parameter(1),
                  QStringLiteral("%") + QString::fromUtf8(c.text) + QStringLiteral("%"));
        EXPECT_EQ(SortedTitles(), c.titles);
        EXPECT_EQ(form()->ProgressBar_Search->maximum(), c.titles.size());
        // The tree and the main window's category stay as they were.
        EXPECT_EQ(Form_Main->Panel_Category->SelectedCategory_ID, fiction);
        EXPECT_EQ(Form_Main->Panel_Category->TreeView_Category->selectedKey(), fiction);
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(SearchTest, TheListSaysASearchIsListedAndACategoryClickLeavesIt)
{
    auto* line = Form_Main->findChild<QLabel*>(QStringLiteral("Label_Listing"));
    auto* status = Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Listing"));
    ASSERT_TRUE(line && status);
    clickCategory(fiction);
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(status->isVisible());

    Search("T", QStringLiteral("river"));
    const QString said = QStringLiteral("Search: \u201criver\u201d \u2014 2 books");
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), said);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text().trimmed(), said);
    EXPECT_TRUE(Form_Main->SearchIsListed());

    // A new book that matches joins the results, one that does not is not
    // listed and the status bar says where it went; the count follows.
    struct Case {
        const char* title;
        bool listed;
    } cases[] = {{"Riverside Tales", true}, {"Mountain Air", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const int rows = list()->rowCount();
        Form_NewBook->show();
        Form_NewBook->NewBook_Title->setText(QString::fromUtf8(c.title));
        ASSERT_TRUE(Form_NewBook->NewBook_Category->pick(crime));
        QTest::mouseClick(Form_NewBook->Button_Add, Qt::LeftButton);
        ASSERT_FALSE(Form_NewBook->isVisible());
        EXPECT_EQ(list()->rowCount(), rows + (c.listed ? 1 : 0));
        EXPECT_EQ(column(ColTitle).contains(QString::fromUtf8(c.title)), c.listed);
        const QString note = QStringLiteral(
            "\u201cMountain Air\u201d was added to \u201cCrime\u201d; it does not match the search listed.");
        EXPECT_EQ(Form_Main->statusBar()->currentMessage(), c.listed ? QString() : note);
    }
    EXPECT_EQ(line->text(), QStringLiteral("Search: \u201criver\u201d \u2014 3 books"));

    // A click on the category the tree still shows as selected lists its
    // books again, and the search is no longer said.
    EXPECT_EQ(Form_Main->Panel_Category->TreeView_Category->selectedKey(), fiction);
    clickCategory(fiction);
    EXPECT_FALSE(Form_Main->SearchIsListed());
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(status->isVisible());
    QStringList titles = column(ColTitle);
    titles.sort();
    EXPECT_EQ(titles, QStringList({"100% Cotton", "Mountain Air", "O'Brien's Last Case", "Riverside Tales",
                                   "The River Keeper"}));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(SearchTest, RowsFollowTheRowLayout)
{
    std::map<QString, QStringList> loaded; // every row as the full load wrote it, by book
    for (int row = 0; row < list()->rowCount(); ++row) {
        QStringList texts;
        for (int c = 0; c < BookListColumnCount; ++c)
            texts << list()->text(row, c);
        loaded[list()->text(row, ColId)] = texts;
    }
    Search("TCAFMP", QStringLiteral("e"));
    ASSERT_GT(list()->rowCount(), 2);
    for (int row = 0; row < list()->rowCount(); ++row) {
        QStringList texts;
        for (int c = 0; c < BookListColumnCount; ++c)
            texts << list()->text(row, c);
        EXPECT_EQ(texts, loaded[list()->text(row, ColId)]);
    }
    const int keeper = rowOfTitle(QStringLiteral("The River Keeper"));
    ASSERT_GE(keeper, 0);
    EXPECT_EQ(list()->text(keeper, ColPrice), QStringLiteral("12.50"));
    EXPECT_EQ(list()->text(keeper, ColOnloan), QStringLiteral("Loan Out"));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(SearchTest, TheTypedTextIsOnlyTextWithItsWildcards)
{
    const int books = CountRows(QStringLiteral("select * from Book"));
    struct Case {
        const char* boxes;
        const char* text;
        QStringList titles;
    } cases[] = {
        {"T", "O'Brien", {"O'Brien's Last Case"}},
        {"M", "closed; for", {"O'Brien's Last Case"}},
        {"T", "'; delete from Book; --", {}},
        {"T", "' or '1'='1", {}},
        {"T", "100%", {"100% Cotton"}},
        // "%" and "_" act as wildcards
        {"T", "R%r K", {"The River Keeper"}},
        {"T", "0_ C", {"100% Cotton"}},
        // letters of every script match without regard to case
        {"T", "ВОЙНА", {"Война и мир"}},
        {"A", "толстой", {"Война и мир"}},
        {"T", "école", {"ÉCOLE DES FEMMES"}},
        {"F", "ZOË", {"ÉCOLE DES FEMMES"}},
        // nothing found: the list is emptied and the form closes
        {"T", "no such title", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Search(c.boxes, QString::fromUtf8(c.text));
        EXPECT_FALSE(form()->isVisible());
        EXPECT_EQ(SortedTitles(), c.titles);
    }
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book")), books);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(SearchTest, ADatabaseErrorLeavesTheListAndTheFormOpen)
{
    const QStringList listed = column(ColTitle);
    prompt.errorReportRunsEventLoop = true;
    Exec("ALTER TABLE Book RENAME TO Book_Away;");
    Search("T", QStringLiteral("river"));
    const QStringList errors = prompt.texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QLatin1String("Book"))) << errors.front().toStdString();
    EXPECT_EQ(prompt.shown().front().caption, QStringLiteral("Tomekeep"));
    EXPECT_TRUE(form()->isVisible());
    EXPECT_FALSE(form()->Button_Search->isEnabled());
    EXPECT_FALSE(form()->ProgressBar_Search->isVisible());
    EXPECT_FALSE(form()->ADO_Search.active());
    EXPECT_EQ(column(ColTitle), listed);

    // Changing the text opens "Search" again, and the search goes through.
    Exec("ALTER TABLE Book_Away RENAME TO Book;");
    QTest::keyClicks(form()->Edit_SearchText, QStringLiteral(" k"));
    ASSERT_TRUE(form()->Button_Search->isEnabled());
    form()->Button_Search->click();
    EXPECT_FALSE(form()->isVisible());
    EXPECT_EQ(column(ColTitle), QStringList{QStringLiteral("The River Keeper")});
}

TEST_F(SearchTest, TheToolbarButtonAndTheMenuItemOpenIt)
{
    for (const char* command : {"ToolButton_Search", "Search1"}) {
        SCOPED_TRACE(command);
        bool shown = false;
        QTimer::singleShot(0, [&shown] {
            shown = Form_Search->isVisible();
            QTest::keyClicks(Form_Search->Edit_SearchText, QStringLiteral("or"));
            Form_Search->CheckBox_Title->setChecked(false);
            Form_Search->CheckBox_Memo->setChecked(true);
            Form_Search->CheckBox_Author->setChecked(true);
            Form_Search->Button_Search->click();
        });
        action(command)->trigger();
        EXPECT_TRUE(shown);
        // "Ruth Okafor" and "closed; for good"
        EXPECT_EQ(SortedTitles(),
                  (QStringList{QStringLiteral("Atlas of Rivers"), QStringLiteral("O'Brien's Last Case")}));
    }
    EXPECT_TRUE(prompt.shown().empty());
}

// ---------------------------------------------------------------- statistics

QStringList Rows(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
    return rows;
}

QStringList Header(const QTreeWidget* list)
{
    return {list->headerItem()->text(0), list->headerItem()->text(1)};
}

class StatTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        makeCatalogue();
        // The charts as a new user has them: shown.
        UserSettings().remove(QStringLiteral("Statistics/Charts"));
    }

    TForm_Stat* form() const { return Form_Stat; }

    // A book with a price, a buy price and a loan state, in the root.
    static void Book(const QString& price, const QString& buyPrice, const QString& loan = QStringLiteral("No Onloan"))
    {
        AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Priced")},
                 {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
                 {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")},
                 {QStringLiteral("Book_Price"), price},
                 {QStringLiteral("Book_BuyPrice"), buyPrice},
                 {QStringLiteral("Book_Onloan"), loan}});
    }

    // Waits until the count under way has shown its rows.
    bool Counted() const
    {
        return QTest::qWaitFor([] { return !Form_Stat->isCounting(); });
    }
    // Opens the form and waits for the count of its tab.
    void OpenCounted()
    {
        Open(form());
        ASSERT_TRUE(Counted());
    }
    // Switches to a tab (which counts it) and waits for the count.
    void ShowTab(QWidget* tab)
    {
        form()->PageControl_Stat->setCurrentWidget(tab);
        ASSERT_TRUE(Counted());
    }

    // The How Much tab as it shows now: switched to it (which counts it) from another tab.
    QStringList HowMuch()
    {
        form()->PageControl_Stat->setCurrentWidget(form()->TabSheet_Onloan);
        form()->PageControl_Stat->setCurrentWidget(form()->TabSheet_HowMuch);
        EXPECT_TRUE(Counted());
        return Rows(form()->ListView_Stat_HowMuch);
    }
};

// Runs `action` once the statistics form is shown with its counts, looking
// again every few milliseconds until then (from inside its modal loop).
void WhenCounted(const std::function<void()>& action)
{
    if (!Form_Stat->isVisible() || Form_Stat->isCounting()) {
        QTimer::singleShot(10, [action] { WhenCounted(action); });
        return;
    }
    action();
}

QStringList HowMuchRows(const char* books, const char* price, const char* averagePrice, const char* buyPrice,
                        const char* averageBuyPrice)
{
    return {QStringLiteral("Book Count|") + QLatin1String(books),
            QStringLiteral("|"),
            QStringLiteral("Cost    (Price)|") + QLatin1String(price),
            QStringLiteral("Average (Price)|") + QLatin1String(averagePrice),
            QStringLiteral("|"),
            QStringLiteral("Cost    (Buy Price)|") + QLatin1String(buyPrice),
            QStringLiteral("Average (Buy Price)|") + QLatin1String(averageBuyPrice)};
}

TEST_F(StatTest, TextsOfTheFormWordForWord)
{
    createForms();
    TForm_Stat* f = form();
    EXPECT_TRUE(f->ProgressBar_Stat->isVisibleTo(f)); // until the first count
    EXPECT_EQ(f->ProgressBar_Stat->maximum(), 100);
    Open(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Tomekeep"));
    EXPECT_EQ(f->LMDFill1->caption(), QStringLiteral("Stat :"));
    EXPECT_EQ(f->Button_Close->text(), QStringLiteral("Close"));
    EXPECT_FALSE(f->Button_Close->icon().isNull());
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    QTabWidget* tabs = f->PageControl_Stat;
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("How Many"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("How Much"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Onloan"));
    EXPECT_EQ(Header(f->ListView_Stat_HowMany),
              (QStringList{QStringLiteral("Category"), QStringLiteral("How Number")}));
    EXPECT_EQ(Header(f->ListView_Stat_HowMuch), (QStringList{QStringLiteral("Items"), QStringLiteral("How Much")}));
    EXPECT_EQ(Header(f->ListView_Stat_Onloan), (QStringList{QStringLiteral("Items"), QStringLiteral("Count")}));
    f->Button_Close->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StatTest, AnEmptyCatalogue)
{
    createForms();
    OpenCounted();
    EXPECT_EQ(form()->PageControl_Stat->currentWidget(), form()->TabSheet_HowMany);
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMany), (QStringList{"All Category|0", "Total Number|0"}));
    EXPECT_FALSE(form()->ProgressBar_Stat->isVisible());
    EXPECT_EQ(HowMuch(), HowMuchRows("0", "0.00", "NAN", "0.00", "NAN"));
    ShowTab(form()->TabSheet_Onloan);
    EXPECT_EQ(Rows(form()->ListView_Stat_Onloan),
              (QStringList{"No Onloan|0", "Loan In|0", "Loan Out|0", "Total Number|0"}));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StatTest, EachCategoryCountsOnlyTheBooksFiledInIt)
{
    const qint64 fiction = AddCategory(QStringLiteral("Fiction"), 1);
    const qint64 crime = AddCategory(QStringLiteral("Crime"), fiction);
    AddCategory(QStringLiteral("Poetry"), 1);
    AddBookIn(QStringLiteral("A"), fiction, QStringLiteral("Fiction"));
    for (const char* title : {"B", "C", "D"})
        AddBookIn(QLatin1String(title), crime, QStringLiteral("Crime"));
    AddBookIn(QStringLiteral("Lost"), 99, QStringLiteral("Gone")); // a category that is no more
    createForms();
    OpenCounted();
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMany),
              (QStringList{"All Category|0", "Fiction|1", "Crime|3", "Poetry|0", "Total Number|5"}));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StatTest, MoneyIsSummedToTheCent)
{
    createForms();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> prices; // price, buy price
        QStringList rows;
        const char* sql = nullptr; // or books written by a statement
    } cases[] = {
        // an empty price adds nothing but its book counts in the averages
        {"ten and empty", {{"10", ""}, {"", ""}}, HowMuchRows("2", "10.00", "5.00", "0.00", "0.00")},
        // single precision would show 100000.00 and 16777216.00
        {"large totals keep their cents",
         {{"99999.99", "16777215.99"}, {"0.01", "0.01"}, {"0.01", "0.01"}},
         HowMuchRows("3", "100000.01", "33333.34", "16777216.01", "5592405.34")},
        // many books of 123.45 each: single precision drifts from about 100,000 on
        {"many books",
         {},
         HowMuchRows("2000", "246900.00", "123.45", "200.00", "0.10"),
         "INSERT INTO Book (Book_Title, Book_Category_ID, Book_Price, Book_BuyPrice, Book_Onloan)"
         " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
         " SELECT 'Priced', '1', '123.45', '0.10', 'No Onloan' FROM n;"},
        // an average is rounded half away from zero, from the exact sum
        {"half a cent", {{"2.01", "-2.01"}, {"0", "0"}}, HowMuchRows("2", "2.01", "1.01", "-2.01", "-1.01")},
        // more than two decimals: the sum goes on as a double
        {"thirds",
         {{"0.333", "1"}, {"0.333", "2.125"}, {"0.334", "0.875"}},
         HowMuchRows("3", "1.00", "0.33", "4.00", "1.33")},
    };
    OpenCounted();
    // The same sums whether the charts, which read the buy prices their own
    // way, are shown or not.
    for (const bool charts : {true, false}) {
        form()->CheckBox_StatCharts->setChecked(charts);
        ASSERT_TRUE(Counted());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (charts ? " with the charts" : ""));
            Exec("DELETE FROM Book;");
            for (const auto& [price, buyPrice] : c.prices)
                Book(QLatin1String(price), QLatin1String(buyPrice));
            if (c.sql)
                Exec(c.sql);
            EXPECT_EQ(HowMuch(), c.rows);
            EXPECT_FALSE(form()->ProgressBar_Stat->isVisible());
        }
    }
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StatTest, PricesWithEitherMarkCountAndABadOneEndsTheCount)
{
    // Written under a point locale and under a comma one: the same amounts,
    // shown in the user's language.
    LocaleScope german("de_DE");
    Book(QStringLiteral("12,50"), QStringLiteral("3"));
    Book(QStringLiteral("18.50"), QStringLiteral("1"));
    createForms();
    OpenCounted();
    EXPECT_EQ(HowMuch(), HowMuchRows("2", "31,00", "15,50", "4,00", "2,00"));

    // A price that is no number is refused with the conversion's own words;
    // the rows counted until then stay and the form stays open.
    Book(QStringLiteral("1.234,50"), QStringLiteral("1"));
    EXPECT_EQ(HowMuch(), (QStringList{"Book Count|3", "|"}));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("'1.234,50' is not a valid floating point value.")});
    EXPECT_EQ(prompt.shown().front().caption, QStringLiteral("Tomekeep"));
    EXPECT_TRUE(form()->isVisible());
    EXPECT_FALSE(form()->isCounting());
    EXPECT_FALSE(form()->ProgressBar_Stat->isVisible());
    form()->Button_Close->click();

    // Shown again from the menu on the same tab: the form appears, and the
    // error comes with the count.
    prompt.errorReportRunsEventLoop = true;
    bool closedShown = false;
    WhenCounted([&closedShown] {
        closedShown = Rows(Form_Stat->ListView_Stat_HowMuch) == QStringList{"Book Count|3", "|"};
        Form_Stat->Button_Close->click();
    });
    action("Stat1")->trigger();
    EXPECT_TRUE(closedShown);
    EXPECT_EQ(prompt.texts(QStringLiteral("error")),
              QStringList(2, QStringLiteral("'1.234,50' is not a valid floating point value.")));
}

TEST_F(StatTest, LoanStatesCountOnlyWhenWrittenExactly)
{
    for (const char* loan : {"No Onloan", "No Onloan", "Loan In", "Loan Out", "loan out", "LOAN IN", "Loan In ", ""})
        Book(QString(), QString(), QLatin1String(loan));
    createForms();
    OpenCounted();
    form()->ProgressBar_Stat->setVisible(true); // the count of this tab leaves the bar alone
    ShowTab(form()->TabSheet_Onloan);
    EXPECT_EQ(Rows(form()->ListView_Stat_Onloan),
              (QStringList{"No Onloan|2", "Loan In|1", "Loan Out|1", "Total Number|8"}));
    EXPECT_TRUE(form()->ProgressBar_Stat->isVisible());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StatTest, EveryTabIsCountedAfreshWhenItComesIntoViewAndTheFormKeepsItsTab)
{
    Book(QStringLiteral("1"), QStringLiteral("1"));
    createForms();
    // Opened by the menu item: the first showing is on "How Many".
    QStringList first;
    WhenCounted([&first] {
        first = Rows(Form_Stat->ListView_Stat_HowMany);
        Form_Stat->PageControl_Stat->setCurrentWidget(Form_Stat->TabSheet_HowMuch);
        WhenCounted([] { Form_Stat->Button_Close->click(); });
    });
    action("Stat1")->trigger();
    EXPECT_EQ(first, (QStringList{"All Category|1", "Total Number|1"}));
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMuch), HowMuchRows("1", "1.00", "1.00", "1.00", "1.00"));

    // Shown again: on "How Much", counted again.
    Book(QStringLiteral("2"), QStringLiteral("2"));
    QStringList second;
    WhenCounted([&second] {
        second = Rows(Form_Stat->ListView_Stat_HowMuch);
        Form_Stat->Button_Close->click();
    });
    action("Stat1")->trigger();
    EXPECT_EQ(form()->PageControl_Stat->currentWidget(), form()->TabSheet_HowMuch);
    EXPECT_EQ(second, HowMuchRows("2", "3.00", "1.50", "3.00", "1.50"));

    // Away and back while shown: counted again each time.
    OpenCounted();
    Book(QStringLiteral("3"), QStringLiteral("3"));
    ShowTab(form()->TabSheet_Onloan);
    EXPECT_EQ(Rows(form()->ListView_Stat_Onloan).back(), QStringLiteral("Total Number|3"));
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMuch).front(), QStringLiteral("Book Count|2")); // not yet
    ShowTab(form()->TabSheet_HowMuch);
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMuch), HowMuchRows("3", "6.00", "2.00", "6.00", "2.00"));
    ShowTab(form()->TabSheet_HowMany);
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMany).back(), QStringLiteral("Total Number|3"));
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StatTest, TheFormAppearsBeforeItsCountsAndATabChosenMeanwhileIsCountedInstead)
{
    Book(QStringLiteral("1"), QStringLiteral("1"));
    Book(QStringLiteral("2"), QStringLiteral("2"));
    createForms();
    // Another program holds the catalogue: the counts wait for it.
    auto holder =
        std::make_unique<Connection>(folder.path(QStringLiteral("vellix.mdb")), QLatin1String(kDatabasePassword));
    holder->exec("BEGIN EXCLUSIVE");
    Open(form());
    EXPECT_TRUE(form()->isCounting());
    EXPECT_EQ(form()->ListView_Stat_HowMany->topLevelItemCount(), 0);
    EXPECT_EQ(form()->ListView_Stat_HowMany->cursor().shape(), Qt::BusyCursor);
    EXPECT_TRUE(form()->ProgressBar_Stat->isVisible());
    // Another tab chosen meanwhile: counted in place of the first.
    form()->PageControl_Stat->setCurrentWidget(form()->TabSheet_HowMuch);
    EXPECT_TRUE(form()->isCounting());
    holder->exec("ROLLBACK");
    ASSERT_TRUE(Counted());
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMuch), HowMuchRows("2", "3.00", "1.50", "3.00", "1.50"));
    EXPECT_EQ(form()->ListView_Stat_HowMany->topLevelItemCount(), 0);
    EXPECT_NE(form()->ListView_Stat_HowMany->cursor().shape(), Qt::BusyCursor);
    EXPECT_NE(form()->ListView_Stat_HowMuch->cursor().shape(), Qt::BusyCursor);
    EXPECT_FALSE(form()->ProgressBar_Stat->isVisible());

    // Closed while a count waits: nothing is shown or reported, and the
    // next showing counts afresh.
    holder->exec("BEGIN EXCLUSIVE");
    form()->PageControl_Stat->setCurrentWidget(form()->TabSheet_Onloan);
    form()->Button_Close->click();
    EXPECT_FALSE(form()->isVisible());
    holder->exec("ROLLBACK");
    ASSERT_TRUE(Counted());
    EXPECT_EQ(form()->ListView_Stat_Onloan->topLevelItemCount(), 0);
    OpenCounted();
    EXPECT_EQ(Rows(form()->ListView_Stat_Onloan),
              (QStringList{"No Onloan|2", "Loan In|0", "Loan Out|0", "Total Number|2"}));
    EXPECT_TRUE(prompt.shown().empty());
}

// ---------------------------------------------------------------- charts

// A chart's values as "caption|text", the rest lumped together marked "*".
QStringList Series(const StatChart* chart)
{
    QStringList values;
    for (const ChartValue& value : chart->values())
        values << (value.rest ? QStringLiteral("*") : QString()) + value.caption + QLatin1Char('|') + value.text;
    return values;
}

// Every column of a table's rows, joined by "|".
QStringList Cells(const QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
            cells << list->topLevelItem(i)->text(column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

using StatChartTest = StatTest;

TEST_F(StatChartTest, TheFifteenLargestCategoriesThenTheOthersAndTheBooksWhoseCategoryIsGone)
{
    // Eighteen categories holding 3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7,
    // 9, 3, 2, 3 books; two books filed under a category that is no more.
    const int books[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3};
    for (int i = 0; i < 18; ++i) {
        const QString name =
            i == 5 ? QStringLiteral("Поэзия и проза серебряного века") : QStringLiteral("C%1").arg(i + 1);
        const qint64 key = AddCategory(name, 1);
        for (int b = 0; b < books[i]; ++b)
            AddBookIn(QStringLiteral("Book"), key, name);
    }
    AddCategory(QStringLiteral("Empty"), 1);
    AddBookIn(QStringLiteral("Lost"), 999, QStringLiteral("Gone"));
    AddBookIn(QStringLiteral("Lost too"), 999, QStringLiteral("Gone"));
    createForms();
    OpenCounted();
    ASSERT_TRUE(form()->CheckBox_StatCharts->isChecked()); // shown unless turned off
    EXPECT_TRUE(form()->Chart_Stat_HowMany->isVisible());
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMany).back(), QStringLiteral("Total Number|87"));
    // The largest first, equal ones in the table's order; the three smallest
    // (2 + 1 + 1) as "Others"; neither the empty category nor the root.
    EXPECT_EQ(
        Series(form()->Chart_Stat_HowMany),
        (QStringList{"Поэзия и проза серебряного века|9", "C13|9", "C15|9", "C12|8", "C14|7", "C8|6", "C5|5", "C9|5",
                     "C11|5", "C3|4", "C1|3", "C10|3", "C16|3", "C18|3", "C7|2", "*Others|4", "*No category|2"}));
    EXPECT_TRUE(
        form()->Chart_Stat_HowMany->accessibleDescription().endsWith(QStringLiteral("Others: 4; No category: 2")));
    // Each bar names its category and count where the pointer rests: down
    // the middle of the chart, every bar in its turn.
    StatChart* chart = form()->Chart_Stat_HowMany;
    chart->grab();
    std::vector<int> met;
    for (int y = 0; y < chart->height(); ++y)
        if (const int index = chart->valueAt(QPointF(chart->width() / 2.0, y));
            index >= 0 && (met.empty() || met.back() != index))
            met.push_back(index);
    std::vector<int> every(17);
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(met, every);
    EXPECT_EQ(chart->valueAt(QPointF(chart->width() / 2.0, 2)), -1); // the title
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StatChartTest, MoneyPerYearOfPurchaseWithTheBooksWithoutADateOrAPriceCountedApart)
{
    LocaleScope german("de_DE");
    const auto bought = [](const char* date, const char* price) {
        AddBook({{QStringLiteral("Book_Title"), QStringLiteral("Bought")},
                 {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
                 {QStringLiteral("Book_BuyDate"), QLatin1String(date)},
                 {QStringLiteral("Book_BuyPrice"), QLatin1String(price)},
                 {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}});
    };
    bought("2019-03-04 10:21:25", "10.50");
    bought("2019-12-31", "2,25");
    bought("1850-06-01 10:21:25", "100");
    bought("2023-01-01 10:21:25", "0.333"); // more than two decimals
    bought("2023-07-01 10:21:25", "0.333");
    bought("someday", "5");             // no readable date
    bought("", "7");                    // no date at all
    bought("10:21:25", "1");            // a time alone is no day of purchase
    bought("2020-05-05 10:21:25", "");  // no price
    bought("2019-02-30 10:21:25", "2"); // no such day
    bought("1899-12-30 10:21:25", "3"); // day zero: a time alone
    bought("04.03.2019", "1");          // another written form
    createForms();
    OpenCounted();
    ShowTab(form()->TabSheet_HowMuch);
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMuch), HowMuchRows("12", "0,00", "0,00", "132,42", "11,03"));
    EXPECT_EQ(Series(form()->Chart_Stat_HowMuch), (QStringList{"1850|100,00", "2019|13,75", "2023|0,67"}));
    EXPECT_DOUBLE_EQ(form()->Chart_Stat_HowMuch->values()[1].amount, 13.75);
    EXPECT_EQ(Cells(form()->ListView_Stat_SpentByYear), (QStringList{"1850|1|100,00", "2019|3|13,75", "2023|2|0,67",
                                                                     "No readable date|5|18,00", "No buy price|1|"}));
    EXPECT_EQ(form()->Label_Stat_Apart->text(),
              QStringLiteral("Not in the chart: 5 books with no readable buy date (18,00 spent); 1 book with no buy "
                             "price."));
    EXPECT_TRUE(prompt.shown().empty());

    // A buy price that is no number ends the table's count as ever; the
    // chart counts that book apart and shows every other.
    bought("2019-05-05 10:21:25", "1.234,50");
    EXPECT_EQ(HowMuch(), (QStringList{"Book Count|13", "|"}));
    EXPECT_EQ(prompt.texts(QStringLiteral("error")),
              QStringList{QStringLiteral("'1.234,50' is not a valid floating point value.")});
    EXPECT_EQ(Series(form()->Chart_Stat_HowMuch), (QStringList{"1850|100,00", "2019|13,75", "2023|0,67"}));
    EXPECT_EQ(Cells(form()->ListView_Stat_SpentByYear).back(), QStringLiteral("No buy price|2|"));
    EXPECT_FALSE(form()->isCounting());
}

TEST_F(StatChartTest, LoanAndReadingStatesWithOrWithoutTheCharts)
{
    const char* states[][2] = {
        {"No Onloan", "Readed"}, {"No Onloan", "Readed"}, {"Loan In", "Reading"}, {"Loan Out", "UnRead"},
        {"loan out", "unread"},  {"LOAN IN", ""},         {"Loan In ", "Readed"}, {"", nullptr}};
    for (const auto& [loan, reading] : states) {
        std::map<QString, QString> book{{QStringLiteral("Book_Title"), QStringLiteral("T")},
                                        {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
                                        {QStringLiteral("Book_Onloan"), QLatin1String(loan)}};
        if (reading)
            book[QStringLiteral("Book_IsReaded")] = QLatin1String(reading);
        AddBook(book);
    }
    createForms();
    const QStringList loans{"No Onloan|2", "Loan In|1", "Loan Out|1", "Total Number|8"};
    for (const bool charts : {true, false}) {
        SCOPED_TRACE(charts);
        form()->CheckBox_StatCharts->setChecked(charts);
        OpenCounted();
        ShowTab(form()->TabSheet_Onloan);
        // The table counts only the states written exactly, either way.
        EXPECT_EQ(Rows(form()->ListView_Stat_Onloan), loans);
        EXPECT_EQ(form()->Chart_Stat_Onloan->isVisible(), charts);
        EXPECT_EQ(form()->ListView_Stat_Reading->isVisible(), charts);
        EXPECT_EQ(form()->PageControl_Stat->width() > 420, charts);
        // Without the charts each table fills its tab, as it always did.
        for (QTreeWidget* table : {form()->ListView_Stat_HowMany, form()->ListView_Stat_HowMuch}) {
            ShowTab(table->parentWidget());
            EXPECT_EQ(table->width() == table->parentWidget()->width(), !charts) << table->objectName().toStdString();
        }
        ShowTab(form()->TabSheet_Onloan);
        EXPECT_EQ(form()->ListView_Stat_Onloan->width() == form()->TabSheet_Onloan->width(), !charts);
        if (charts) {
            EXPECT_EQ(Series(form()->Chart_Stat_Onloan),
                      (QStringList{"No Onloan|2", "Loan In|1", "Loan Out|1", "*Other|4"}));
            EXPECT_EQ(Series(form()->Chart_Stat_Reading),
                      (QStringList{"Readed|3", "Reading|1", "UnRead|1", "*Other|3"}));
            EXPECT_EQ(Rows(form()->ListView_Stat_Reading),
                      (QStringList{"Readed|3", "Reading|1", "UnRead|1", "Other|3", "Total Number|8"}));
        }
        form()->Button_Close->click();
    }
    // Kept for the next time the program starts.
    EXPECT_FALSE(TForm_Stat().CheckBox_StatCharts->isChecked());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(StatChartTest, TurnedOnWhileShownTheTabInViewIsCountedWithItsChart)
{
    Book(QStringLiteral("1"), QStringLiteral("1"));
    createForms();
    form()->CheckBox_StatCharts->setChecked(false);
    OpenCounted();
    EXPECT_TRUE(form()->Chart_Stat_HowMany->isBlank());
    const int narrow = form()->width();
    form()->CheckBox_StatCharts->setChecked(true);
    ASSERT_TRUE(Counted());
    EXPECT_GT(form()->width(), narrow);
    EXPECT_EQ(Series(form()->Chart_Stat_HowMany), QStringList{"All Category|1"});
    EXPECT_EQ(Rows(form()->ListView_Stat_HowMany), (QStringList{"All Category|1", "Total Number|1"}));
}

TEST(StatChartColours, EverySeriesReadsAgainstTheChartInALightAndADarkTheme)
{
    // The contrast of two colours as the accessibility guidelines measure it.
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double x = luminance(a), y = luminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xc8));
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    QPalette yellow = light; // a highlight of a hue that is light in itself
    yellow.setColor(QPalette::Highlight, QColor(0xff, 0xe0, 0x00));
    for (const QPalette& palette : {dark, light, yellow, QApplication::palette()}) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GE(contrast(ChartColour(palette, i), palette.color(QPalette::Base)), 3.0);
            for (int j = 0; j < i; ++j) // neighbours in a pie told apart
                EXPECT_NE(ChartColour(palette, i), ChartColour(palette, j));
        }
    }
}

TEST(StatChartPainting, AnyAmountsArePaintedOrSaidTooLarge)
{
    // Sums as a catalogue may hold them: tiny, negative, huge, past what a
    // number holds. Each chart paints in bounded time and places its values,
    // or says it cannot.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> amounts;
        bool placed;
        bool piePlaced; // a pie shows only what is above zero
    } cases[] = {
        {"cents", {0.01, 0.003, 0.02}, true, true},   {"refunds only", {-12.5, -3}, true, false},
        {"both signs", {-1e6, 250, 3e6}, true, true}, {"huge", {1e300, 2e300}, true, true},
        {"one zero among none", {0}, false, false},   {"past a number", {1e308, inf}, false, false},
    };
    for (const auto kind : {StatChart::Kind::Bars, StatChart::Kind::Columns, StatChart::Kind::Pie}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            StatChart chart(kind, QStringLiteral("Spent"));
            std::vector<ChartValue> values;
            for (const double amount : c.amounts)
                values.push_back({QStringLiteral("2024"), amount, QString::number(amount)});
            chart.setValues(values);
            chart.resize(320, 220);
            EXPECT_FALSE(chart.grab().isNull());
            bool anyPlaced = false;
            for (int y = 0; y < chart.height(); y += 2)
                for (int x = 0; x < chart.width(); x += 2)
                    anyPlaced = anyPlaced || chart.valueAt(QPointF(x, y)) >= 0;
            EXPECT_EQ(anyPlaced, kind == StatChart::Kind::Pie ? c.piePlaced : c.placed);
        }
    }
}

TEST(StatChartPainting, NewValuesAreNotToldByWhereTheOldOnesStood)
{
    // The pointer may rest on the chart between new values and their
    // painting: nothing is named until they are painted.
    StatChart chart(StatChart::Kind::Bars, QStringLiteral("Books"));
    chart.resize(320, 220);
    chart.setValues({{QStringLiteral("A"), 3, QStringLiteral("3")},
                     {QStringLiteral("B"), 2, QStringLiteral("2")},
                     {QStringLiteral("C"), 1, QStringLiteral("1")}});
    chart.grab();
    int last = -1;
    QPointF lastBar;
    for (int y = 0; y < chart.height(); ++y)
        if (chart.valueAt(QPointF(160, y)) == 2)
            lastBar = QPointF(160, y), last = 2;
    ASSERT_EQ(last, 2);
    chart.setValues({{QStringLiteral("A"), 3, QStringLiteral("3")}});
    EXPECT_EQ(chart.valueAt(lastBar), -1);
    QHelpEvent tip(QEvent::ToolTip, lastBar.toPoint(), chart.mapToGlobal(lastBar.toPoint()));
    QApplication::sendEvent(&chart, &tip); // names nothing, reads nothing past the values
    chart.grab();
    EXPECT_EQ(chart.valueAt(lastBar), -1); // one bar now, at the top
}

// ---------------------------------------------------------------- about box

class AboutTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        makeCatalogue();
        createForms();
    }
};

TEST_F(AboutTest, ShowsTheSameEveryTimeAndItsLinkLinesDoNothing)
{
    TForm_About* f = Form_About;
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        bool shown = false;
        QPoint offCentre;
        QTimer::singleShot(0, [f, &shown, &offCentre] {
            shown = f->isVisible();
            offCentre = f->geometry().center() - Form_Main->geometry().center();
            // Clicks on the two link lines open nothing and keep the box open.
            QTest::mouseClick(f->Label3, Qt::LeftButton);
            QTest::mouseClick(f->Label4, Qt::LeftButton);
            shown = shown && f->isVisible();
            f->Button_Close->click();
        });
        action("About1")->trigger();
        EXPECT_TRUE(shown);
        EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();
        EXPECT_FALSE(f->isVisible());

        EXPECT_EQ(f->windowTitle(), QStringLiteral("About Tomekeep"));
        EXPECT_TRUE(f->windowFlags().testFlag(Qt::Tool));
        EXPECT_EQ(f->minimumSize(), f->maximumSize());
        EXPECT_EQ(f->Label1->text(), QStringLiteral("Version : 2.0 (Build 050314)"));
        EXPECT_EQ(f->Label3->text(), TForm_Main::HomePageAddress());
        EXPECT_EQ(f->Label4->text(), TForm_About::SupportAddress());
        for (QLabel* link : {f->Label3, f->Label4}) {
            EXPECT_TRUE(link->font().underline());
            // The palette's link colour, readable on the box.
            EXPECT_GE(ContrastRatio(link->palette().color(QPalette::WindowText),
                                    link->palette().color(QPalette::Window)),
                      kTextContrast);
            EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
            EXPECT_EQ(link->textInteractionFlags(), Qt::NoTextInteraction);
        }
        EXPECT_EQ(f->Button_Close->text(), QStringLiteral("Close"));
        // The banner spans the whole width of the box.
        const QPixmap banner = f->Image1->pixmap();
        ASSERT_FALSE(banner.isNull());
        EXPECT_EQ(f->Image1->geometry().left(), 0);
        EXPECT_EQ(f->Image1->width(), f->width());
        EXPECT_EQ(banner.width(), f->width());
        EXPECT_EQ(f->Image1->geometry().top(), 0);
    }
    EXPECT_TRUE(prompt.shown().empty());
}

} // namespace
