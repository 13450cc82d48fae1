#pragma once

#include "widgets/dialog_form.h"

class QLabel;
class QPushButton;

// The about box: the program's version and where to reach its makers.
class TForm_About : public DialogForm {
    Q_OBJECT
public:
    explicit TForm_About(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button_Close = nullptr;

    static QString VersionText();
    static QString SupportAddress();

    void FormShow() override;
    void Button_CloseClick();
};

extern TForm_About* Form_About;
