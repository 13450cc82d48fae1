#pragma once

#include <QFileDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Everything that asks the user something modal or hands work to the desktop
// goes through one seam: the real one shows Qt dialogs and launches things;
// tests install one that answers from a script and records what was asked.

// One entry of a file dialog's type list: the text shown and its patterns,
// separated by semicolons ("*.jpg;*.jpeg").
struct FileFilter {
    QString text;
    QString patterns;
};

struct FileDialogRequest {
    QString title;                   // empty: the dialog's own title
    std::vector<FileFilter> filters; // the first is selected
    QString defaultSuffix;           // appended to a name typed without one
    QString fileName;                // proposed name or earlier choice
    QString directory;               // where the dialog opens (empty: its own choice)
    bool mustExist = false;          // open: refuse a name that is not there
    bool confirmOverwrite = true;    // save: ask before replacing a file
    // Open: a picture for the preview of the highlighted file (null: none).
    std::function<QImage(const QString& path)> preview;
};

class Prompt {
public:
    virtual ~Prompt() = default;

    // The application's error report: caption, error icon, OK.
    virtual void errorReport(const QString& caption, const QString& text) = 0;
    // A plain message box with a single OK button.
    virtual void messageBox(const QString& caption, const QString& text) = 0;
    // A warning question with Yes and No; Escape answers No. The default
    // button (what Enter answers) is Yes unless told otherwise. True for Yes.
    enum class Default { Yes, No };
    virtual bool warningQuestion(const QString& caption, const QString& text, Default byDefault = Default::Yes) = 0;
    // File dialogs: the chosen full path, or nothing when cancelled.
    virtual std::optional<QString> openFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFileName(const FileDialogRequest& request) = 0;
    // The desktop's "open" action on a document path or an address; the
    // result is not looked at.
    virtual void openDocument(const QString& pathOrAddress) = 0;
    // Starts a program (a full path) with no arguments, detached, in its own
    // folder. Throws FileError with the system's reason when it cannot be
    // started.
    virtual void startProgram(const QString& program) = 0;
};

// Why the program file `program` (a full path) cannot be started: the
// system's text for it (missing, a folder, not executable by this user);
// empty when it is a file the user may run. Whether the system can run it
// shows only when it is started.
QString ProgramStartProblem(const QString& program);

// The seam in use.
Prompt& Prompts();
// Installs a seam (tests); nullptr puts the real one back. The caller keeps
// ownership.
void SetPrompt(Prompt* prompt);

// Sets up Qt's own file dialog for a request, as the real seam shows it: the
// title, open or save, the type list (each entry's text shown as it is, its
// patterns matched with case ignored), the default suffix, the overwrite
// question, the folder, the proposed name and the preview.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request, QFileDialog::AcceptMode mode);
