#include "book_editor/category_chooser.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "main_window_fixture.h"
#include "widgets/calculator_edit.h"
#include "widgets/header_band.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QValidator>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Readable texts and points in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

namespace {

// Puts the default locale back when a test ends, passed or failed.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale saved_;
};

// ---------------------------------------------------------------- CategoryChooser

// The catalogue's root "All Category" (the first row) and, in row order:
//   All Category ─┬─ Science
//                 └─ Fiction ─┬─ Poetry
//                             └─ Novels ── Classics
//   Loose Notes (its parent is no row)
// Row order is not the names' order, so a sorted tree shows up.
class CategoryChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.makeEmptyCatalogue();
        science = AddCategory(QStringLiteral("Science"), 1);
        fiction = AddCategory(QStringLiteral("Fiction"), 1);
        poetry = AddCategory(QStringLiteral("Poetry"), fiction);
        novels = AddCategory(QStringLiteral("Novels"), fiction);
        classics = AddCategory(QStringLiteral("Classics"), novels);
        loose = AddCategory(QStringLiteral("Loose Notes"), 4242);

        categories.setConnectionString(CatalogueConnectionString());
        categories.setCommandText(QStringLiteral("select * from Category"));
        categories.open();

        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        chooser = new CategoryChooser(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(chooser);
        layout->addWidget(other);
        layout->addStretch();
        window->setGeometry(40, 40, 300, 120);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void bind()
    {
        chooser->bind(&categories, QStringLiteral("Category_ID"), QStringLiteral("Category_Name"),
                      QStringLiteral("Category_PID"));
    }

    qint64 currentId() { return categories.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong(); }

    // The pop-up's tree as text, "name(children)" in order; a parent that is
    // not expanded is marked.
    std::string shape(const QModelIndex& parent = QModelIndex()) const
    {
        const QTreeView* tree = chooser->treeView();
        const QAbstractItemModel* model = tree->model();
        std::string text;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (!text.empty())
                text += ',';
            text += index.data().toString().toStdString();
            if (model->rowCount(index) > 0)
                text += (tree->isExpanded(index) ? "(" : "[collapsed](") + shape(index) + ')';
        }
        return text;
    }

    QModelIndex indexOf(const QString& name) const
    {
        const QAbstractItemModel* model = chooser->treeView()->model();
        const QModelIndexList found =
            model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QModelIndex() : found.first();
    }

    QWidget* popup() const { return chooser->treeView()->window(); }
    bool popupOpen() const { return popup() != window.get() && popup()->isVisible(); }

    void openPopup()
    {
        chooser->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([this] { return popupOpen(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup()));
    }

    TestFolder folder;
    Dataset categories;
    std::unique_ptr<QWidget> window;
    CategoryChooser* chooser = nullptr;
    QLineEdit* other = nullptr;
    qint64 science = 0, fiction = 0, poetry = 0, novels = 0, classics = 0, loose = 0;
};

const std::string kShape = "All Category(Science,Fiction(Poetry,Novels(Classics))),Loose Notes";

