/*
 * Implements the desktop side of the prompt seam with Qt dialogs and the desktop's services, and
 * keeps the seam replaceable through one static pointer that Prompts reads and SetPrompt writes.
 * Every message box fills its text through SetBoxText, which keeps long texts short and moves the
 * rest under the details button. Open and save dialogs are built by ConfigureFileDialog, which
 * callers can also apply to a dialog of their own. Each box and dialog is parented to the active
 * modal widget or, failing that, the active window. ProgramStartProblem checks a program file
 * before anything tries to start it.
 */
#include "common/prompt.h"

#include "database/errors.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How much of a long text a box shows: the first lines, each cut short; the
// whole text is under "Show Details...".
constexpr int kShownLines = 10;
// Both limits are checked before a line is added, so the shown text can pass 1200 characters by
// one cut line of at most 161.
constexpr qsizetype kShownLineLength = 160;
constexpr qsizetype kShownCharacters = 1200;

// The box's text as plain text (a title holding "<b>" is shown as typed),
// bounded so that the box and its buttons stay on the screen.
void SetBoxText(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList shown;
    qsizetype characters = 0;
    bool cut = false;
    for (const QString& line : lines) {
        // With fifteen short lines, ten are shown, the eleventh sets cut, and the note below reads
        // "(5 more lines ...)".
        if (shown.size() >= kShownLines || characters >= kShownCharacters) {
            cut = true;
            break;
        }
        QString part = line;
        if (part.size() > kShownLineLength) {
            part = part.left(kShownLineLength) + QChar(0x2026);
            cut = true;
        }
        characters += part.size();
        shown << part;
    }
    // Text within every limit is shown whole, with no details section.
    if (!cut) {
        box.setText(text);
        return;
    }
    // A single 300-character line is shown as its first 160 characters plus an ellipsis; more is
    // 0, so no note is added, and the whole line sits in the details.
    const qsizetype more = lines.size() - shown.size();
    if (more > 0)
        shown << QStringLiteral("(%1 more %2 under \"Show Details...\")")
                     .arg(more)
                     .arg(more == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
    box.setText(shown.join(QLatin1Char('\n')));
    box.setDetailedText(text);
}

QWidget* DialogParent()
{
    // A box opened over a modal dialog is parented to that dialog, so it stacks above it rather
    // than above the main window.
    QWidget* active = QApplication::activeModalWidget();
    return active ? active : QApplication::activeWindow();
}

// The preview beside the file list of an open dialog.
void AddPreview(QFileDialog& dialog, const std::function<QImage(const QString&)>& preview)
{
    // The preview needs the grid layout of Qt's own dialog; with any other layout the dialog
    // simply has no preview.
    auto* layout = qobject_cast<QGridLayout*>(dialog.layout());
    if (!layout)
        return;
    auto* label = new QLabel(&dialog);
    label->setObjectName(QStringLiteral("Preview"));
    label->setFixedSize(160, 200);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    // A new column to the right of the existing ones, spanning every existing row.
    layout->addWidget(label, 0, layout->columnCount(), layout->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, label, [label, preview](const QString& path) {
        QImage picture;
        if (QFileInfo(path).isFile()) {
            // A preview function that throws on the highlighted file counts as no picture, so the
            // label is cleared instead of an error leaving the signal handler.
            try {
                picture = preview(path);
            } catch (...) {
                picture = QImage(); // not a picture: an empty preview
            }
        }
        if (picture.isNull())
            label->clear();
        else
            label->setPixmap(QPixmap::fromImage(
                picture.scaled(label->size() - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
}

// The type list in the form Qt's dialog takes. Qt reads the patterns from the
// last parentheses of an entry, split on blanks; so each entry gets its
// patterns (written with ';') in a group of their own after the text, and the
// dialog is told to hide that group.
QStringList QtNameFilters(const std::vector<FileFilter>& filters)
{
    QStringList entries;
    for (const FileFilter& filter : filters) {
        QStringList patterns = filter.patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        // "JPEG" with "*.jpg; *.jpeg" becomes "JPEG (*.jpg *.jpeg)"; the empty parts produced by
        // doubled semicolons are dropped.
        entries << QStringLiteral("%1 (%2)").arg(filter.text, patterns.join(QLatin1Char(' ')));
    }
    return entries;
}

std::optional<QString> RunFileDialog(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(DialogParent());
    ConfigureFileDialog(dialog, request, mode);
    // Cancelling, or accepting with nothing selected, gives no result; otherwise the result is the
    // first selected path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

class DesktopPrompt final : public Prompt {
public:
    void errorReport(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, DialogParent());
        SetBoxText(box, text);
        box.exec();
    }

    void messageBox(const QString& caption, const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, caption, QString(), QMessageBox::Ok, DialogParent());
        SetBoxText(box, text);
        box.exec();
    }

    bool warningQuestion(const QString& caption, const QString& text, Default byDefault) override
    {
        QMessageBox box(QMessageBox::Warning, caption, QString(), QMessageBox::NoButton, DialogParent());
        SetBoxText(box, text);
        QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        box.setDefaultButton(byDefault == Default::Yes ? yes : no);
        // Escape counts as No; the answer is Yes only when that button was clicked.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }

    std::optional<QString> openFileName(const FileDialogRequest& request) override
    {
        return RunFileDialog(request, QFileDialog::AcceptOpen);
    }

    std::optional<QString> saveFileName(const FileDialogRequest& request) override
    {
        return RunFileDialog(request, QFileDialog::AcceptSave);
    }

    void openDocument(const QString& pathOrAddress) override
    {
        // A plain path becomes a local file URL rather than being taken as a web address.
        const QUrl url = QUrl::fromUserInput(pathOrAddress, QString(), QUrl::AssumeLocalFile);
        QDesktopServices::openUrl(url);
    }

    void startProgram(const QString& program) override
    {
        QProcess process;
        process.setProgram(program);
        // The detached program starts with its own folder as the working directory.
        process.setWorkingDirectory(QFileInfo(program).absolutePath());
        if (!process.startDetached())
            throw FileError(QStringLiteral("Cannot start \"%1\": %2").arg(program, process.errorString()));
    }
};

Prompt*& Installed()
{
    // The installed seam is never owned here; a null pointer selects the desktop one.
    static Prompt* installed = nullptr;
    return installed;
}

} // namespace

QString ProgramStartProblem(const QString& program)
{
    const QByteArray name = program.toLocal8Bit();
    struct stat info {};
    int problem = 0;
    // The checks run in order: a failed stat gives its own errno, a folder gives EISDIR, and
    // anything that is not a regular file with an execute bit this user may run gives EACCES. The
    // code becomes the system's text, or an empty string when there is no problem.
    if (::stat(name.constData(), &info) != 0)
        problem = errno;
    else if (S_ISDIR(info.st_mode))
        problem = EISDIR;
    else if (!S_ISREG(info.st_mode) || (info.st_mode & 0111) == 0 || ::access(name.constData(), X_OK) != 0)
        problem = EACCES;
    return problem == 0 ? QString() : QString::fromLocal8Bit(std::strerror(problem));
}

Prompt& Prompts()
{
    static DesktopPrompt desktop;
    // The desktop seam is created on the first call and is used whenever nothing is installed.
    return Installed() ? *Installed() : desktop;
}

void SetPrompt(Prompt* prompt)
{
    Installed() = prompt;
}

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request, QFileDialog::AcceptMode mode)
{
    if (!request.title.isEmpty())
        dialog.setWindowTitle(request.title);
    dialog.setAcceptMode(mode);
    // Qt's own dialog everywhere, so that the default suffix, the preview and
    // the overwrite question behave the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // Only an open request with mustExist limits the choice to files that exist.
    dialog.setFileMode(mode == QFileDialog::AcceptSave || !request.mustExist ? QFileDialog::AnyFile
                                                                             : QFileDialog::ExistingFile);
    if (!request.filters.empty()) {
        // The pattern group appended by QtNameFilters is hidden, so each entry shows only its
        // text.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(QtNameFilters(request.filters));
    }
    // "PHOTO.JPG" is a JPEG as much as "photo.jpg" is.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    // This is set even when empty; an empty suffix adds nothing to typed names.
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (request.preview)
        AddPreview(dialog, request.preview);
}
