/*
 * Builds and runs the restore tool's one window. Open fills the path edit from a file dialog that
 * starts in the backup folder or the program folder. Restore hands the edit's text to
 * ReplaceCatalogueFile for the catalogue beside the tool, reports the result, tries to start the
 * catalogue program again and closes the window. Every button handler runs inside Guarded, and
 * CreateForms and DestroyForms make and delete the window behind Form_Main.
 */
#include "restore_tool/mainform.h"

#include "common/error_report.h"
#include "database/auto_backup.h"
#include "database/catalogue_replace.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/program_folder.h"
#include "widgets/header_band.h"
#include "widgets/readable_colour.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace RestoreTool {

// Null until CreateForms runs and again after DestroyForms; main uses it only between the two.
TForm_Main* Form_Main = nullptr;

namespace {

// Makes a flat tool button owned by parent; icon names a resource under :/icons, and null gives a
// button with text only.
QToolButton* FlatButton(const char* name, const QString& caption, const char* icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setAutoRaise(true);
    // Strong focus lets Tab and a click give the button the focus, which keyPressEvent needs
    // before Enter can press it.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setMinimumSize(84, 30);
    // Flat, but still plainly a button: a thin frame, lit under the mouse
    // and marked when it has the focus.
    button->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid #b4b9c0; border-radius: 3px; padding: 3px 10px; background: transparent; }"
        "QToolButton:hover { background: #e3e8ef; }"
        "QToolButton:pressed { background: #cdd6e2; }"
        "QToolButton:focus { border: 1px solid #4a74aa; }"));
    if (icon) {
        button->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon))));
        button->setIconSize(QSize(20, 20));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}

} // namespace

