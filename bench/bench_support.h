#pragma once

// What the benchmark programs share: the process's memory figures and timing.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>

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

// The 10 ms timer on the window's thread and the longest gap between its
// ticks, from start() to stop(); also the longest of the gaps that ended
// while `busy` said the work still ran.
class StallMeter {
public:
    explicit StallMeter(std::function<bool()> busy = {}) : busy_(std::move(busy))
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ = longestBusy_ = 0;
        ticks_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }
    double longestBusyMs() const { return static_cast<double>(longestBusy_) / 1e6; }
    int ticks() const { return ticks_; }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        const qint64 gap = now - last_;
        longest_ = std::max(longest_, gap);
        if (busy_ && busy_())
            longestBusy_ = std::max(longestBusy_, gap);
        last_ = now;
        ++ticks_;
    }

    std::function<bool()> busy_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    qint64 longestBusy_ = 0;
    int ticks_ = 0;
};

// Runs this program again with the arguments `mode` and `file`, in a process
// of its own (so that its figures are its own), and reads the figures it
// prints as lines "name=value".
inline std::map<std::string, double> FiguresOfChild(const QString& mode, const QString& file)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, file});
    child.waitForFinished(-1);
    std::map<std::string, double> figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            figures[line.left(eq).toStdString()] = line.mid(eq + 1).toDouble();
    }
    if (child.exitCode() != 0 || figures.empty())
        std::fprintf(stderr, "measuring %s failed\n", qPrintable(file));
    return figures;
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
