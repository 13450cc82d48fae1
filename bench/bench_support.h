#pragma once

// What the benchmark programs share: the process's memory figures and timing.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

// A figure of /proc/self/status in KB ("VmRSS", "VmHWM"), -1 when missing.
inline long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Starts the peak (VmHWM) afresh from the present memory.
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double Ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

#ifdef TOMEKEEP_MAKE_CATALOGUE
// Writes a generated catalogue with make_catalogue, in a process of its own
// (so that its memory does not count in the bench's); false when it failed.
inline bool WriteGeneratedCatalogue(const QString& file, const QString& books, const QString& categories,
                                    const QStringList& more = {})
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(TOMEKEEP_MAKE_CATALOGUE),
                 QStringList{QStringLiteral("--generate"), file, QStringLiteral("--books"), books,
                             QStringLiteral("--categories"), categories} +
                     more);
    if (writer.waitForFinished(-1) && writer.exitCode() == 0)
        return true;
    std::fprintf(stderr, "make_catalogue failed for %s\n", qPrintable(file));
    return false;
}
#endif
