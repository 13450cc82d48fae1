#pragma once

#include "common/prompt.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

// A prompt seam that answers from a script and records every request. It is
// installed while the object lives.
//
// It is strict: the test fails when anything is asked off the window's
// thread, when a question or file dialog comes that has
// no scripted answer, when a scripted answer is left unused, and when a
// report, message or launch was shown that the test never looked at (through
// shown(), texts() or take()). Call verify() to check earlier than at the end
// of the test.
class ScriptedPrompt final : public Prompt {
public:
    struct Shown {
        QString kind; // "error", "message", "question", "open", "save", "document", "program"
        QString caption;
        QString text;
        FileDialogRequest request;
        // A question: the answer its default button gives.
        Default byDefault = Default::Yes;
    };

    ScriptedPrompt();
    ~ScriptedPrompt() override;

    // Answers given one by one, in order.
    std::deque<bool> questionAnswers;
    std::deque<std::optional<QString>> fileAnswers;

    // When set, an error report runs an event loop for a moment, as the real
    // message box does: what was posted or timed to run at once before the
    // report runs inside it.
    bool errorReportRunsEventLoop = false;
    // True while such a report's event loop runs.
    bool inErrorReport() const { return inErrorReport_; }

    // Every request so far; the test has now seen them.
    const std::vector<Shown>& shown();
    // Texts of the requests of one kind, in order; the test has now seen them all.
    QStringList texts(const QString& kind);
    // Every request so far, forgotten afterwards.
    std::vector<Shown> take();
    // Adds a test failure for every unexpected or unseen prompt and every
    // unused answer, then starts afresh.
    void verify();

    void errorReport(const QString& caption, const QString& text) override;
    void messageBox(const QString& caption, const QString& text) override;
    bool warningQuestion(const QString& caption, const QString& text, Default byDefault) override;
    std::optional<QString> openFileName(const FileDialogRequest& request) override;
    std::optional<QString> saveFileName(const FileDialogRequest& request) override;
    void openDocument(const QString& pathOrAddress) override;
    void startProgram(const QString& program) override;

private:
    std::optional<QString> fileAnswer(const QString& kind, const FileDialogRequest& request);
    void record(Shown shown, bool expected = false);

    std::vector<Shown> shown_;
    std::vector<bool> seen_; // per request: expected, or looked at by the test
    QStringList unexpected_; // questions and dialogs without an answer
    bool inErrorReport_ = false;
};
