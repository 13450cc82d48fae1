#include "widgets/background_work.h"

#include <QMetaObject>
#include <QThread>

#include <stdexcept>

void BackgroundWork::Context::progress(qint64 done, qint64 total)
{
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
    // One delivery waits in the window's queue at a time; it reads the
    // latest figures when it runs.
    if (!progressPosted_.exchange(true, std::memory_order_acq_rel))
        QMetaObject::invokeMethod(
            owner_, [owner = owner_] { owner->deliverProgress(); }, Qt::QueuedConnection);
}

BackgroundWork::BackgroundWork(QObject* parent) : QObject(parent), context_(this) {}

BackgroundWork::~BackgroundWork()
{
    if (thread_) {
        cancel();
        thread_->wait();
    }
}

void BackgroundWork::start(Work work)
{
    if (thread_)
        throw std::logic_error("BackgroundWork::start: a work is running already");
    context_.cancel_.store(false);
    context_.done_.store(0);
    context_.total_.store(0);
    heardDone_ = heardTotal_ = -1;
    failure_ = nullptr;
    running_ = true;
    const quint64 run = ++runs_;
    thread_.reset(QThread::create([this, work = std::move(work)] {
        try {
            work(context_);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }));
    // Emitted on the worker's thread as it ends, heard on the window's. An
    // earlier work's signal that comes late is not this work's end.
    connect(thread_.get(), &QThread::finished, this, [this, run] {
        if (run == runs_ && thread_)
            ended();
    });
    thread_->start();
}

void BackgroundWork::cancel()
{
    context_.cancel_.store(true);
}

void BackgroundWork::deliverProgress()
{
    context_.progressPosted_.store(false, std::memory_order_release);
    if (!running_)
        return;
    const qint64 done = context_.done_.load(std::memory_order_relaxed);
    const qint64 total = context_.total_.load(std::memory_order_relaxed);
    if (done == heardDone_ && total == heardTotal_)
        return;
    heardDone_ = done;
    heardTotal_ = total;
    emit progressed(done, total);
}

void BackgroundWork::ended()
{
    thread_->wait();
    thread_.reset();
    running_ = false;
    emit finished();
}

void BackgroundWork::finish(QEventLoop::ProcessEventsFlags flags)
{
    if (thread_) {
        QEventLoop loop;
        connect(this, &BackgroundWork::finished, &loop, &QEventLoop::quit);
        // The work may have ended before the loop could hear of it.
        if (thread_->isFinished())
            ended();
        else
            loop.exec(flags);
        if (thread_) {
            // The loop was ended from outside (the program quits): the work
            // goes no further than its next look at the flag.
            cancel();
            ended();
        }
    }
    rethrow();
}

void BackgroundWork::rethrow()
{
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}
