// The covers of the book list's "Big Icon" view: what the view paints, the
// loan badge, the edit form's change, pictures that do not decode, and the
// shelf's cache and queue.

#include "book_editor/category_chooser.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "database/vocabularies.h"
#include "main_window/cover_shelf.h"
#include "main_window_fixture.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr QSize kIconBox(32, 32);

bool Near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// The smallest rectangle holding every pixel of about this colour.
QRect AreaOf(const QImage& image, QColor colour)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Near(image.pixelColor(x, y), colour))
                area |= QRect(x, y, 1, 1);
    return area;
}

int CountIn(const QImage& image, const QRect& within, QColor colour, int tolerance = 40)
{
    int count = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (Near(image.pixelColor(x, y), colour, tolerance))
                ++count;
    return count;
}

// Whether `patch` stands somewhere in `image`, pixel for pixel.
bool Contains(const QImage& image, const QImage& patch)
{
    const QImage whole = image.convertToFormat(QImage::Format_RGB32);
    const QImage piece = patch.convertToFormat(QImage::Format_RGB32);
    for (int top = 0; top + piece.height() <= whole.height(); ++top)
        for (int left = 0; left + piece.width() <= whole.width(); ++left) {
            bool same = true;
            for (int y = 0; y < piece.height() && same; ++y)
                for (int x = 0; x < piece.width() && same; ++x)
                    same = whole.pixel(left + x, top + y) == piece.pixel(x, y);
            if (same)
                return true;
        }
    return false;
}

QByteArray SolidCover(QColor colour)
{
    QImage picture(kCoverWidth, kCoverHeight, QImage::Format_RGB32);
    picture.fill(colour);
    return EncodeCover(picture);
}

void SetPicture(qint64 book, const QByteArray& bytes)
{
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
    rows.setParameter(1, QString::number(book));
    rows.open();
    ASSERT_EQ(rows.recordCount(), 1);
    rows.edit();
    rows.fieldByName(QStringLiteral("Book_Image")).setAsBytes(bytes);
    rows.post();
}

qint64 AddBookWithPicture(const QString& title, const QByteArray& picture, const char* loan = kLoanNone)
{
    const qint64 book = AddBook({{QStringLiteral("Book_Title"), title},
                                 {QStringLiteral("Book_Category_ID"), QStringLiteral("1")},
                                 {QStringLiteral("Book_Category_Name"), QStringLiteral("All Category")},
                                 {QStringLiteral("Book_Onloan"), QLatin1String(loan)}});
    if (!picture.isEmpty())
        SetPicture(book, picture);
    return book;
}

// A held cover, as an image; a null image when none (or none yet) is held.
QImage HeldCover(const CoverShelf& shelf, qint64 book)
{
    const std::optional<QPixmap> held = shelf.held(book);
    return held ? held->toImage() : QImage();
}

QColor CentreOf(const QImage& picture)
{
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

// The middle of the icon's place in a "Big Icon" cell: across the cell's
// middle, two pixels below its top.
QColor IconCentreOf(const QImage& cell)
{
    return cell.pixelColor(cell.width() / 2, 2 + kIconBox.height() / 2);
}

class CoverShelfTest : public MainWindowFixture {
protected:
    void SetUp() override { makeCatalogue(); }

    CoverShelf* shelf() const { return Form_Main->Panel_Book->Covers(); }

    int rowOf(qint64 book) const
    {
        for (int row = 0; row < list()->rowCount(); ++row)
            if (list()->text(row, ColId) == QString::number(book))
                return row;
        return -1;
    }

    // A row's cell as the icon view paints it now.
    QImage cell(qint64 book) const
    {
        const int row = rowOf(book);
        EXPECT_GE(row, 0) << book;
        QListView* view = list()->iconView();
        const QModelIndex index = list()->model()->index(row, 0);
        view->scrollTo(index);
        return view->viewport()->grab(view->visualRect(index)).toImage();
    }
    // The same cell painted with no covers at all: the book picture.
    QImage cellWithoutCovers(qint64 book) const
    {
        CoverShelf* covers = list()->coverShelf();
        list()->setCoverShelf(nullptr);
        const QImage painted = cell(book);
        list()->setCoverShelf(covers);
        return painted;
    }
    // Waits until the shelf knows the book, as having a cover or not.
    bool waitKnown(qint64 book) const
    {
        return QTest::qWaitFor([&] {
            cell(book); // painting asks for it
            return shelf()->held(book).has_value();
        });
    }
    // The loan icon a row shows, on the view's base colour, at 16 pixels;
    // without its outermost two pixels, where a badge's rounded ring may reach.
    QImage loanIconOnBase(qint64 book) const
    {
        const QIcon icon = qvariant_cast<QIcon>(list()->model()->index(rowOf(book), 0).data(Qt::DecorationRole));
        QImage patch(16, 16, QImage::Format_RGB32);
        patch.fill(list()->iconView()->palette().color(QPalette::Base));
        QPainter painter(&patch);
        painter.drawPixmap(0, 0, icon.pixmap(QSize(16, 16)));
        return patch.copy(2, 2, 12, 12);
    }
};

} // namespace