TEST_F(CategoryChooserTest, BindBuildsEveryNodeExpandedInRowOrderEmptiesTheTextAndGoesToTheFirstRow)
{
    chooser->setText(QStringLiteral("Left over"));
    ASSERT_TRUE(categories.locateKey(novels));
    bind();

    EXPECT_EQ(chooser->text(), QString());
    EXPECT_EQ(categories.recNo(), 0);
    EXPECT_EQ(chooser->currentKeyText(), QStringLiteral("1"));
    EXPECT_EQ(shape(), kShape);
    EXPECT_EQ(chooser->treeView()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(indexOf(QStringLiteral("Novels")).flags().testFlag(Qt::ItemIsEditable));

    // Bound again (the list was reopened), the same nodes, not two copies.
    ASSERT_TRUE(categories.locateKey(classics));
    chooser->setText(QStringLiteral("Classics"));
    bind();
    EXPECT_EQ(shape(), kShape);
    EXPECT_EQ(chooser->text(), QString());
    EXPECT_EQ(currentId(), 1);

    // Opened, every node is on show and none can be collapsed by the user.
    openPopup();
    QTreeView* tree = chooser->treeView();
    EXPECT_FALSE(tree->itemsExpandable());
    for (const char* name : {"All Category", "Science", "Fiction", "Poetry", "Novels", "Classics", "Loose Notes"}) {
        const QRect rect = tree->visualRect(indexOf(QString::fromUtf8(name)));
        EXPECT_TRUE(rect.isValid() && tree->viewport()->rect().contains(rect.center())) << name;
    }
}

TEST_F(CategoryChooserTest, PopupIs230PixelsWideAnd20RowsTallBelowTheBox)
{
    bind();
    openPopup();
    QTreeView* tree = chooser->treeView();
    EXPECT_EQ(popup()->width(), 230);
    const int rowHeight = tree->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    // Twenty rows, though there are only seven nodes.
    EXPECT_EQ(tree->viewport()->height(), 20 * rowHeight);
    EXPECT_EQ(popup()->geometry().topLeft(), chooser->mapToGlobal(QPoint(0, chooser->height())));
}

TEST_F(CategoryChooserTest, MouseOnAParentNodeInThePopupPicksIt)
{
    bind();
    QSignalSpy picks(chooser, &CategoryChooser::picked);
    openPopup();

    QTreeView* tree = chooser->treeView();
    const QModelIndex target = indexOf(QStringLiteral("Fiction"));
    ASSERT_TRUE(target.isValid());
    ASSERT_GT(tree->model()->rowCount(target), 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(target).center());

    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Fiction"));
    EXPECT_EQ(currentId(), fiction);
    EXPECT_EQ(chooser->currentKeyText(), QString::number(fiction));
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).toLongLong(), fiction);

    // A deeper node the same way; the text is the node's own name, not a path.
    openPopup();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(indexOf(QStringLiteral("Classics"))).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Classics"));
    EXPECT_EQ(currentId(), classics);
    EXPECT_EQ(picks.count(), 2);
}

TEST_F(CategoryChooserTest, PickByKeySetsTextAndRowAndAnUnknownKeyChangesNothing)
{
    bind();
    QSignalSpy picks(chooser, &CategoryChooser::picked);

    EXPECT_TRUE(chooser->pick(loose));
    EXPECT_EQ(chooser->text(), QStringLiteral("Loose Notes"));
    EXPECT_EQ(currentId(), loose);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.at(0).at(0).toLongLong(), loose);

    for (qint64 unknown : {qint64(0), qint64(4242), qint64(-1)}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(chooser->pick(unknown));
        EXPECT_EQ(chooser->text(), QStringLiteral("Loose Notes"));
        EXPECT_EQ(currentId(), loose);
    }
    EXPECT_EQ(picks.count(), 1);
}

TEST_F(CategoryChooserTest, SetTextAndSetCurrentKeyChangeOnlyTheirOwnPart)
{
    bind();
    QSignalSpy picks(chooser, &CategoryChooser::picked);
    ASSERT_TRUE(chooser->pick(poetry));

    chooser->setText(QStringLiteral("Typed by the form"));
    EXPECT_EQ(chooser->text(), QStringLiteral("Typed by the form"));
    EXPECT_EQ(chooser->currentKeyText(), QString::number(poetry));

    EXPECT_TRUE(chooser->setCurrentKey(science));
    EXPECT_EQ(chooser->currentKeyText(), QString::number(science));
    EXPECT_EQ(chooser->text(), QStringLiteral("Typed by the form"));

    EXPECT_FALSE(chooser->setCurrentKey(4242));
    EXPECT_EQ(chooser->currentKeyText(), QString::number(science));
    EXPECT_EQ(picks.count(), 1);
}

