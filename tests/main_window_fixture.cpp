/*
 * Provides helpers that write catalogue rows directly, each through its own Dataset on the
 * catalogue connection string, and a gtest fixture that drives the main window. The fixture builds
 * the form set, finds actions by name, and clicks the category tree, the book list and its report
 * header the way a user would. Forms exist only between createForms and TearDown, so every member
 * that reaches Form_Main needs createForms to have run first.
 */
#include "main_window_fixture.h"

#include "app/forms.h"
#include "database/connection_string.h"
#include "database/dataset.h"
#include "main_window/category_tree.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

qint64 AddCategory(const QString& name, qint64 parent)
{
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(QStringLiteral("select * from Category"));
    rows.open();
    rows.append();
    rows.fieldByName(QStringLiteral("Category_Name")).setAsString(name);
    rows.fieldByName(QStringLiteral("Category_PID")).setAsString(QString::number(parent));
    rows.post();
    // The key is read back after post, so this relies on the posted row carrying its newly
    // assigned Category_ID.
    return rows.fieldByName(QStringLiteral("Category_ID")).asString().toLongLong();
}

void SetParentText(qint64 category, const QString& parentText)
{
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(QStringLiteral("select * from Category where Category_ID=") + QString::number(category));
    rows.open();
    // A fatal assertion in a void helper returns from it, so no edit is made when the key matches
    // no row or several.
    ASSERT_EQ(rows.recordCount(), 1) << category;
    rows.edit();
    rows.fieldByName(QStringLiteral("Category_PID")).setAsString(parentText);
    rows.post();
}

qint64 AddBook(const std::map<QString, QString>& columns)
{
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(QStringLiteral("select * from Book"));
    rows.open();
    rows.append();
    for (const auto& [name, value] : columns)
        rows.fieldByName(name).setAsString(value);
    rows.post();
    return rows.fieldByName(QStringLiteral("Book_ID")).asString().toLongLong();
}

qint64 AddBookIn(const QString& title, qint64 categoryId, const QString& categoryName)
{
    return AddBook({{QStringLiteral("Book_Title"), title},
                    {QStringLiteral("Book_Category_ID"), QString::number(categoryId)},
                    {QStringLiteral("Book_Category_Name"), categoryName},
                    {QStringLiteral("Book_Onloan"), QStringLiteral("No Onloan")}});
}

int CountRows(const QString& sql, const QStringList& values)
{
    Dataset rows(CatalogueConnectionString());
    rows.setCommandText(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        rows.setParameter(static_cast<int>(i + 1), values[i]);
    rows.open();
    return rows.recordCount();
}

MainWindowFixture::MainWindowFixture()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tomekeep"));
}

void MainWindowFixture::TearDown()
{
    DestroyForms();
}

void MainWindowFixture::createForms(bool show)
{
    CreateForms();
    // Without show the forms exist but the window is never exposed, so the click helpers below
    // have nothing on screen to hit.
    if (!show)
        return;
    Form_Main->resize(1000, 700);
    Form_Main->show();
    QApplication::setActiveWindow(Form_Main);
    // A failure here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form_Main));
}

QAction* MainWindowFixture::action(const char* name) const
{
    auto* found = Form_Main->findChild<QAction*>(QLatin1String(name));
    // EXPECT rather than ASSERT: a missing action is reported, and nullptr is returned to the
    // caller.
    EXPECT_TRUE(found) << name;
    return found;
}

QStringList MainWindowFixture::column(int column) const
{
    QStringList texts;
    for (int row = 0; row < list()->rowCount(); ++row)
        texts << list()->text(row, column);
    return texts;
}

QStringList MainWindowFixture::selectedTitles() const
{
    QStringList titles;
    for (int row : list()->selectedRows())
        titles << list()->text(row, ColTitle);
    return titles;
}

void MainWindowFixture::clickColumn(int column)
{
    QHeaderView* header = list()->reportView()->header();
    if (header->isSectionHidden(column)) {
        Form_Main->ListView_BookColumnClick(column); // a zero-width column has no place to click
        return;
    }
    // The click lands 5 pixels inside the section's left edge, halfway down the header; a section
    // starting at x=120 is clicked at (125, height/2).
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

void MainWindowFixture::clickCategory(qint64 key)
{
    CategoryTree* tree = Form_Main->Panel_Category->TreeView_Category;
    const QModelIndex index = tree->indexOfKey(key);
    ASSERT_TRUE(index.isValid()) << key;
    // The node is scrolled into view first, so that the centre of visualRect lies inside the
    // viewport.
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

void MainWindowFixture::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    QAbstractItemView* view = list()->currentView();
    const QModelIndex index = list()->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
}

int MainWindowFixture::rowOfTitle(const QString& title) const
{
    for (int row = 0; row < list()->rowCount(); ++row)
        if (list()->text(row, ColTitle) == title)
            return row;
    // When titles repeat, the first matching row is returned; -1 means no row has this title.
    return -1;
}