TEST_F(CoverShelfTest, BigIconShowsCoversFittedAndTheBookPictureWhereThereIsNone)
{
    const qint64 red = AddBookWithPicture(QStringLiteral("Red"), SolidCover(Qt::red));
    const qint64 plain = AddBookWithPicture(QStringLiteral("Plain"), {});
    createForms();
    ASSERT_EQ(list()->viewStyle(), BookListView::ViewStyle::LargeIcon);
    ASSERT_EQ(list()->iconView()->iconSize(), kIconBox);

    ASSERT_TRUE(waitKnown(red));
    ASSERT_TRUE(waitKnown(plain));
    // The cover, scaled into the icon's place keeping its proportions,
    // centred across the cell; the title under it as before.
    const QImage shown = cell(red);
    const QRect cover = AreaOf(shown, Qt::red);
    EXPECT_EQ(cover.size(), QSize(kCoverWidth, kCoverHeight).scaled(kIconBox, Qt::KeepAspectRatio));
    EXPECT_LE(std::abs(cover.center().x() - shown.rect().center().x()), 1);
    EXPECT_EQ(CountIn(shown, cover, Qt::red), cover.width() * cover.height()); // no badge at home
    EXPECT_EQ(CountIn(shown, QRect(0, cover.bottom() + 1, shown.width(), shown.height() - cover.bottom() - 1), Qt::red),
              0);
    // No cover: exactly the book picture.
    EXPECT_TRUE(shelf()->held(plain)->isNull());
    EXPECT_EQ(cell(plain), cellWithoutCovers(plain));

    // The small views keep their book pictures, cover or not.
    for (const char* view : {"ToolButton_Smallicon", "ToolButton_List"}) {
        SCOPED_TRACE(view);
        action(view)->trigger();
        for (const qint64 book : {red, plain})
            EXPECT_EQ(cell(book), cellWithoutCovers(book));
    }
}

TEST_F(CoverShelfTest, ALentBookShowsItsLoanIconOnItsCoverInLightAndDarkPalettes)
{
    const qint64 atHome = AddBookWithPicture(QStringLiteral("At home"), SolidCover(Qt::red), kLoanNone);
    const qint64 lentIn = AddBookWithPicture(QStringLiteral("Lent in"), SolidCover(Qt::red), kLoanIn);
    const qint64 lentOut = AddBookWithPicture(QStringLiteral("Lent out"), SolidCover(Qt::red), kLoanOut);
    createForms();
    for (const qint64 book : {atHome, lentIn, lentOut})
        ASSERT_TRUE(waitKnown(book));

    QPalette dark = list()->iconView()->palette();
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x24));
    dark.setColor(QPalette::Text, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Mid, QColor(0x50, 0x50, 0x58));
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", list()->iconView()->palette()}, {"dark", dark}};
    for (const auto& scheme : palettes) {
        SCOPED_TRACE(scheme.name);
        list()->iconView()->setPalette(scheme.palette);
        const QColor base = scheme.palette.color(QPalette::Base);
        const QSize coverSize = QSize(kCoverWidth, kCoverHeight).scaled(kIconBox, Qt::KeepAspectRatio);

        const QImage home = cell(atHome);
        const QRect homeCover = AreaOf(home, Qt::red);
        EXPECT_EQ(homeCover.size(), coverSize);
        EXPECT_EQ(CountIn(home, homeCover, Qt::red), coverSize.width() * coverSize.height());
        EXPECT_FALSE(Contains(home, loanIconOnBase(atHome)));

        for (const qint64 lent : {lentIn, lentOut}) {
            const QImage shown = cell(lent);
            // The cover is still there, its lower right corner under a plate
            // of the palette's base colour that holds the loan icon.
            const QRect cover = AreaOf(shown, Qt::red);
            EXPECT_EQ(cover.topLeft(), homeCover.topLeft());
            EXPECT_GT(CountIn(shown, cover, Qt::red), coverSize.width() * coverSize.height() / 2);
            const QRect corner(cover.right() - 9, cover.bottom() - 9, 10, 10);
            EXPECT_GT(CountIn(shown, corner, base, 0), 0);
            EXPECT_TRUE(Contains(shown, loanIconOnBase(lent)));
        }
        EXPECT_NE(cell(lentIn), cell(lentOut));
    }
}