TEST_F(CategoryChooserTest, KeysAndWheelOnTheClosedBoxNeverChangeTheCategory)
{
    bind();
    ASSERT_TRUE(chooser->pick(science));
    QSignalSpy picks(chooser, &CategoryChooser::picked);
    chooser->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return chooser->hasFocus(); }));

    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_F, Qt::Key_L})
        QTest::keyClick(chooser, key);
    for (int delta : {-120, 120, -120}) {
        QWheelEvent wheel(QPointF(5, 5), chooser->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chooser, &wheel);
    }
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(chooser->text(), QStringLiteral("Science"));
    EXPECT_EQ(currentId(), science);
    EXPECT_EQ(picks.count(), 0);

    // Alt+Down opens the drop-down on the picked node; Escape closes it as it was.
    QTest::keyClick(chooser, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return popupOpen(); }));
    EXPECT_EQ(chooser->treeView()->currentIndex(), indexOf(QStringLiteral("Science")));
    QTest::keyClick(chooser->treeView(), Qt::Key_Down);
    QTest::keyClick(chooser->treeView(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Science"));
    EXPECT_EQ(currentId(), science);
    EXPECT_EQ(picks.count(), 0);

    // Enter in the open drop-down picks the node under the cursor.
    QTest::keyClick(chooser, Qt::Key_F4);
    ASSERT_TRUE(QTest::qWaitFor([this] { return popupOpen(); }));
    QTest::keyClick(chooser->treeView(), Qt::Key_Down);
    QTest::keyClick(chooser->treeView(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    EXPECT_EQ(chooser->text(), QStringLiteral("Fiction"));
    EXPECT_EQ(currentId(), fiction);
    EXPECT_EQ(picks.count(), 1);
}

TEST_F(CategoryChooserTest, BindToNothingEmptiesTheChooser)
{
    bind();
    ASSERT_TRUE(chooser->pick(novels));
    chooser->bind(nullptr, QString(), QString(), QString());

    EXPECT_EQ(chooser->text(), QString());
    EXPECT_EQ(chooser->treeView()->model()->rowCount(), 0);
    EXPECT_EQ(chooser->currentKeyText(), QString());
    EXPECT_FALSE(chooser->pick(novels));
    EXPECT_FALSE(chooser->setCurrentKey(novels));
    chooser->showPopup();
    QTest::qWait(50);
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(currentId(), novels); // the dataset itself is left alone
}

// ---------------------------------------------------------------- CalculatorEdit

struct ValidatorCase {
    QLocale::Language language;
    const char* text;
    const char* taken; // nullptr: refused
};

TEST(CalculatorEditTest, TakesAnOptionalMinusDigitsAndOneDecimalSeparatorEitherMarkAsTheLocales)
{
    const ValidatorCase cases[] = {
        {QLocale::English, "", ""},           {QLocale::English, "-", "-"},
        {QLocale::English, "12", "12"},       {QLocale::English, "-12.5", "-12.5"},
        {QLocale::English, "12.", "12."},     {QLocale::English, ".5", ".5"},
        {QLocale::English, "24,90", "24.90"}, {QLocale::English, ",5", ".5"},
        {QLocale::English, "1,234.5", nullptr}, {QLocale::English, "1.2.3", nullptr},
        {QLocale::English, "1.2,3", nullptr}, {QLocale::English, "--1", nullptr},
        {QLocale::English, "1-2", nullptr},   {QLocale::English, "+1", nullptr},
        {QLocale::English, "1e5", nullptr},   {QLocale::English, " 1", nullptr},
        {QLocale::English, "abc", nullptr},   {QLocale::German, "12,5", "12,5"},
        {QLocale::German, "12.50", "12,50"},  {QLocale::German, "-0,25", "-0,25"},
        {QLocale::German, "7", "7"},          {QLocale::German, "1.234,5", nullptr},
        {QLocale::German, "1,2,3", nullptr},  {QLocale::German, "-,", "-,"},
        {QLocale::German, "-.", "-,"},
    };
    for (const ValidatorCase& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString() + " \"" + c.text + '"');
        LocaleScope locale{QLocale(c.language)};
        CalculatorEdit edit;
        ASSERT_TRUE(edit.validator());
        QString text = QString::fromUtf8(c.text);
        int position = static_cast<int>(text.size());
        const QValidator::State state = edit.validator()->validate(text, position);
        if (c.taken) {
            EXPECT_EQ(state, QValidator::Acceptable);
            EXPECT_EQ(text, QString::fromUtf8(c.taken));
        } else {
            EXPECT_EQ(state, QValidator::Invalid);
        }
    }
}

TEST(CalculatorEditTest, TypedKeysTakeEitherMarkAndARefusedKeyIsSaidAloud)
{
    struct Typing {
        QLocale::Language language;
        const char* keys;
        const char* text;
        int refused; // keys the box said it could not take
    } cases[] = {
        {QLocale::English, "24,90", "24.90", 0},
        {QLocale::German, "12.50", "12,50", 0},
        {QLocale::German, "-1a2,5.3,x4", "-12,534", 4},
        {QLocale::German, "1.234,50", "1,23450", 1},
    };
    for (const Typing& c : cases) {
        SCOPED_TRACE(c.keys);
        LocaleScope locale{QLocale(c.language)};
        QWidget window;
        auto* edit = new CalculatorEdit(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        int refused = 0;
        QObject::connect(edit, &QLineEdit::inputRejected, [&refused] { ++refused; });
        QTest::keyClicks(edit, QString::fromUtf8(c.keys));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(refused, c.refused);
        if (c.refused > 0) {
            EXPECT_EQ(QToolTip::text(), CalculatorEdit::rejectedInputText());
            EXPECT_TRUE(QToolTip::text().contains(QLocale().decimalPoint()));
        }
        QToolTip::hideText();
    }
}

TEST(CalculatorEditTest, ButtonIsNamedAfterTheBoxAndSitsInsideItsRightEdge)
{
    QWidget window;
    auto* edit = new CalculatorEdit(&window);
    edit->setObjectName(QStringLiteral("NewBook_Price"));
    EXPECT_EQ(edit->calculatorButton()->objectName(), QStringLiteral("NewBook_Price_Calculator"));
    EXPECT_EQ(window.findChild<QToolButton*>(QStringLiteral("NewBook_Price_Calculator")), edit->calculatorButton());
    edit->setObjectName(QStringLiteral("EditBook_Price"));
    EXPECT_EQ(edit->calculatorButton()->objectName(), QStringLiteral("EditBook_Price_Calculator"));

    edit->setGeometry(10, 10, 160, 26);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect button = edit->calculatorButton()->geometry();
    EXPECT_TRUE(edit->rect().contains(button));
    EXPECT_GE(button.right(), edit->width() - 4);
    EXPECT_GT(button.width(), 0);
    // Text never runs under the button.
    EXPECT_GE(edit->textMargins().right(), button.width());
}

// One run of the calculator: the box's text, the keys pressed on the pop-up
// (button names, or text typed), and what the box holds afterwards.
struct CalculatorCase {
    QLocale::Language language;
    const char* start;
    std::vector<const char*> buttons;
    const char* typed;
    const char* result;
};

class CalculatorPopupTest : public ::testing::Test {
protected:
    // Opens the calculator of a shown box holding `start`.
    QWidget* open(const QString& start)
    {
        window = std::make_unique<QWidget>();
        edit = new CalculatorEdit(window.get());
        edit->setObjectName(QStringLiteral("Price"));
        edit->setGeometry(20, 20, 160, 26);
        edit->setText(start);
        window->setGeometry(60, 60, 240, 120);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        QTest::mouseClick(edit->calculatorButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return edit->calculatorPopup() != nullptr; }))
            return nullptr;
        return edit->calculatorPopup();
    }

    static void press(QWidget* popup, const char* name)
    {
        auto* button = popup->findChild<QPushButton*>(QStringLiteral("Calculator_") + QLatin1String(name));
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QString display(QWidget* popup)
    {
        auto* shown = popup->findChild<QLineEdit*>(QStringLiteral("Calculator_Display"));
        return shown ? shown->text() : QStringLiteral("<no display>");
    }

    std::unique_ptr<QWidget> window;
    CalculatorEdit* edit = nullptr;
};

TEST_F(CalculatorPopupTest, WritesTheResultInTheLocalesFormWithoutGroupingOrTrailingZeros)
{
    const CalculatorCase cases[] = {
        {QLocale::English, "", {"1", "2", "Point", "5", "OK"}, "", "12.5"},
        {QLocale::German, "", {"1", "2", "Point", "5", "OK"}, "", "12,5"},
        {QLocale::English, "10", {"Divide", "4", "Equals", "OK"}, "", "2.5"},
        {QLocale::German, "7,5", {"Multiply", "2", "Equals", "OK"}, "", "15"},
        {QLocale::English, "2500", {"Multiply", "4"}, "\r", "10000"}, // Enter finishes the sum
        {QLocale::German, "1000", {"Multiply"}, "1000=\r", "1000000"},
        {QLocale::English, "0.1", {"Add"}, "0.2=\r", "0.3"},
        {QLocale::German, "-3", {}, "+1,25=\r", "-1,75"},
        {QLocale::English, "9", {"Clear", "4", "Subtract", "6", "OK"}, "", "-2"},
        {QLocale::English, "", {"OK"}, "", "0"},
    };
    for (const CalculatorCase& c : cases) {
        SCOPED_TRACE(QLocale::languageToString(c.language).toStdString() + " from \"" + c.start + "\" to " +
                     c.result);
        LocaleScope locale{QLocale(c.language)};
        QWidget* popup = open(QString::fromUtf8(c.start));
        ASSERT_TRUE(popup);
        for (const char* name : c.buttons)
            press(popup, name);
        QTest::keyClicks(popup, QString::fromUtf8(c.typed));
        ASSERT_TRUE(QTest::qWaitFor([this] { return edit->calculatorPopup() == nullptr; }));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.result));
    }
}

