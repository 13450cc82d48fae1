/*
 * Runs CompactDatabaseFile on a std::thread and keeps what it throws. It queues ended() back to
 * this object's thread, where the worker is joined, running_ is cleared and finished() is emitted.
 * waitWithEvents turns a local event loop until then.
 */
#include "main_window/background_compaction.h"

#include "database/compaction.h"

#include <QEventLoop>

#include <utility>

BackgroundCompaction::BackgroundCompaction(QObject* parent) : QObject(parent) {}

BackgroundCompaction::~BackgroundCompaction()
{
    if (worker_.joinable())
        worker_.join();
}

void BackgroundCompaction::start(const QString& database, const QString& password)
{
    // A second start is allowed only after ended() has joined the previous worker.
    Q_ASSERT(!running_ && !worker_.joinable());
    error_ = nullptr;
    running_ = true;
    worker_ = std::thread([this, database, password] {
        try {
            CompactDatabaseFile(database, password);
        } catch (...) {
            error_ = std::current_exception();
        }
        // Dropped unheard when this object is gone, which joined the worker first.
        QMetaObject::invokeMethod(this, &BackgroundCompaction::ended, Qt::QueuedConnection);
    });
}

void BackgroundCompaction::ended()
{
    if (!running_)
        return; // already taken over by waitWithEvents()
    if (worker_.joinable())
        worker_.join();
    running_ = false;
    emit finished();
}

void BackgroundCompaction::waitWithEvents()
{
    if (running_) {
        QEventLoop loop;
        connect(this, &BackgroundCompaction::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The loop was quit by something other than finished(). ended() then blocks on the join and
    // emits finished(); the queued call arriving later returns at once.
    if (running_)
        ended();
}

void BackgroundCompaction::rethrowError()
{
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}