TEST_F(CoverShelfTest, ACoverChangedInTheEditFormShowsAtOnce)
{
    const qint64 fiction = AddCategory(QStringLiteral("Fiction"), 1);
    const qint64 science = AddCategory(QStringLiteral("Science"), 1);
    auto addIn = [fiction](const char* title) {
        const qint64 book = AddBookIn(QLatin1String(title), fiction, QStringLiteral("Fiction"));
        SetPicture(book, SolidCover(Qt::red));
        return book;
    };
    const struct {
        const char* name;
        qint64 book;
        QColor colour;
        qint64 movedTo; // 0: stays where the list shows it
    } edits[] = {
        {"stays in the list", addIn("Stays"), Qt::blue, 0},
        {"moves to a category the list does not show", addIn("Moves"), Qt::green, science},
    };
    createForms();
    clickCategory(fiction);
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        ASSERT_TRUE(waitKnown(edit.book));
        ASSERT_TRUE(Near(IconCentreOf(cell(edit.book)), Qt::red));

        QImage picture(400, 500, QImage::Format_RGB32);
        picture.fill(edit.colour);
        const QString file = folder.path(QStringLiteral("%1.jpg").arg(edit.book));
        EncodeJpegFile(picture, file, 90);
        prompt.fileAnswers.push_back(file);
        clickRow(rowOf(edit.book));
        ASSERT_EQ(list()->selectedRows().size(), 1u);
        // The edit form as the command opens it: modal, driven from inside.
        bool edited = false;
        QTimer::singleShot(0, [&edited, &edit] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!form || form->objectName() != QLatin1String("Form_EditBook")) {
                ADD_FAILURE() << "the edit form is not open";
                if (form)
                    form->reject();
                return;
            }
            form->findChild<QPushButton*>(QStringLiteral("Button_ChangeCoverImage"))->click();
            if (edit.movedTo != 0 &&
                !form->findChild<CategoryChooser*>(QStringLiteral("EditBook_Category"))->pick(edit.movedTo))
                ADD_FAILURE() << "no category " << edit.movedTo;
            form->findChild<QPushButton*>(QStringLiteral("Button_Edit"))->click();
            edited = true;
        });
        action("ToolButton_Editbook")->trigger();
        ASSERT_TRUE(edited);
        prompt.take(); // the picture's file dialog, and where the book went
        if (edit.movedTo != 0) {
            ASSERT_EQ(rowOf(edit.book), -1);
            clickCategory(edit.movedTo);
        }
        list()->selectionModel()->clearSelection(); // a selected cover is tinted

        ASSERT_TRUE(QTest::qWaitFor([&] { return Near(IconCentreOf(cell(edit.book)), edit.colour); }));
        EXPECT_TRUE(Near(CentreOf(HeldCover(*shelf(), edit.book)), edit.colour));
    }
}

TEST_F(CoverShelfTest, APictureThatDoesNotDecodeShowsTheBookPictureAndNoError)
{
    const QByteArray good = SolidCover(Qt::red);
    const struct {
        const char* name;
        QByteArray bytes;
    } pictures[] = {
        {"no picture at all", QByteArrayLiteral("this is a note, not a picture")},
        {"a JPEG start and then noise", QByteArrayLiteral("\xFF\xD8\xFF\xE0 noise noise noise noise")},
        {"a JPEG claiming too many pixels", JpegClaimingSize(good, 30000, 30000)},
    };
    std::vector<qint64> books;
    for (const auto& picture : pictures)
        books.push_back(AddBookWithPicture(QLatin1String(picture.name), picture.bytes, kLoanOut));
    createForms();
    for (std::size_t i = 0; i < books.size(); ++i) {
        SCOPED_TRACE(pictures[i].name);
        ASSERT_TRUE(waitKnown(books[i]));
        EXPECT_TRUE(shelf()->held(books[i])->isNull());
        EXPECT_EQ(cell(books[i]), cellWithoutCovers(books[i]));
    }
    // The strict prompt fails the test on any report it was not told of.
    EXPECT_TRUE(prompt.shown().empty());
}