TEST_F(CalculatorPopupTest, OpensUnderTheBoxShowingItsNumber)
{
    LocaleScope locale{QLocale(QLocale::German)};
    QWidget* popup = open(QStringLiteral("12,5"));
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(popup->geometry().topLeft(), edit->mapToGlobal(QPoint(0, edit->height())));
    EXPECT_EQ(display(popup), QStringLiteral("12,5"));
    auto* point = popup->findChild<QPushButton*>(QStringLiteral("Calculator_Point"));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->text(), QStringLiteral(","));
}

TEST_F(CalculatorPopupTest, DivisionByZeroShowsErrorAndWritesNothing)
{
    LocaleScope locale{QLocale(QLocale::English)};
    QWidget* popup = open(QStringLiteral("8"));
    ASSERT_TRUE(popup);
    press(popup, "Divide");
    press(popup, "0");
    press(popup, "Equals");
    EXPECT_EQ(display(popup), QStringLiteral("Error"));
    press(popup, "OK");
    EXPECT_EQ(edit->calculatorPopup(), popup); // stays open on the error
    EXPECT_EQ(display(popup), QStringLiteral("Error"));
    EXPECT_EQ(edit->text(), QStringLiteral("8"));
    EXPECT_FALSE(edit->isModified());

    // Enter on an unfinished division by zero writes nothing either.
    press(popup, "Clear");
    EXPECT_EQ(display(popup), QStringLiteral("0"));
    QTest::keyClicks(popup, QStringLiteral("5/0\r"));
    EXPECT_EQ(display(popup), QStringLiteral("Error"));
    EXPECT_EQ(edit->text(), QStringLiteral("8"));

    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return edit->calculatorPopup() == nullptr; }));
    EXPECT_EQ(edit->text(), QStringLiteral("8"));
}

