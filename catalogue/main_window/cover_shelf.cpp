// The covers of the book list's icon views: read and decoded on a worker,
// kept in a cache bounded by bytes, painted with the book's loan state.

#include "main_window/cover_shelf.h"

#include "database/connection.h"
#include "database/dataset.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRect>

#include <algorithm>
#include <charconv>
#include <utility>

namespace {

// The stored cover of a book, decoded and fitted into `box` (device pixels)
// keeping its proportions; a null picture for a book without one, or whose
// bytes are no JPEG that can be read. Runs on the worker.
QImage ReadCover(const std::shared_ptr<Connection>& connection, qint64 book, QSize box)
{
    Dataset row(connection);
    row.setCommandText(QStringLiteral("select * from Book where Book_ID=?1"));
    row.setParameter(1, QString::number(book));
    row.open();
    if (row.recordCount() == 0)
        return {};
    const Field image = row.fieldByName(QStringLiteral("Book_Image"));
    if (image.blobSize() == 0)
        return {};
    const QByteArray bytes = image.asBytes();
    row.close();
    QImage picture;
    try {
        // Every cover the program stores has the cover frame's proportions.
        // The decoder scales it down to about twice the size shown, which
        // the smooth scaling below halves into a sharper picture than a
        // decode at the size itself would give; a picture of other
        // proportions comes somewhat larger.
        picture = DecodeJpeg(bytes, QSize(kCoverWidth, kCoverHeight).scaled(box * 2, Qt::KeepAspectRatio));
    } catch (const JpegError&) {
        return {};
    }
    const QSize fitted = picture.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

qint64 BookKeyOf(std::string_view bookId)
{
    qint64 key = 0;
    const auto [end, error] = std::from_chars(bookId.data(), bookId.data() + bookId.size(), key);
    return error == std::errc() && end == bookId.data() + bookId.size() && key > 0 ? key : 0;
}

void PaintCover(QPainter* painter, const QRect& place, const QPixmap& cover, const QIcon* badge,
                const QPalette& palette, bool selected)
{
    const QSize size = cover.deviceIndependentSize().toSize();
    const QRect shown(
        QPoint(place.x() + (place.width() - size.width()) / 2, place.y() + (place.height() - size.height()) / 2), size);
    painter->save();
    painter->drawPixmap(shown.topLeft(), cover);
    if (selected) {
        QColor tint = palette.color(QPalette::Highlight);
        tint.setAlphaF(0.3f);
        painter->fillRect(shown, tint);
    }
    // Just outside the cover.
    painter->setPen(palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(shown.adjusted(-1, -1, 0, 0));
    if (badge) {
        // The loan icon as the other views show it, on the base colour as
        // there, ringed in the text colour so that it stands apart from any
        // cover; its lower edge on the cover's, reaching out past its right.
        constexpr int kPlate = 18;
        constexpr int kOutside = 8;
        const QRect plate(shown.right() + kOutside - kPlate + 1, shown.bottom() - kPlate + 1, kPlate, kPlate);
        QColor ring = palette.color(QPalette::Text);
        ring.setAlphaF(0.6f);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(ring, 1.0));
        painter->setBrush(palette.color(QPalette::Base));
        painter->drawRoundedRect(QRectF(plate).adjusted(0.5, 0.5, -0.5, -0.5), 3.0, 3.0);
        badge->paint(painter, plate.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

// ---------------------------------------------------------------- CoverShelf

CoverShelf::CoverShelf(QString connectionString, QObject* parent)
    : QObject(parent), connectionString_(std::move(connectionString))
{
}

CoverShelf::~CoverShelf()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // work_ goes first of the members and waits for the worker.
}

void CoverShelf::start()
{
    if (started_)
        return;
    started_ = true;
    work_.start([this](BackgroundWork::Context&) { serve(); });
}

QPixmap CoverShelf::cover(qint64 book, int row, QSize box, qreal pixelRatio)
{
    const QSize device = (QSizeF(box) * pixelRatio).toSize();
    if (device != box_ || pixelRatio != pixelRatio_) {
        forgetAll();
        box_ = device;
        pixelRatio_ = pixelRatio;
    }
    if (const auto found = entries_.find(book); found != entries_.end()) {
        used_.splice(used_.begin(), used_, found->second);
        return found->second->cover;
    }
    if (book > 0 && !device.isEmpty())
        ask(book, row);
    return {};
}

std::optional<QPixmap> CoverShelf::held(qint64 book) const
{
    const auto found = entries_.find(book);
    if (found == entries_.end())
        return std::nullopt;
    return found->second->cover;
}

void CoverShelf::ask(qint64 book, int row)
{
    if (const auto asked = pending_.find(book); asked != pending_.end()) {
        asked->second = row;
        // Asked again while it waits: it is wanted now, it goes first.
        const std::lock_guard lock(mutex_);
        const auto queued =
            std::find_if(queue_.begin(), queue_.end(), [book](const Request& request) { return request.book == book; });
        if (queued != queue_.end() && queued != queue_.begin()) {
            const Request request = *queued;
            queue_.erase(queued);
            queue_.push_front(request);
        }
        return;
    }
    pending_.emplace(book, row);
    {
        const std::lock_guard lock(mutex_);
        queue_.push_front({book, box_, pixelRatio_});
        while (queue_.size() > kMostQueued) {
            pending_.erase(queue_.back().book);
            queue_.pop_back();
        }
    }
    wake_.notify_one();
    start();
}

void CoverShelf::hold()
{
    const std::lock_guard lock(mutex_);
    held_ = true;
}

void CoverShelf::release()
{
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
    }
    wake_.notify_one();
}

void CoverShelf::serve()
{
    std::shared_ptr<Connection> connection;
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || (!held_ && !queue_.empty()); });
            if (stopping_)
                return;
            request = queue_.front();
            queue_.pop_front();
        }
        const quint64 generation = generation_.load();
        QImage picture;
        bool failed = false;
        try {
            if (!connection) {
                // Each cover is read once and then held decoded: the
                // connection keeps few pages, where the list's reading
                // connection keeps the catalogue's rows.
                connection = OwnConnectionOf(connectionString_);
                connection->exec("PRAGMA cache_size=-2048");
            }
            picture = ReadCover(connection, request.book, request.box);
            picture.setDevicePixelRatio(request.pixelRatio);
        } catch (...) {
            // The catalogue could not be read: nothing is remembered, the row
            // asks again when it next paints, through a connection opened afresh.
            failed = true;
            connection.reset();
        }
        QMetaObject::invokeMethod(
            this,
            [this, book = request.book, generation, failed, picture = std::move(picture)] {
                deliver(book, generation, failed, picture);
            },
            Qt::QueuedConnection);
    }
}

