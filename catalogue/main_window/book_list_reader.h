#pragma once

#include "main_window/book_rows.h"
#include "widgets/background_work.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Connection;
class Dataset;

// Progress of a read: the rows to read, then how many were read. Either may
// be left empty.
struct ReadProgress {
    std::function<void(int total)> started;
    std::function<void(int done)> advanced;
};

// What fills the book list: reads rows through a dataset it is given (not
// yet opened; the read sets its statement), reporting its progress. It runs
// on a worker thread, so it must touch nothing of the window's.
using BookRowsRead = std::function<std::vector<ListView_BookInfo>(Dataset& books, const ReadProgress& progress)>;

// Reads the rows the book list is filled with on a worker thread, through a
// connection to the catalogue of its own (opened once and kept: deriving the
// key is slow), while the window's thread turns its event loop with the
// user's input held back: the window repaints and the progress bar moves,
// and a click or key waits for the list it is meant for.
//
// It reads on the window's thread, through the shared connection, instead:
// - while a write of this program is under way, whose rows only the shared
//   connection sees yet;
// - when a read begins while an earlier one waits (from an event handled
//   meanwhile): the later read fills the list, and the earlier one then
//   returns nothing, so that its rows never go in after the later ones.
class BookListReader : public QObject {
public:
    explicit BookListReader(QObject* parent = nullptr);
    // Waits for a read or an opening under way.
    ~BookListReader() override;
    BookListReader(const BookListReader&) = delete;
    BookListReader& operator=(const BookListReader&) = delete;

    // Work done on the worker right after the opening, through the new
    // connection: what reads much of the catalogue there leaves its pages
    // in the connection's cache for the first read.
    using Warming = std::function<void(const QString& connectionString, Connection& connection)>;
    // Opens the connection on a worker thread ahead of the first read, runs
    // `warming` through it, and returns at once. A failure is left for the
    // first read to meet (it opens again).
    void prepare(const QString& connectionString, Warming warming = {});

    // Runs `read` and returns its rows; nothing when a later read took its
    // place. `progress` hears on the window's thread how far it got (on a
    // worker, not every row: the latest figures whenever the window looks).
    // An exception of the read is thrown again here.
    std::optional<std::vector<ListView_BookInfo>> read(const QString& connectionString, const BookRowsRead& read,
                                                       const ReadProgress& progress);

    // True while a read runs on the worker.
    bool isReading() const { return reading_; }

private:
    std::shared_ptr<Connection> connectionFor(const QString& connectionString);

    // Touched by one thread at a time: the worker while one runs, the
    // window's thread otherwise.
    std::shared_ptr<Connection> connection_;
    QString connectionString_;
    bool reading_ = false;
    // Counts the reads begun; a read whose number is no longer the latest
    // when it ends was taken over.
    quint64 reads_ = 0;
    // Last, so that it goes first: its end waits for the worker, which may
    // still use the members above.
    BackgroundWork work_;
};
