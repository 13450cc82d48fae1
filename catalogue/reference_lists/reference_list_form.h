#pragma once

#include "database/dataset.h"
#include "loans/loans.h"
#include "main_window/book_rows.h"
#include "widgets/dialog_form.h"

#include <QIcon>
#include <QTreeWidget>

#include <map>
#include <vector>

class HeaderBand;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The list of a reference list form: names in report style, a hidden key
// column, several rows selectable. It reports every click of the left mouse
// button in it, on a row or beside the rows.
class ReferenceListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ReferenceListView(QWidget* parent = nullptr);

    // Rows selected now, in list order.
    std::vector<QTreeWidgetItem*> selectedRows() const;
    // The row whose key column holds this text, nullptr when none.
    QTreeWidgetItem* rowOfKey(const QString& key) const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool leftPressed_ = false;
};

// The form of one side list (publishers, authors or friends): its entries by
// name, adding one, changing the name and memo of one, deleting several. The
// three forms differ only in the table and in their names and captions.
class ReferenceListForm : public DialogForm {
    Q_OBJECT
public:
    // What one form of the family uses.
    struct Names {
        const char* table;       // "Publisher"
        const char* formName;    // "Form_Publisher"
        QString heading;         // "Publisher :"
        QString editCaption;     // "Publisher Details"
        QString addCaption;      // "Add a New Publisher"
        const char* icon;        // row image, ":/icons/<icon>.png"
        BookNameField bookField; // where books store these names
    };

    ReferenceListView* List = nullptr;
    HeaderBand* LMDFill1 = nullptr;
    QPushButton* Button_Add = nullptr;
    QPushButton* Button_Delete = nullptr;
    QPushButton* Button_Close = nullptr;
    QGroupBox* GroupBox_Details = nullptr;
    QStackedWidget* PageControl_Action = nullptr;
    QWidget* TabSheet_Add = nullptr;
    QWidget* TabSheet_Edit = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit_Add_Name = nullptr;
    QPlainTextEdit* Memo_Add_Memo = nullptr;
    QPushButton* Button_Add_Add = nullptr;
    QLineEdit* Edit_Edit_Name = nullptr;
    QPlainTextEdit* Memo_Edit_Memo = nullptr;
    QPushButton* Button_Edit_Update = nullptr;
    Dataset ADO_List;
    QIcon ImageList;

    // The key of the record the Edit page shows, as text; "" when none is
    // loaded. "Update" writes this record and no other.
    const QString& loadedKey() const { return loadedKey_; }

    void FormShow() override;
    void Button_AddClick();
    void Edit_Add_NameChange();
    void Button_Add_AddClick();
    void ListClick();
    void Edit_Edit_NameChange();
    void Button_Edit_UpdateClick();
    void TabSheet_EditShow();
    void Button_DeleteClick();
    void Button_CloseClick();

protected:
    ReferenceListForm(const Names& names, QWidget* parent);

private:
    QString listStatement() const;
    // Opens ADO_List on the row whose key is `key` (no row when none has it).
    void openRecord(const QString& key);
    // Opens `books` on the books that store exactly this name.
    void openBooksNaming(Dataset& books, const QString& name) const;
    int countBooksNaming(const QString& name) const;
    QString column(const char* role) const;
    QTreeWidgetItem* makeRow(const QString& name, const QString& key) const;
    // The friend list shows each friend's loans beside the name.
    bool showsLoans() const;
    void showLoans(QTreeWidgetItem* row) const;
    void showPage(QWidget* page);
    void setLoadedKey(const QString& key);

    Names names_;
    QString loadedKey_;
    std::map<QString, FriendLoans> friendLoans_; // read as the friend list is shown
};