// ---------------------------------------------------------------- the shelf alone

TEST_F(CoverShelfTest, TheCacheKeepsToItsBoundLettingTheLeastRecentlyUsedGo)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
    std::vector<qint64> books;
    for (const QColor& colour : colours)
        books.push_back(AddBookWithPicture(colour.name(), SolidCover(colour)));
    CoverShelf shelf(CatalogueConnectionString());
    auto fetch = [&shelf](qint64 book) {
        return QTest::qWaitFor([&] { return !shelf.cover(book, -1, kIconBox, 1.0).isNull(); });
    };

    ASSERT_TRUE(fetch(books[0]));
    const qint64 oneCover = shelf.bytesHeld();
    ASSERT_GT(oneCover, 26 * 32 * 3);
    shelf.setByteLimit(3 * oneCover);
    ASSERT_TRUE(fetch(books[1]));
    ASSERT_TRUE(fetch(books[2]));
    EXPECT_EQ(shelf.booksHeld(), 3u);
    ASSERT_TRUE(fetch(books[0])); // used again: now the newest
    ASSERT_TRUE(fetch(books[3]));
    ASSERT_TRUE(fetch(books[4]));

    EXPECT_EQ(shelf.booksHeld(), 3u);
    EXPECT_LE(shelf.bytesHeld(), shelf.byteLimit());
    EXPECT_FALSE(shelf.held(books[1]));
    EXPECT_FALSE(shelf.held(books[2]));
    for (const std::size_t kept : {0u, 3u, 4u})
        EXPECT_TRUE(Near(CentreOf(HeldCover(shelf, books[kept])), colours[kept])) << kept;

    // A smaller bound takes effect at once; the newest cover always stays.
    shelf.setByteLimit(1);
    EXPECT_EQ(shelf.booksHeld(), 1u);
    EXPECT_TRUE(shelf.held(books[4]));
}

TEST_F(CoverShelfTest, TheNewestRequestsAreReadFirstAndTheQueueIsBounded)
{
    constexpr int kBooks = static_cast<int>(CoverShelf::kMostQueued) + 100;
    std::vector<qint64> books;
    {
        const QByteArray cover = SolidCover(Qt::red);
        Transaction writing(CatalogueConnectionString());
        Dataset rows(CatalogueConnectionString());
        rows.setCommandText(QStringLiteral("select * from Book"));
        rows.open();
        for (int i = 0; i < kBooks; ++i) {
            rows.append();
            rows.fieldByName(QStringLiteral("Book_Title")).setAsString(QString::number(i));
            rows.fieldByName(QStringLiteral("Book_Image")).setAsBytes(cover);
            rows.post();
            books.push_back(rows.fieldByName(QStringLiteral("Book_ID")).asString().toLongLong());
        }
        writing.commit();
    }
    CoverShelf shelf(CatalogueConnectionString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shelf.cover(books[0], 0, kIconBox, 1.0).isNull(); }));
    std::vector<int> arrived; // by request number
    QObject::connect(&shelf, &CoverShelf::coverArrived, [&arrived](qint64, int row) { arrived.push_back(row); });

    {
        // The worker cannot read while the catalogue is locked: every
        // request made meanwhile waits, but the one it took first.
        const auto connection = SharedConnectionOf(CatalogueConnectionString());
        connection->exec("BEGIN EXCLUSIVE");
        const auto unlock = qScopeGuard([&connection] { connection->exec("ROLLBACK"); });
        for (int i = 1; i < kBooks; ++i) {
            EXPECT_TRUE(shelf.cover(books[static_cast<std::size_t>(i)], i, kIconBox, 1.0).isNull());
            EXPECT_LE(shelf.pendingCount(), CoverShelf::kMostQueued + 1);
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return shelf.pendingCount() == 0; }));

    // The newest requests were all served, the newest first, after the one
    // under way; the oldest were dropped.
    const int firstKept = kBooks - static_cast<int>(CoverShelf::kMostQueued);
    for (int i = firstKept; i < kBooks; ++i)
        EXPECT_TRUE(shelf.held(books[static_cast<std::size_t>(i)])) << i;
    ASSERT_GE(arrived.size(), CoverShelf::kMostQueued);
    EXPECT_LE(arrived.size(), CoverShelf::kMostQueued + 1);
    for (std::size_t i = 2; i < arrived.size(); ++i)
        EXPECT_GT(arrived[i - 1], arrived[i]) << i;
    int oldHeld = 0;
    for (int i = 1; i < firstKept; ++i)
        oldHeld += shelf.held(books[static_cast<std::size_t>(i)]).has_value();
    EXPECT_LE(oldHeld, 1);
}

