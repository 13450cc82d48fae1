/*
 * Records each message, error, question, file dialog, document and program start the code under
 * test asks for, in order, and answers questions and file dialogs from queues the test fills
 * beforehand. Constructing it registers it through SetPrompt; destroying it unregisters it and
 * then verifies. Verification turns unscripted requests, unused answers and records nobody looked
 * at into test failures. Tests read the records through shown or texts, which mark them seen, or
 * move them out with take.
 */
#include "scripted_prompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

ScriptedPrompt::ScriptedPrompt()
{
    SetPrompt(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    // It is unregistered before verify, so nothing can reach it while its failures are being
    // reported.
    SetPrompt(nullptr);
    verify();
}

void ScriptedPrompt::verify()
{
    for (const QString& request : unexpected_)
        ADD_FAILURE() << "unscripted prompt: " << request.toStdString();
    // seen_ runs parallel to shown_, one flag for each record.
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (!seen_[i])
            ADD_FAILURE() << "prompt the test never looked at: " << shown_[i].kind.toStdString() << " \""
                          << shown_[i].caption.toStdString() << "\": " << shown_[i].text.toStdString();
    if (!questionAnswers.empty())
        ADD_FAILURE() << questionAnswers.size() << " scripted question answer(s) left unused";
    if (!fileAnswers.empty())
        ADD_FAILURE() << fileAnswers.size() << " scripted file dialog answer(s) left unused";
    // After reporting, everything is reset, so a second verify reports nothing twice.
    unexpected_.clear();
    seen_.assign(shown_.size(), true);
    questionAnswers.clear();
    fileAnswers.clear();
}

const std::vector<ScriptedPrompt::Shown>& ScriptedPrompt::shown()
{
    // Looking at the records counts as seeing all of them.
    seen_.assign(shown_.size(), true);
    return shown_;
}

QStringList ScriptedPrompt::texts(const QString& kind)
{
    QStringList result;
    // Goes through shown(), so every record, of any kind, is marked seen.
    for (const Shown& item : shown())
        if (item.kind == kind)
            result << item.text;
    return result;
}

std::vector<ScriptedPrompt::Shown> ScriptedPrompt::take()
{
    std::vector<Shown> result;
    // The swap leaves shown_ empty, and seen_ is cleared to stay parallel to it.
    result.swap(shown_);
    seen_.clear();
    return result;
}

void ScriptedPrompt::record(Shown shown, bool expected)
{
    // A dialog belongs to the window's thread; work on a worker hands its
    // failure over instead.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        ADD_FAILURE() << "prompt asked off the window's thread: " << shown.kind.toStdString() << ": "
                      << shown.text.left(200).toStdString();
    shown_.push_back(std::move(shown));
    // `expected` marks the record seen at once.
    seen_.push_back(expected);
}

void ScriptedPrompt::errorReport(const QString& caption, const QString& text)
{
    record({QStringLiteral("error"), caption, text, {}});
    // When set, one pass of an event loop runs, and queued events are processed as they would be
    // under a modal dialog; inErrorReport_ is true only during that pass.
    if (!errorReportRunsEventLoop)
        return;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    inErrorReport_ = true;
    loop.exec();
    inErrorReport_ = false;
}

void ScriptedPrompt::messageBox(const QString& caption, const QString& text)
{
    record({QStringLiteral("message"), caption, text, {}});
}

bool ScriptedPrompt::warningQuestion(const QString& caption, const QString& text, Default byDefault)
{
    // Questions and dialogs fail below when the script has no answer for them.
    record({QStringLiteral("question"), caption, text, {}, byDefault}, true);
    if (questionAnswers.empty()) {
        unexpected_ << QStringLiteral("question \"%1\": %2").arg(caption, text);
        // An unscripted question is answered with false.
        return false;
    }
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompt::fileAnswer(const QString& kind, const FileDialogRequest& request)
{
    record({kind, request.title, request.fileName, request}, true);
    if (fileAnswers.empty()) {
        unexpected_ << QStringLiteral("%1 dialog \"%2\"").arg(kind, request.title);
        return std::nullopt;
    }
    // A cancel and a chosen name taken apart: copying the optional whole
    // trips the optimiser's maybe-uninitialized warning.
    const bool cancelled = !fileAnswers.front().has_value();
    const QString answer = fileAnswers.front().value_or(QString());
    fileAnswers.pop_front();
    if (cancelled)
        return std::nullopt;
    // A chosen name is returned as it is, including an empty one.
    return answer;
}

std::optional<QString> ScriptedPrompt::openFileName(const FileDialogRequest& request)
{
    return fileAnswer(QStringLiteral("open"), request);
}

std::optional<QString> ScriptedPrompt::saveFileName(const FileDialogRequest& request)
{
    return fileAnswer(QStringLiteral("save"), request);
}

void ScriptedPrompt::openDocument(const QString& pathOrAddress)
{
    record({QStringLiteral("document"), QString(), pathOrAddress, {}});
}

void ScriptedPrompt::startProgram(const QString& program)
{
    // Only the request is recorded; nothing is started.
    record({QStringLiteral("program"), QString(), program, {}});
}