TEST_F(CalculatorPopupTest, EscapeClosesWithoutChangingTheBox)
{
    LocaleScope locale{QLocale(QLocale::German)};
    QWidget* popup = open(QStringLiteral("3,5"));
    ASSERT_TRUE(popup);
    press(popup, "Add");
    press(popup, "4");
    press(popup, "Equals");
    EXPECT_EQ(display(popup), QStringLiteral("7,5"));
    QTest::keyClick(popup, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return edit->calculatorPopup() == nullptr; }));
    EXPECT_EQ(edit->text(), QStringLiteral("3,5"));
    EXPECT_FALSE(edit->isModified());

    // It opens again, afresh from the box.
    edit->showCalculator();
    ASSERT_TRUE(QTest::qWaitFor([this] { return edit->calculatorPopup() != nullptr; }));
    EXPECT_EQ(display(edit->calculatorPopup()), QStringLiteral("3,5"));
}

// ---------------------------------------------------------------- HeaderBand

TEST(HeaderBandTest, SizeHintIsFortyHighAndFitsTheCaption)
{
    HeaderBand band(QStringLiteral("Edit"));
    EXPECT_EQ(band.sizeHint().height(), 40);
    EXPECT_EQ(band.minimumSizeHint().height(), 40);
    EXPECT_EQ(band.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    const int shortWidth = band.sizeHint().width();
    EXPECT_GE(shortWidth, 24 + band.fontMetrics().horizontalAdvance(QStringLiteral("Edit")));

    band.setCaption(QStringLiteral("Edit the book with a much longer caption"));
    EXPECT_EQ(band.caption(), QStringLiteral("Edit the book with a much longer caption"));
    EXPECT_GT(band.sizeHint().width(), shortWidth + band.fontMetrics().horizontalAdvance(QStringLiteral("the book")));
}

TEST(HeaderBandTest, PaintsTheGradientTheIconAndAWhiteCaptionWithAShadow)
{
    QPixmap red(24, 24);
    red.fill(Qt::red);
    const QColor buttonFace(200, 220, 240);
    const auto render = [&](const QString& caption) {
        HeaderBand band(caption, QIcon(red));
        QPalette palette = band.palette();
        palette.setColor(QPalette::Button, buttonFace);
        band.setPalette(palette);
        band.resize(400, 40);
        return band.grab().toImage();
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    const auto anyPixel = [](const QImage& image, int fromX, const std::function<bool(QColor)>& test) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = fromX; x < image.width(); ++x)
                if (test(image.pixelColor(x, y)))
                    return true;
        return false;
    };

    const QImage image = render(QStringLiteral("Edit Book"));
    ASSERT_EQ(image.size(), QSize(400, 40));
    EXPECT_TRUE(near(image.pixelColor(0, 1), QColor(0x80, 0x80, 0x80))) << image.pixelColor(0, 1).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(399, 1), buttonFace)) << image.pixelColor(399, 1).name().toStdString();

    // The icon at the left, the caption to its right.
    const auto isRed = [](QColor c) { return c.red() > 240 && c.green() < 20 && c.blue() < 20; };
    const auto isWhite = [](QColor c) { return c.red() == 255 && c.green() == 255 && c.blue() == 255; };
    const auto isShadow = [](QColor c) { return c.red() < 0x60 && c.green() < 0x60 && c.blue() < 0x60; };
    EXPECT_TRUE(near(image.pixelColor(20, 20), Qt::red));
    EXPECT_FALSE(anyPixel(image, 40, isRed));
    EXPECT_TRUE(anyPixel(image, 40, isWhite));
    EXPECT_TRUE(anyPixel(image, 40, isShadow));

    // Without a caption neither white nor shadow is painted.
    const QImage blank = render(QString());
    EXPECT_FALSE(anyPixel(blank, 40, isWhite));
    EXPECT_FALSE(anyPixel(blank, 40, isShadow));
}

} // namespace