TEST_F(CoverShelfTest, ACoverReadBeforeItsChangeIsNotKept)
{
    const qint64 book = AddBookWithPicture(QStringLiteral("Changing"), SolidCover(Qt::red));
    CoverShelf shelf(CatalogueConnectionString());
    // The view asks again for what arrives, as a row repainting does.
    QObject::connect(&shelf, &CoverShelf::coverArrived,
                     [&shelf](qint64 arrived, int row) { shelf.cover(arrived, row, kIconBox, 1.0); });
    EXPECT_TRUE(shelf.cover(book, 0, kIconBox, 1.0).isNull());
    // The worker reads the red cover meanwhile; this thread takes nothing in
    // before the cover changes and the shelf hears of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    SetPicture(book, SolidCover(Qt::blue));
    shelf.forget(book);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !HeldCover(shelf, book).isNull(); }));
    EXPECT_TRUE(Near(CentreOf(HeldCover(shelf, book)), Qt::blue));
}

TEST_F(CoverShelfTest, AHeldShelfReadsNothingUntilReleased)
{
    const qint64 book = AddBookWithPicture(QStringLiteral("Waiting"), SolidCover(Qt::red));
    // What a writer that crashed leaves: a reader would tidy it away (the
    // backup copy refuses to run while it lies there).
    const QString journal = folder.path(QStringLiteral("vellix.mdb-journal"));
    CoverShelf shelf(CatalogueConnectionString());
    shelf.hold();
    PutFile(journal, "journal");
    EXPECT_TRUE(shelf.cover(book, 0, kIconBox, 1.0).isNull());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shelf.held(book).has_value());
    EXPECT_EQ(shelf.pendingCount(), 1u);
    EXPECT_TRUE(QFileInfo::exists(journal));

    shelf.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !HeldCover(shelf, book).isNull(); }));
    EXPECT_TRUE(Near(CentreOf(HeldCover(shelf, book)), Qt::red));
}

TEST_F(CoverShelfTest, ASelectedTitleStandsOnTheSelectionColourInEveryIconView)
{
    const qint64 book = AddBookWithPicture(QStringLiteral("Selected Title Here"), {});
    createForms();
    list()->selectionModel()->select(list()->model()->index(rowOf(book), 0), QItemSelectionModel::ClearAndSelect);
    const QPalette palette = list()->iconView()->palette();
    for (const char* view : {"ToolButton_Bigicon", "ToolButton_Smallicon", "ToolButton_List"}) {
        SCOPED_TRACE(view);
        action(view)->trigger();
        const QImage shown = cell(book);
        // Where the title is: under the icon, or right of it.
        const bool large = list()->viewStyle() == BookListView::ViewStyle::LargeIcon;
        const QRect title = large
                                ? QRect(0, kIconBox.height() + 4, shown.width(), shown.height() - kIconBox.height() - 4)
                                : QRect(20, 0, shown.width() - 20, shown.height());
        // The selection's colour behind the whole title (not behind a
        // letter of it), the title's letters in the selected text's colour.
        QRect behind;
        int inText = 0;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QRect area = AreaOf(shown.copy(title), palette.color(group, QPalette::Highlight));
            if (area.width() <= behind.width())
                continue;
            behind = area.translated(title.topLeft());
            inText = CountIn(shown, behind, palette.color(group, QPalette::HighlightedText), 60);
        }
        EXPECT_GE(behind.width(),
                  QFontMetrics(list()->iconView()->font()).horizontalAdvance(QStringLiteral("Here")) * 2)
            << "no selection behind the title";
        EXPECT_GT(inText, 5) << "no title drawn";
    }
}
