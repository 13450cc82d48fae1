#include "main_window/book_list_reader.h"

#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// A read on the window's thread moves the progress bar this often (in steps of the whole).
constexpr int kProgressSteps = 100;

} // namespace

BookListReader::BookListReader(QObject* parent) : QObject(parent) {}

BookListReader::~BookListReader() = default;

std::shared_ptr<Connection> BookListReader::connectionFor(const QString& connectionString)
{
    if (!connection_ || connectionString_ != connectionString) {
        connection_.reset();
        connection_ = OwnConnectionOf(connectionString);
        connectionString_ = connectionString;
    }
    return connection_;
}

void BookListReader::prepare(const QString& connectionString, Warming warming)
{
    if (work_.isRunning() || (connection_ && connectionString_ == connectionString))
        return;
    work_.start([this, connectionString, warming = std::move(warming)](BackgroundWork::Context&) {
        const std::shared_ptr<Connection> connection = connectionFor(connectionString);
        if (warming)
            warming(connectionString, *connection);
    });
}

std::optional<std::vector<ListView_BookInfo>>
BookListReader::read(const QString& connectionString, const BookRowsRead& read, const ReadProgress& progress)
{
    const quint64 mine = ++reads_;
    const bool writing = Connection::WriteInFlight(DatabasePathOf(ParseConnectionString(connectionString)));
    if (reading_ || writing) {
        // Here and now, on the shared connection; the progress moves at
        // every hundredth of the rows only, so that a short read does not
        // spend its time painting.
        Dataset books(connectionString);
        int step = 1;
        const ReadProgress stepped{[&](int total) {
                                       step = std::max(1, total / kProgressSteps);
                                       if (progress.started)
                                           progress.started(total);
                                   },
                                   [&](int done) {
                                       if (done % step == 0 && progress.advanced)
                                           progress.advanced(done);
                                   }};
        return read(books, stepped);
    }

    // An opening begun ahead ends first. Its failure is not this read's: the
    // read opens again and meets its own.
    reading_ = true;
    try {
        work_.finish(QEventLoop::ExcludeUserInputEvents);
    } catch (...) {
        connection_.reset();
    }
    if (mine != reads_) {
        reading_ = false;
        return std::nullopt;
    }
    int shownTotal = -1;
    const QMetaObject::Connection heard =
        connect(&work_, &BackgroundWork::progressed, this, [&progress, &shownTotal](qint64 done, qint64 total) {
            if (total != shownTotal) {
                shownTotal = static_cast<int>(total);
                if (progress.started)
                    progress.started(shownTotal);
            }
            if (progress.advanced)
                progress.advanced(static_cast<int>(done));
        });
    const auto ended = qScopeGuard([this, heard] {
        disconnect(heard);
        reading_ = false;
    });
    // The last figures the read reported: written by the worker, read once
    // it has ended.
    int lastTotal = -1, lastDone = 0;
    std::vector<ListView_BookInfo> rows = work_.run(
        [this, connectionString, &read, &lastTotal, &lastDone](BackgroundWork::Context& context) {
            Dataset books(connectionFor(connectionString));
            const ReadProgress reported{[&](int all) {
                                            lastTotal = all;
                                            context.progress(0, all);
                                        },
                                        [&](int done) {
                                            lastDone = done;
                                            context.progress(done, lastTotal);
                                        }};
            std::vector<ListView_BookInfo> rows = read(books, reported);
            // The texts the filter box finds rows by, made here rather than
            // at the first keystroke on the window's thread.
            for (const ListView_BookInfo& row : rows)
                row.findingText();
            return rows;
        },
        QEventLoop::ExcludeUserInputEvents);
    if (mine != reads_)
        return std::nullopt;
    // A read quicker than the window's look at its progress still ends with
    // the bar where the read got to.
    if (lastTotal >= 0) {
        if (lastTotal != shownTotal && progress.started)
            progress.started(lastTotal);
        if (progress.advanced)
            progress.advanced(lastDone);
    }
    return rows;
}
