#include "scripted_prompt.h"

ScriptedPrompt::ScriptedPrompt()
{
    SetPrompt(this);
}

ScriptedPrompt::~ScriptedPrompt()
{
    SetPrompt(nullptr);
}

QStringList ScriptedPrompt::texts(const QString& kind) const
{
    QStringList result;
    for (const Shown& item : shown)
        if (item.kind == kind)
            result << item.text;
    return result;
}

void ScriptedPrompt::errorReport(const QString& caption, const QString& text)
{
    shown.push_back({QStringLiteral("error"), caption, text, {}});
}

void ScriptedPrompt::messageBox(const QString& caption, const QString& text)
{
    shown.push_back({QStringLiteral("message"), caption, text, {}});
}

bool ScriptedPrompt::warningQuestion(const QString& caption, const QString& text)
{
    shown.push_back({QStringLiteral("question"), caption, text, {}});
    if (questionAnswers.empty()) {
        ++unexpected;
        return false;
    }
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompt::fileAnswer(const QString& kind, const FileDialogRequest& request)
{
    shown.push_back({kind, request.title, request.fileName, request});
    if (fileAnswers.empty()) {
        ++unexpected;
        return std::nullopt;
    }
    std::optional<QString> answer = fileAnswers.front();
    fileAnswers.pop_front();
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
    shown.push_back({QStringLiteral("document"), QString(), pathOrAddress, {}});
}

void ScriptedPrompt::startProgram(const QString& program)
{
    shown.push_back({QStringLiteral("program"), QString(), program, {}});
}