// CustomizeWindowHint with only the title and close hints leaves the window without minimise and
// maximise buttons.
TForm_Main::TForm_Main(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("Tomekeep"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/restore.png")));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);

    LMDFill1 = new HeaderBand(QStringLiteral("Tomekeep Data Restore :"),
                              QIcon(QStringLiteral(":/icons/band_restore.png")), central);
    LMDFill1->setObjectName(QStringLiteral("LMDFill1"));
    layout->addWidget(LMDFill1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(14, 12, 14, 0);
    body->setSpacing(8);
    layout->addLayout(body);

    auto* warning = new QHBoxLayout;
    warning->setSpacing(6);
    Label1 = new QLabel(QStringLiteral("Waring :"), central);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    KeepReadable(Label1, QColor(Qt::red));
    Label2 = new QLabel(QStringLiteral("This operation will delete all quondam data !"), central);
    Label2->setObjectName(QStringLiteral("Label2"));
    warning->addWidget(Label1);
    warning->addWidget(Label2);
    warning->addStretch(1);
    body->addLayout(warning);

    Bevel1 = new QFrame(central);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    body->addWidget(Bevel1);

    Label3 = new QLabel(QStringLiteral("Data File"), central);
    Label3->setObjectName(QStringLiteral("Label3"));
    body->addWidget(Label3);

    auto* file = new QHBoxLayout;
    file->setSpacing(6);
    Edit_Data = new QLineEdit(central);
    Edit_Data->setObjectName(QStringLiteral("Edit_Data"));
    Edit_Data->setMinimumWidth(300);
    Label3->setBuddy(Edit_Data);
    Button_Find = FlatButton("Button_Find", QStringLiteral("Open"), nullptr, central);
    file->addWidget(Edit_Data, 1);
    file->addWidget(Button_Find);
    body->addLayout(file);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addStretch(1);
    Button_Restore = FlatButton("Button_Restore", QStringLiteral("Restore"), "restore", central);
    Button_Cancel = FlatButton("Button_Cancel", QStringLiteral("Cancel"), "cancel", central);
    buttons->addWidget(Button_Restore);
    buttons->addWidget(Button_Cancel);
    body->addSpacing(4);
    body->addLayout(buttons);

    setCentralWidget(central);
    setTabOrder(Edit_Data, Button_Find);
    setTabOrder(Button_Find, Button_Restore);
    setTabOrder(Button_Restore, Button_Cancel);
    Edit_Data->setFocus();

    OpenDialog_RS.defaultSuffix = QStringLiteral("vlb");
    OpenDialog_RS.filters = {{QStringLiteral("Vellix Data File(*.vlb)"), QStringLiteral("*.vlb")}};
    // With mustExist false, the dialog does not insist that the chosen file exists.
    OpenDialog_RS.mustExist = false;

    // Wraps a handler in a slot that calls it inside Guarded, so an exception it throws, such as
    // Restore's FileError for an empty path, goes to Guarded and does not pass through Qt's signal
    // delivery.
    auto guarded = [this](void (TForm_Main::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Button_Find, &QToolButton::clicked, this, guarded(&TForm_Main::Button_FindClick));
    connect(Button_Restore, &QToolButton::clicked, this, guarded(&TForm_Main::Button_RestoreClick));
    connect(Button_Cancel, &QToolButton::clicked, this, guarded(&TForm_Main::Button_CancelClick));

    // A fixed single border: the window keeps the size its contents ask for.
    setFixedSize(sizeHint());
}

void TForm_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Centres the window on its first show only; later shows keep the window where it was.
    if (centred_)
        return;
    centred_ = true;
    // Puts the window's centre on the centre of the screen's usable area: a 400 by 200 window,
    // whose centre is 199, 99, on an area centred at 960, 520 moves to 761, 421.
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
}

void TForm_Main::keyPressEvent(QKeyEvent* event)
{
    // No default button: Enter presses the button that has the focus and
    // does nothing in the edit.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only an enabled button that has the focus is pressed; when the edit has the focus, the
        // cast gives null and Enter does nothing.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm_Main::Button_FindClick()
{
    // Where the catalogue program puts its daily backups, once it has made one.
    const QString backups = AutoBackupFolderToOpen();
    // An empty answer means no backup has been made yet, so the dialog opens in the program's
    // folder.
    OpenDialog_RS.directory = backups.isEmpty() ? ProgramFolder() : backups;
    const std::optional<QString> chosen = Prompts().openFileName(OpenDialog_RS);
    if (!chosen)
        return; // the edit keeps its text
    // Kept in the request, so the next Open offers the same file again.
    OpenDialog_RS.fileName = *chosen;
    Edit_Data->setText(*chosen);
}

void TForm_Main::Button_RestoreClick()
{
    // The text as typed or picked, not trimmed; a relative path is taken in
    // the tool's folder.
    const QString source = Edit_Data->text();
    // This check runs before anything is replaced, so an empty edit leaves the catalogue as it
    // was; the error goes to Guarded.
    if (source.isEmpty())
        throw FileError(QStringLiteral("Type the path of a backup file, or choose one with \"Open\". "
                                       "The catalogue was not changed"));
    // Replaces the catalogue file in the tool's folder from source, with the catalogue's password
    // and up to kCatalogueCloseWaitMs to wait for a closing catalogue program; an exception here
    // stops the handler before the message and the restart.
    ReplaceCatalogueFile(source, ProgramPath(QLatin1String(kDatabaseFileName)), QLatin1String(kDatabasePassword),
                         kCatalogueCloseWaitMs);
    // ProgramPath turns a relative source into a path in the tool's folder, so the message shows
    // the file that was actually used.
    Prompts().messageBox(windowTitle(),
                         QStringLiteral("The catalogue was restored from \"%1\".").arg(ProgramPath(source)));

    // The catalogue program beside the tool starts again with the restored
    // catalogue. Whatever comes of that, the restore stands and the tool's
    // work is done: a program that cannot be started is reported, then the
    // window closes.
    const QString catalogue = ProgramPath(QLatin1String(kCatalogueProgramFileName));
    QString failure;
    // A problem found before starting and a FileError thrown while starting end in the same
    // report; neither one undoes the restore.
    if (const QString problem = ProgramStartProblem(catalogue); !problem.isEmpty()) {
        failure = QStringLiteral("Cannot start \"%1\": %2").arg(catalogue, problem);
    } else {
        try {
            Prompts().startProgram(catalogue);
        } catch (const FileError& error) {
            failure = error.text();
        }
    }
    if (!failure.isEmpty())
        ShowErrorReport(failure + QStringLiteral(". The catalogue was restored all the same; start the catalogue "
                                                 "program yourself"));
    close();
}

void TForm_Main::Button_CancelClick()
{
    // Closing the only window ends the event loop in main, by Qt's quit-on-last-window-closed
    // default.
    close();
}

void CreateForms()
{
    // Must run before main shows Form_Main; the window has no parent, so only DestroyForms deletes
    // it.
    Form_Main = new TForm_Main;
}

void DestroyForms()
{
    delete Form_Main;
    // Reset so that a second DestroyForms deletes nothing.
    Form_Main = nullptr;
}

} // namespace RestoreTool
