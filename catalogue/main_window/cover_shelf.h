#pragma once

#include "widgets/background_work.h"

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

class QIcon;
class QImage;
class QPainter;
class QPalette;
class QRect;

// The key of a book as the list's ID column holds it; 0 when the text is no key.
qint64 BookKeyOf(std::string_view bookId);

// Paints a cover centred in an icon's place, with a hairline frame so that a
// pale cover keeps its edges on a pale background; a selected cover is tinted
// with the selection's colour, as the views tint a selected icon. `badge`,
// when given, is the book's loan icon, drawn small on a plate of the base
// colour over the cover's lower right corner (reaching out past its edge),
// so that a lent book says so on its cover too.
void PaintCover(QPainter* painter, const QRect& place, const QPixmap& cover, const QIcon* badge,
                const QPalette& palette, bool selected);

// The covers the book list's "Big Icon" view shows, read and decoded on a
// worker of its own, kept in a bounded cache.
//
// The view asks for the cover of a book when it paints its row: a cover the
// shelf holds comes back at once; otherwise the request joins a queue and a
// null pixmap comes back (the view paints the book picture). The worker reads
// the cover through a connection to the catalogue of its own (opened at the
// first request and kept), decodes it scaled down by the decoder itself and
// fits it into the icon's size; the window's thread takes it in and hears
// coverArrived(), and the row repaints.
//
// The newest request is served first, and the queue holds at most
// kMostQueued requests: a fast scroll drops the requests of the rows it went
// past instead of reading them all. A book without a cover, or whose picture
// does not decode, is remembered as such and shows the book picture; nothing
// is reported (the details panel and the edit form say what they can of it).
//
// The cache is bounded by bytes, not by count: a cover's size follows the
// icon size and the screen's pixel ratio, and the bound holds the memory
// whatever they are. The covers used longest ago go first.
class CoverShelf : public QObject {
    Q_OBJECT
public:
    // The default bound: 8 MB, some 2,400 covers of 32 pixels (600 at twice
    // the pixel ratio), a dozen pages of a large window.
    static constexpr qint64 kDefaultByteLimit = 8ll * 1024 * 1024;
    // What every book held counts against the bound besides its cover's
    // pixels: the nodes of the cache's list and index, the pixmap's own.
    static constexpr qint64 kBytesOfEntry = 128;
    // The most requests that wait; the oldest goes when another comes.
    static constexpr std::size_t kMostQueued = 512;

    explicit CoverShelf(QString connectionString, QObject* parent = nullptr);
    // Stops the worker (after the read under way, if any) and waits for it.
    ~CoverShelf() override;
    CoverShelf(const CoverShelf&) = delete;
    CoverShelf& operator=(const CoverShelf&) = delete;

    // While a backup copies the catalogue the shelf starts no read: a reader
    // would tidy away a journal a crashed writer left (the copy refuses to
    // run beside one). A read under way ends on its own, without waiting
    // for the window; the requests wait until release().
    void hold();
    void release();

    // The cover of a book fitted into `box` (logical pixels, drawn at
    // `pixelRatio`), keeping its proportions; a null pixmap when the book
    // has none or its cover has not come yet (it is asked for then). `row`
    // is where the asking view shows the book; coverArrived() hands it back.
    // Another box or ratio than before forgets every cover held.
    QPixmap cover(qint64 book, int row, QSize box, qreal pixelRatio);

    // What the shelf holds of a book, without asking for it: nothing when it
    // holds nothing, a null pixmap for a book without a (readable) cover.
    std::optional<QPixmap> held(qint64 book) const;

    // The book's cover changed, or the book is gone: what is held of it, and
    // what is read of it now, is forgotten.
    void forget(qint64 book);
    // Every cover held is forgotten, and every request.
    void forgetAll();
    // The requests that wait are dropped (the rows they were for are gone);
    // the covers held stay.
    void dropRequests();

    void setByteLimit(qint64 bytes);
    qint64 byteLimit() const { return byteLimit_; }
    // What the cache holds now, in bytes, and how many books it remembers.
    qint64 bytesHeld() const { return bytesHeld_; }
    std::size_t booksHeld() const { return entries_.size(); }
    // Requests asked for and not yet answered (waiting or being read).
    std::size_t pendingCount() const { return pending_.size(); }

signals:
    // A cover came for a book and is held now (or one read before its
    // change came and was let go, so that it is asked for again): its row
    // should repaint. `row` is the row given with the latest request, -1
    // when none is known any more.
    void coverArrived(qint64 book, int row);

private:
    struct Request {
        qint64 book = 0;
        QSize box; // device pixels
        qreal pixelRatio = 1.0;
    };
    struct Entry {
        qint64 book = 0;
        QPixmap cover; // null: the book has no cover that can be shown
        qint64 bytes = 0;
    };

    // Starts the worker, at the first request. Nothing when it runs already.
    void start();
    // On the worker: serves requests until the shelf stops.
    void serve();
    // On the window's thread: takes in what the worker read.
    void deliver(qint64 book, quint64 generation, bool failed, const QImage& picture);
    void keep(qint64 book, QPixmap cover);
    void evict();
    void ask(qint64 book, int row);

    const QString connectionString_;
    // The cache, most recently used first, and its index.
    std::list<Entry> used_;
    std::unordered_map<qint64, std::list<Entry>::iterator> entries_;
    qint64 bytesHeld_ = 0;
    qint64 byteLimit_ = kDefaultByteLimit;
    QSize box_;            // device pixels of the covers held
    qreal pixelRatio_ = 0; // their pixel ratio
    // The books asked for and not answered yet, with the row last given.
    std::unordered_map<qint64, int> pending_;
    bool started_ = false;

    // Shared with the worker.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_; // newest first
    bool stopping_ = false;
    bool held_ = false;
    // Counts the forgettings: what was read before the latest one may be
    // out of date and is not kept.
    std::atomic<quint64> generation_{0};

    // Last, so that it goes first: its end waits for the worker.
    BackgroundWork work_;
};