void CoverShelf::deliver(qint64 book, quint64 generation, bool failed, const QImage& picture)
{
    int row = -1;
    if (const auto asked = pending_.find(book); asked != pending_.end()) {
        row = asked->second;
        pending_.erase(asked);
    }
    if (failed)
        return;
    if (generation != generation_.load()) {
        // Read before the book (or every book) was forgotten: it may show
        // what is no longer stored. Its row paints again and asks afresh.
        emit coverArrived(book, row);
        return;
    }
    if (picture.isNull()) {
        keep(book, QPixmap()); // the row shows the book picture already
        return;
    }
    keep(book, QPixmap::fromImage(picture));
    emit coverArrived(book, row);
}

void CoverShelf::keep(qint64 book, QPixmap cover)
{
    if (const auto found = entries_.find(book); found != entries_.end()) {
        bytesHeld_ -= found->second->bytes;
        used_.erase(found->second);
        entries_.erase(found);
    }
    // A null pixmap has no pixels (its depth is 0).
    const qint64 bytes = kBytesOfEntry + static_cast<qint64>(cover.width()) * cover.height() * cover.depth() / 8;
    used_.push_front({book, std::move(cover), bytes});
    entries_.emplace(book, used_.begin());
    bytesHeld_ += bytes;
    evict();
}

void CoverShelf::evict()
{
    // The newest stays whatever the bound: a cover let go as it came would
    // be asked for again at once.
    while (bytesHeld_ > byteLimit_ && used_.size() > 1) {
        const Entry& oldest = used_.back();
        bytesHeld_ -= oldest.bytes;
        entries_.erase(oldest.book);
        used_.pop_back();
    }
}

void CoverShelf::setByteLimit(qint64 bytes)
{
    byteLimit_ = bytes;
    evict();
}

void CoverShelf::forget(qint64 book)
{
    ++generation_;
    if (const auto found = entries_.find(book); found != entries_.end()) {
        bytesHeld_ -= found->second->bytes;
        used_.erase(found->second);
        entries_.erase(found);
    }
}

void CoverShelf::forgetAll()
{
    ++generation_;
    used_.clear();
    entries_.clear();
    bytesHeld_ = 0;
    dropRequests();
}

void CoverShelf::dropRequests()
{
    const std::lock_guard lock(mutex_);
    for (const Request& request : queue_)
        pending_.erase(request.book);
    queue_.clear();
}