TEST_F(CategoryChooserTest, ThePopupWidensForTheLongestNameUpToTheScreen)
{
    // A deep branch whose last name is long: the popup shows it whole.
    qint64 parent = classics;
    for (int depth = 0; depth < 8; ++depth)
        parent = AddCategory(QStringLiteral("Level %1").arg(depth), parent);
    const QString longName = QStringLiteral("Annotated Correspondence of the Lighthouse Keepers");
    AddCategory(longName, parent);
    categories.close();
    categories.open();
    bind();
    openPopup();
    QTreeView* tree = chooser->treeView();
    const QModelIndex deepest = indexOf(longName);
    ASSERT_TRUE(deepest.isValid());
    const QRect place = tree->visualRect(deepest);
    const int textEnd = place.left() + tree->fontMetrics().horizontalAdvance(longName);
    EXPECT_GT(popup()->width(), 230);
    EXPECT_LE(textEnd, tree->viewport()->width()) << "the name is cut off";
    EXPECT_LE(popup()->width(), chooser->screen()->availableGeometry().width());

    // Wider than the screen: as wide as the screen.
    chooser->hidePopup();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !popupOpen(); }));
    AddCategory(QString(400, QLatin1Char('W')), parent);
    categories.close();
    categories.open();
    bind();
    openPopup();
    EXPECT_EQ(popup()->width(), chooser->screen()->availableGeometry().width());
}
