// The filter box over the book list: what the typed words find, and how the
// list's other commands work on the rows it lets through.

#include "book_editor/category_chooser.h"
#include "book_editor/newbookform.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "main_window/book_filter.h"
#include "main_window/catalogue_window.h"
#include "main_window_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// A row from named texts; the rest empty.
ListView_BookInfo Row(std::initializer_list<std::pair<int, const char*>> texts)
{
    // Default-constructed QStrings are empty, so every column not named in `texts` stays empty;
    // each named column must be below BookRowTextCount to index the array.
    std::array<QString, BookRowTextCount> all;
    for (const auto& [column, text] : texts)
        all[static_cast<std::size_t>(column)] = QString::fromUtf8(text);
    // The row is built from all BookRowTextCount texts at once, so a case names only the columns
    // it needs.
    return ListView_BookInfo::fromTexts(all);
}

} // namespace

// Each case builds a fresh filter from its typed text and checks a single row, so no case depends
// on another; SCOPED_TRACE names the typed text when an expectation fails.
TEST(BookFilterTest, WordsAreFoundInAnyOrderWithoutRegardToCaseOrAccents)
{
    struct Case {
        const char* typed;
        ListView_BookInfo row;
        bool found;
    };
    // A typed text of spaces alone holds no words, so it finds every row, as the blank case shows.
    const Case cases[] = {
        // Words in any order, each anywhere in the texts searched.
        {"war peace", Row({{ColTitle, "Peace and War"}}), true},
        {"tolstoy peace", Row({{ColTitle, "Peace and War"}, {ColAuthor, "Leo Tolstoy"}}), true},
        {"peace dickens", Row({{ColTitle, "Peace and War"}, {ColAuthor, "Leo Tolstoy"}}), false},
        {"PEACE", Row({{ColTitle, "peace"}}), true},
        {"   ", Row({{ColTitle, "anything"}}), true},
        // Each text searched: publisher, category, friend, memo.
        {"penguin", Row({{ColPublisher, "Penguin Books"}}), true},
        {"poetry", Row({{ColCategory, "Poetry"}}), true},
        {"bob", Row({{ColFriend, "Bob"}}), true},
        {"signed", Row({{ColMemo, "First edition,\nsigned by the author"}}), true},
        // Not the language, price or review; no word runs across two texts.
        {"english", Row({{ColTitle, "Dune"}, {ColLanguage, "English"}}), false},
        {"dunefrank", Row({{ColTitle, "Dune"}, {ColAuthor, "Frank Herbert"}}), false},
        // Accents and case in several scripts.
        {"elan", Row({{ColTitle, "Élan vital"}}), true},
        {"\xC3\xA9lan", Row({{ColTitle, "Elan vital"}}), true},                               // élan
        {"\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", Row({{ColTitle, "Ёлка"}}), true},                // ёлка
        {"\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0", Row({{ColTitle, "ЁЛКА"}}), true},                // елка
        {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", Row({{ColTitle, "елка"}}), true},                // Ёлка
        {"\xD0\xBC\xD0\xBE\xD0\xB9", Row({{ColTitle, "Мои книги"}}), false},                  // мой is not мои
        {"\xD0\xBC\xD0\xBE\xD0\xB8", Row({{ColTitle, "Мой дом"}}), false},                    // nor мои мой
        {"\xD0\xB2\xD0\xBE\xD0\xB9\xD0\xBD\xD0\xB0", Row({{ColTitle, "ВОЙНА И МИР"}}), true}, // война
        {"\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1", Row({{ColTitle, "Αθήνα"}}), true},       // αθηνα
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", Row({{ColTitle, "σοφός"}}), true},       // ΣΟΦΟΣ
        {"\xE6\x9D\xB1\xE4\xBA\xAC", Row({{ColTitle, "東京物語"}}), true},                    // 東京
        {"\xE3\x81\x8B", Row({{ColTitle, "が"}}), false},                                     // か is not が
        {"\xE3\x81\x8C", Row({{ColTitle, "がっこう"}}), true},                                // が
        {"\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3", Row({{ColTitle, "abc"}}), true},             // full-width ＡＢＣ
        {"strasse", Row({{ColTitle, "Die Straße"}}), true},
        {"lodz", Row({{ColTitle, "Łódź"}}), true},
        {"ubersetzung", Row({{ColTitle, "ÜBERSETZUNG"}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The typed bytes are UTF-8, so QString::fromUtf8 turns the escaped cases into the letters
        // their trailing comments show.
        EXPECT_EQ(BookFilter(QString::fromUtf8(c.typed)).matches(c.row), c.found);
    }
}

// The stored ISBN may hold hyphens, spaces or a prefix word, and the typed one may be either the
// ten- or the thirteen-digit form of it. A different check digit is another number, and a text
// with no ISBN in it is never found by one.
TEST(BookFilterTest, AnIsbnIsFoundWithOrWithoutHyphensInEitherForm)
{
    struct Case {
        const char* stored;
        const char* typed;
        bool found;
    };
    const Case cases[] = {
        {"0-306-40615-2", "0-306-40615-2", true},     {"0-306-40615-2", "0306406152", true},
        {"0-306-40615-2", "978-0-306-40615-7", true}, {"0-306-40615-2", "9780306406157", true},
        {"0-306-40615-2", "978-0-306", true}, // on the way to typing it whole
        {"9780306406157", "0-306-40615-2", true},     {"978 0 306 40615 7", "0306406152", true},
        {"ISBN 0-8044-2957-X", "080442957x", true},   {"0-306-40615-2", "978-0-306-40615-8", false}, // another number
        {"979-10-90636-07-1", "9791090636071", true}, // no ten-digit form
        {"not an isbn", "0306406152", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
        // Each stored form sits in ColIsbn alone, so a match can only come through the ISBN text.
        EXPECT_EQ(BookFilter(QString::fromUtf8(c.typed)).matches(Row({{ColIsbn, c.stored}})), c.found);
    }
    // A hyphenated word also finds itself as written.
    EXPECT_TRUE(BookFilter(QStringLiteral("1984-2000")).matches(Row({{ColTitle, "Diaries 1984-2000"}})));
}

// `now.narrows(before)` holds only when every word of `before` lies inside some word of `now`. For
// example, "pot harry" to "harry potter" narrows, since "pot" is inside "potter" and "harry"
// inside "harry". "harry pot" to "pot" does not, since "harry" is inside no new word.
TEST(BookFilterTest, TypingOnNarrowsOnlyWhenEveryEarlierWordIsInsideANewOne)
{
    struct Case {
        const char* before;
        const char* now;
        bool narrows;
    };
    const Case cases[] = {
        {"har", "harr", true},       {"har", "harry pot", true},
        {"harry pot", "pot", false}, {"pot harry", "harry potter", true},
        {"har", "ha", false},        {"978-0", "978-03", true},
        {"9780", "978-0", false}, // "978-0" also finds rows holding "978-0" without "9780"
        {"978", "978-0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.now);
        // The newer filter is the one asked, with the earlier filter as its argument.
        EXPECT_EQ(BookFilter(QString::fromUtf8(c.now)).narrows(BookFilter(QString::fromUtf8(c.before))), c.narrows);
    }
}

namespace {

// Fiction (Crime below it) and Science, with books that tell the filter's
// cases apart.
class ListFilterTest : public MainWindowFixture {
protected:
    // The catalogue must exist before categories are added. Crime takes Fiction's id as its
    // parent, while Fiction and Science both take 1.
    void SetUp() override
    {
        makeCatalogue();
        fiction = AddCategory(QStringLiteral("Fiction"), 1);
        crime = AddCategory(QStringLiteral("Crime"), fiction);
        science = AddCategory(QStringLiteral("Science"), 1);
        auto add = [](const char* title, qint64 category, const char* categoryName,
                      std::initializer_list<std::pair<const char*, const char*>> more = {}) {
            // Every book gets a title, a category id and name, and "No Onloan". An entry in `more`
            // adds a column or, through operator[], replaces one of these.
            std::map<QString, QString> columns{{QStringLiteral("Book_Title"), QString::fromUtf8(title)},
                                               {QStringLiteral("Book_Category_ID"), QString::number(category)},
                                               {QStringLiteral("Book_Category_Name"), QString::fromUtf8(categoryName)},
                                               {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}};
            for (const auto& [column, value] : more)
                columns[QString::fromUtf8(column)] = QString::fromUtf8(value);
            AddBook(columns);
        };
        // Each book is chosen so that a filter word finds a known set of rows. "the" finds three
        // titles, "bob" finds a friend and a memo, the Crime book alone carries an ISBN, and the
        // Cyrillic and accented titles test folding through the keys.
        add("Война и мир", fiction, "Fiction", {{"Book_Author", "Лев Толстой"}});
        add("Élan vital", fiction, "Fiction", {{"Book_Author", "Henri Bergson"}});
        add("The Moonstone", crime, "Crime", {{"Book_Author", "Wilkie Collins"}, {"Book_Friend", "Bob"}});
        add("Murder on the Links", crime, "Crime",
            {{"Book_Author", "Agatha Christie"}, {"Book_ISBN", "0-306-40615-2"}});
        add("Ёлка в лесу", fiction, "Fiction", {{"Book_Memo", "signed copy"}});
        add("A Brief History of Time", science, "Science", {{"Book_Author", "Stephen Hawking"}});
        add("The Selfish Gene", science, "Science", {{"Book_Memo", "lent to Bob once"}});
    }

    // The box is looked up by object name on each call; findChild gives nullptr when the form has
    // no such child, which the first test asserts against.
    QLineEdit* box() const { return Form_Main->findChild<QLineEdit*>(QStringLiteral("Edit_Filter")); }
    // Unlike box(), this dereferences the label without a check, so it needs createForms() to have
    // run.
    QString count() const { return Form_Main->findChild<QLabel*>(QStringLiteral("StatusBar_Main_Count"))->text(); }
    // Key by key into the box, as typed (letters of any script included).
    void type(const QString& text)
    {
        box()->setFocus();
        TypeInto(box(), text);
    }
    // Sorting makes the comparison independent of the list's own order. QStringList::sort is
    // case-sensitive, so "Murder…" comes before "The…".
    QStringList sortedTitles() const
    {
        QStringList titles = column(ColTitle);
        titles.sort();
        return titles;
    }

    // These hold the category ids set in SetUp and stay 0 until it runs.
    qint64 fiction = 0, crime = 0, science = 0;
};

} // namespace

TEST_F(ListFilterTest, TheBoxFiltersTheListingAsTheUserTypesAndEscapeEmptiesIt)
{
    createForms();
    ASSERT_NE(box(), nullptr);
    // All seven books are listed before anything is typed.
    ASSERT_EQ(list()->rowCount(), 7);

    // "the" is matched without regard to case, so it finds "The Moonstone" and "The Selfish Gene"
    // as well as "Murder on the Links", but not "A Brief History of Time".
    type(QStringLiteral("the"));
    EXPECT_EQ(sortedTitles(), QStringList({"Murder on the Links", "The Moonstone", "The Selfish Gene"}));
    // Typing appends to what is already in the box, so the filter is now "the bob", and both words
    // must be found.
    type(QStringLiteral(" bob"));
    EXPECT_EQ(sortedTitles(), QStringList({"The Moonstone", "The Selfish Gene"})); // friend, memo
    EXPECT_TRUE(count().contains(QLatin1String(" 2 books"))) << count().toStdString();
    type(QStringLiteral(" gene"));
    EXPECT_EQ(column(ColTitle), QStringList{"The Selfish Gene"});
    // With one book the label is singular and followed by a comma, so " 1 book," would not match
    // "1 books".
    EXPECT_TRUE(count().contains(QLatin1String(" 1 book,"))) << count().toStdString();

    // Escape on the box empties it: every listed book again.
    QTest::keyClick(box(), Qt::Key_Escape);
    EXPECT_TRUE(box()->text().isEmpty());
    EXPECT_EQ(list()->rowCount(), 7);

    // Accents, other scripts, and an ISBN typed three ways, through the keys.
    struct Case {
        const char* typed;
        QStringList titles;
    };
    const Case cases[] = {
        {"elan", {"Élan vital"}},
        {"елка", {"Ёлка в лесу"}},
        {"толстой ВОЙНА", {"Война и мир"}},
        {"0-306-40615-2", {"Murder on the Links"}},
        {"0306406152", {"Murder on the Links"}},
        {"978-0-306-40615-7", {"Murder on the Links"}},
        {"nothing like this", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The box is cleared first so that each case's words do not join the previous case's.
        box()->clear();
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(column(ColTitle), c.titles);
    }
}

// Clicking a category keeps the box's text and filters the new category's books with it. Clearing
// the box then brings back every book of that category.
TEST_F(ListFilterTest, ACategoryClickKeepsTheFilterAndAppliesItToTheNewListing)
{
    createForms();
    type(QStringLiteral("the"));
    clickCategory(crime);
    EXPECT_EQ(box()->text(), QStringLiteral("the"));
    EXPECT_EQ(sortedTitles(), QStringList({"Murder on the Links", "The Moonstone"}));
    clickCategory(science);
    EXPECT_EQ(column(ColTitle), QStringList{"The Selfish Gene"});
    box()->clear();
    EXPECT_EQ(sortedTitles(), QStringList({"A Brief History of Time", "The Selfish Gene"}));
}

TEST_F(ListFilterTest, SortingSelectionDetailsAndLettersWorkOnTheFilteredRows)
{
    createForms();
    type(QStringLiteral("the"));
    // A click on "Title": the filtered rows in order; emptied, every row is
    // in that order.
    clickColumn(ColTitle);
    const QStringList sorted = column(ColTitle);
    QStringList expected = sorted;
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_TRUE(sorted == expected || sorted == QStringList(expected.rbegin(), expected.rend()))
        << sorted.join(QLatin1Char('|')).toStdString();

    // The selected book stays selected and shown in the details while the
    // filter narrows around it.
    clickRow(rowOfTitle(QStringLiteral("The Moonstone")));
    ASSERT_EQ(selectedTitles(), QStringList{"The Moonstone"});
    auto* author = Form_Main->findChild<QWidget*>(QStringLiteral("Edit_ViewBook_Author"));
    ASSERT_NE(author, nullptr);
    EXPECT_EQ(author->property("text").toString(), QStringLiteral("Wilkie Collins"));
    // The filter becomes "the moon", which leaves the selected row as the only one, so its
    // selection and details are expected to stay untouched.
    type(QStringLiteral(" moon"));
    EXPECT_EQ(column(ColTitle), QStringList{"The Moonstone"});
    EXPECT_EQ(selectedTitles(), QStringList{"The Moonstone"});
    EXPECT_EQ(author->property("text").toString(), QStringLiteral("Wilkie Collins"));

    // The letter bar jumps among the filtered rows only.
    box()->clear();
    type(QStringLiteral("the"));
    // The letter actions move the selection only among rows the filter lets through. When no such
    // row starts with the letter, the earlier selection stays.
    action("M1")->trigger();
    EXPECT_EQ(selectedTitles(), QStringList{"Murder on the Links"});
    action("A1")->trigger(); // "A Brief History of Time" is filtered out
    EXPECT_EQ(selectedTitles(), QStringList{"Murder on the Links"});
}

TEST_F(ListFilterTest, DeletingAFilteredRowDeletesThatBookAndNoHiddenOne)
{
    createForms();
    // "bob" leaves exactly The Moonstone (friend) and The Selfish Gene (memo).
    type(QStringLiteral("bob"));
    ASSERT_EQ(list()->rowCount(), 2);
    clickRow(rowOfTitle(QStringLiteral("The Selfish Gene")));
    // The delete asks a question, and answering yes lets it go ahead.
    prompt.questionAnswers = {true};
    action("ToolButton_Deletebook")->trigger();
    prompt.take();
    EXPECT_EQ(column(ColTitle), QStringList{"The Moonstone"});
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book where Book_Title=?1"), {"The Selfish Gene"}), 0);
    // Six of seven remain, so only the clicked book went, and none of the rows hidden by the
    // filter.
    EXPECT_EQ(CountRows(QStringLiteral("select * from Book")), 6);
    box()->clear();
    EXPECT_EQ(list()->rowCount(), 6);
    EXPECT_EQ(rowOfTitle(QStringLiteral("The Selfish Gene")), -1);
}

TEST_F(ListFilterTest, ARenameReachesTheRowsTheFilterKeepsBack)
{
    createForms();
    type(QStringLiteral("collins"));
    ASSERT_EQ(column(ColTitle), QStringList{"The Moonstone"});
    // Every book's author renamed while only one row shows.
    std::unordered_set<std::string> everyBook;
    // Every Book_ID is read straight from the database, not from the list, so the rename covers
    // the six rows the filter hides as well.
    Dataset books(CatalogueConnectionString());
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    for (; !books.eof(); books.next())
        everyBook.insert(books.fieldByName(QStringLiteral("Book_ID")).asString().toStdString());
    MainWindow().BooksRenamed(BookNameField::Author, everyBook, QStringLiteral("Anon"));
    // Only the one visible row is listed, but it already shows the new author.
    EXPECT_EQ(column(ColAuthor), QStringList{"Anon"}); // shown still, until the filter changes
    box()->clear();
    EXPECT_EQ(column(ColAuthor), QStringList(7, QStringLiteral("Anon")));
    type(QStringLiteral("anon"));
    // The hidden rows were renamed too, so "anon" finds all seven once the filter is applied
    // again.
    EXPECT_EQ(list()->rowCount(), 7);
}

TEST_F(ListFilterTest, ABookAddedThroughItsFormIsFoundByItsMemoAndIsbn)
{
    createForms();
    clickCategory(science);
    type(QStringLiteral("attic"));
    // "attic" finds nothing among the Science books before the new book exists.
    ASSERT_EQ(list()->rowCount(), 0);
    Form_NewBook->show();
    Form_NewBook->NewBook_Title->setText(QStringLiteral("Cosmos"));
    ASSERT_TRUE(Form_NewBook->NewBook_Category->pick(science));
    Form_NewBook->NewBook_Memo->setPlainText(QStringLiteral("Found in the attic"));
    Form_NewBook->NewBook_ISBN->setText(QStringLiteral("0-306-40615-2"));
    Form_NewBook->Button_Add->click();
    // The added book shows at once because its memo matches the filter already in the box.
    EXPECT_EQ(column(ColTitle), QStringList{"Cosmos"});
    box()->clear();
    // The thirteen-digit form of the stored ten-digit ISBN and a title word must both be found in
    // the one row.
    type(QStringLiteral("9780306406157 cosmos"));
    EXPECT_EQ(column(ColTitle), QStringList{"Cosmos"});
}
