#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <thread>

// The start's compaction of the catalogue (CompactDatabaseFile) on a worker
// thread of its own, while the window's thread goes on handling events. The
// worker opens its own connection; the window's thread hears of the end
// through finished() and takes over an error there.
class BackgroundCompaction : public QObject {
    Q_OBJECT
public:
    explicit BackgroundCompaction(QObject* parent = nullptr);
    // Waits for a compaction under way: it is never cut off half-way (the
    // file is replaced whole or not at all, and its temporary file goes).
    ~BackgroundCompaction() override;
    BackgroundCompaction(const BackgroundCompaction&) = delete;
    BackgroundCompaction& operator=(const BackgroundCompaction&) = delete;

    // Starts the compaction; finished() follows on this object's thread.
    void start(const QString& database, const QString& password);
    // True from start() until finished() is emitted.
    bool isRunning() const { return running_; }
    // Runs an event loop of this thread until the compaction has ended (at
    // once when none runs). Should the loop be told to quit before, waits
    // for the worker without it.
    void waitWithEvents();
    // After the end: rethrows what the compaction threw, once.
    void rethrowError();

signals:
    void finished();

private:
    void ended();

    std::thread worker_;
    std::exception_ptr error_;
    bool running_ = false;
};
