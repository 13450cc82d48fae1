#pragma once

#include "app/prompt.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

// A prompt seam that answers from a script and records every request. It is
// installed while the object lives. A question or file dialog without a
// scripted answer counts as an unexpected prompt and answers No / Cancel.
class ScriptedPrompt final : public Prompt {
public:
    struct Shown {
        QString kind; // "error", "message", "question", "open", "save", "document", "program"
        QString caption;
        QString text;
        FileDialogRequest request;
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // Answers given one by one, in order.
    std::deque<bool> questionAnswers;
    std::deque<std::optional<QString>> fileAnswers;

    std::vector<Shown> shown;
    int unexpected = 0;

    // Texts of the requests of one kind, in order.
    QStringList texts(const QString& kind) const;

    void errorReport(const QString& caption, const QString& text) override;
    void messageBox(const QString& caption, const QString& text) override;
    bool warningQuestion(const QString& caption, const QString& text) override;
    std::optional<QString> openFileName(const FileDialogRequest& request) override;
    std::optional<QString> saveFileName(const FileDialogRequest& request) override;
    void openDocument(const QString& pathOrAddress) override;
    void startProgram(const QString& program) override;

private:
    std::optional<QString> fileAnswer(const QString& kind, const FileDialogRequest& request);
};
