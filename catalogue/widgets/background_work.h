#pragma once

#include <QEventLoop>
#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QThread;

// Long work run on a worker thread while the window's thread goes on turning
// its event loop: the window repaints, and Cancel answers at once.
//
// The work gets a Context and nothing of the window's: it opens its own
// database connection, reports its progress and looks at the cancel flag
// through the Context, and hands back what it found as its result. Progress
// reaches the window's thread as the signal progressed(), the latest figures
// only, however often the work reports them. The work ends on its own, or at
// the cancel flag when it next looks; an exception it throws is kept and
// thrown again on the window's thread (finish(), rethrow()), where the
// handler's error guard reports it like any other.
//
// One work at a time per object. Whoever waits for the end does so without
// blocking the window (finish() turns a local event loop), or hears of it
// through finished(). The object waits for a work still running when it is
// destroyed (after setting the cancel flag), so a form that owns one never
// goes before its work.
class BackgroundWork : public QObject {
    Q_OBJECT
public:
    // What the running work sees; every member may be called from its thread.
    class Context {
    public:
        // True once cancel() was called: the work should stop.
        bool cancelRequested() const { return cancel_.load(std::memory_order_relaxed); }
        // Hands the window's thread the work done so far and the whole.
        void progress(qint64 done, qint64 total);

    private:
        friend class BackgroundWork;
        explicit Context(BackgroundWork* owner) : owner_(owner) {}
        BackgroundWork* owner_;
        std::atomic<bool> cancel_{false};
        std::atomic<qint64> done_{0};
        std::atomic<qint64> total_{0};
        std::atomic<bool> progressPosted_{false};
    };
    using Work = std::function<void(Context&)>;

    explicit BackgroundWork(QObject* parent = nullptr);
    ~BackgroundWork() override;
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts the work on a thread of its own, the cancel flag cleared. Throws
    // std::logic_error while another work of this object runs.
    void start(Work work);
    // From start() until finished() was emitted (or finish() returned).
    bool isRunning() const { return running_; }
    // Sets the cancel flag; the work stops when it next looks.
    void cancel();
    bool cancelRequested() const { return context_.cancelRequested(); }

    // Waits for the end of the work turning a local event loop (with these
    // flags: ExcludeUserInputEvents keeps the user's input waiting while the
    // window still repaints), then throws what the work threw. Should the
    // loop be ended early (the program quits), the work is cancelled and
    // waited for. Returns at once when no work runs.
    void finish(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // After the end: throws what the work threw, once; nothing otherwise.
    void rethrow();

    // start() and finish() in one: runs `work(Context&)` and returns its result.
    template <typename Function>
    auto run(Function work, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
    {
        using Result = std::invoke_result_t<Function&, Context&>;
        if constexpr (std::is_void_v<Result>) {
            start([&work](Context& context) { work(context); });
            finish(flags);
        } else {
            // Written by the work, read once its thread has ended.
            std::optional<Result> result;
            start([&work, &result](Context& context) { result.emplace(work(context)); });
            finish(flags);
            return std::move(*result);
        }
    }

signals:
    // On the window's thread: the latest figures the work reported.
    void progressed(qint64 done, qint64 total);
    // On the window's thread, once the work has ended, however it ended.
    void finished();

private:
    void deliverProgress();
    // Joins the ended thread; emits finished().
    void ended();

    Context context_;
    std::unique_ptr<QThread> thread_;
    std::exception_ptr failure_;
    quint64 runs_ = 0;
    bool running_ = false;
    // The figures progressed() gave last in this run: a delivery that finds
    // the same figures (the worker posted it just before the previous one
    // read them) says nothing.
    qint64 heardDone_ = -1;
    qint64 heardTotal_ = -1;
};
