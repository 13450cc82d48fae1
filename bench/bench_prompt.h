#pragma once

// The prompt seam of the benchmark programs that drive the windows.

#include "common/prompt.h"

#include <QString>

#include <cstdio>
#include <optional>

// Answers every file dialog with the next path it is given, and prints what
// else the program says.
class BenchPrompt final : public Prompt {
public:
    QString nextFile;
    int errors = 0;

    void errorReport(const QString&, const QString& text) override
    {
        ++errors;
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    void messageBox(const QString&, const QString&) override {}
    bool warningQuestion(const QString&, const QString&, Default) override { return true; }
    std::optional<QString> openFileName(const FileDialogRequest&) override { return nextFile; }
    std::optional<QString> saveFileName(const FileDialogRequest&) override { return nextFile; }
    void openDocument(const QString&) override {}
    void startProgram(const QString&) override {}
};
