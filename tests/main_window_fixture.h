#pragma once

#include "main_window/book_list_panel.h"
#include "main_window/category_panel.h"
#include "main_window/mainform.h"
#include "main_window/view_book_panel.h"
#include "scripted_prompt.h"
#include "test_support.h"

#include <QAction>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <vector>

// Rows written straight into the catalogue of the test's program folder.
qint64 AddCategory(const QString& name, qint64 parent);
// Overwrites a category's parent field with this text, as an older catalogue may hold it.
void SetParentText(qint64 category, const QString& parentText);
// A book with these columns (names as in the table, values as stored text).
qint64 AddBook(const std::map<QString, QString>& columns);
// A book with a title, filed under a category (its name copied as the program does).
qint64 AddBookIn(const QString& title, qint64 categoryId, const QString& categoryName);
// Counts the rows of a statement, its parameters ?1, ?2, ... taking `values`.
int CountRows(const QString& sql, const QStringList& values = {});

// The whole form set on a fresh catalogue, with a scripted prompt seam.
class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture();
    void TearDown() override;

    // An empty catalogue in the program folder (before the forms are made).
    void makeCatalogue() { folder.makeEmptyCatalogue(); }
    // Creates the forms and shows the main window.
    void createForms(bool show = true);

    QAction* action(const char* name) const;
    BookListView* list() const { return Form_Main->Panel_Book->ListView_Book; }
    QStringList column(int column) const;
    QStringList selectedTitles() const;
    // A click on a column header of the report view.
    void clickColumn(int column);
    // A mouse click on a category node of the tree.
    void clickCategory(qint64 key);
    // A mouse click on a row of the list (with modifiers, e.g. Ctrl).
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {});
    int rowOfTitle(const QString& title) const;

    TestFolder folder;
    ScriptedPrompt prompt;
};
