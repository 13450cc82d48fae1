#include "printing/list_printing.h"

#include "database/errors.h"
#include "database/file_ops.h"
#include "import_export/transfer_run.h"
#include "widgets/line_boxes.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QLocale>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace {

// The list's texts as printed: no longer than a cell of the list shows them,
// line breaks kept as breaks within the cell.
QString CellText(const PrintedList& list, qsizetype row, int column)
{
    QString text = list.text(row, column);
    if (text.size() > kLongestCellText)
        text = Shortened(text, kLongestCellText);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.remove(QLatin1Char('\r'));
    return text;
}

// The fonts and measures of the list on a device, in the device's own units.
struct Measures {
    explicit Measures(const QPaintDevice& device, bool covers)
    {
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(8.5);
        bold = font;
        bold.setBold(true);
        headingFont = bold;
        headingFont.setPointSizeF(11);
        line = QFontMetricsF(font, &device).height();
        pad = std::ceil(line * 0.2);
        // Covers: a small picture at the start of each row.
        if (covers) {
            coverSize = QSizeF(line * 2.6, line * 3.6);
            coverColumn = coverSize.width() + 2 * pad;
        }
    }

    // The narrowest each column may be: its header's longest word, whole, in
    // the bold font, and the cell's padding either side.
    std::vector<double> headerMinimums(const QPaintDevice& device, const PrintedList& list) const
    {
        const QFontMetricsF metrics(bold, &device);
        std::vector<double> minimums;
        for (const PrintedColumn& column : list.columns) {
            double longest = 0;
            for (const QString& word : column.header.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                longest = std::max(longest, metrics.horizontalAdvance(word));
            // A unit to spare: the layout measures in fixed point, and a word
            // a hair wider than its line would break.
            minimums.push_back(std::ceil(longest) + 1 + 2 * pad);
        }
        return minimums;
    }

    QFont font, bold, headingFont;
    double line = 0, pad = 0;
    QSizeF coverSize;
    double coverColumn = 0; // the covers' width at the start of each row, if any
};

// The columns' widths on paper: `room` shared in the proportions of their
// widths on screen, but no column narrower than its minimum. What the narrow
// ones need is taken off the widest: those are cut down to one common width
// (never below their own minimum) until the columns fill the room again. When
// even the minimums do not fit, each column gets its minimum scaled down to
// the room, and a header's word may break.
std::vector<double> ColumnWidths(const PrintedList& list, const std::vector<double>& minimums, double room)
{
    double total = 0;
    for (const PrintedColumn& column : list.columns)
        total += std::max(column.width, 1);
    std::vector<double> widths;
    for (const PrintedColumn& column : list.columns)
        widths.push_back(room * std::max(column.width, 1) / std::max(total, 1.0));
    const double needed = std::accumulate(minimums.begin(), minimums.end(), 0.0);
    if (needed >= room) {
        for (std::size_t i = 0; i < widths.size(); ++i)
            widths[i] = minimums[i] * room / needed;
        return widths;
    }
    auto levelled = [&](double level) {
        std::vector<double> out(widths.size());
        for (std::size_t i = 0; i < widths.size(); ++i)
            out[i] = std::max(minimums[i], std::min(widths[i], level));
        return out;
    };
    auto sum = [](const std::vector<double>& values) { return std::accumulate(values.begin(), values.end(), 0.0); };
    // The common width of the widest columns: the largest that still fits.
    double low = 0, high = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    if (sum(levelled(high)) <= room)
        return widths; // every column is as wide as its header already
    for (int step = 0; step < 64; ++step) {
        const double middle = (low + high) / 2;
        (sum(levelled(middle)) <= room ? low : high) = middle;
    }
    return levelled(low);
}

// Where everything goes on a page, in the device's own units.
class PageLayout {
public:
    PageLayout(QPaintDevice& device, const PrintedList& list)
        : device_(device), list_(list), measures_(device, static_cast<bool>(list.cover)), font_(measures_.font),
          bold_(measures_.bold), headingFont_(measures_.headingFont), line_(measures_.line), pad_(measures_.pad),
          coverSize_(measures_.coverSize)
    {
        area_ = QRectF(0, 0, device.width(), device.height());
        headingHeight_ = QFontMetricsF(headingFont_, &device).height() + 2 * pad_;
        footHeight_ = line_ + 2 * pad_;
        // The columns share what the covers leave.
        const double left = measures_.coverColumn;
        widths_ = ColumnWidths(list, measures_.headerMinimums(device, list), area_.width() - left);
        double x = left;
        for (const double width : widths_) {
            x_.push_back(x);
            x += width;
        }
        kept_.resize(widths_.size() * 2);
        headerHeight_ = rowHeightOf([&](int column) { return list.columns[column].header; }, true, false);
        body_ = area_.height() - headingHeight_ - headerHeight_ - footHeight_;
    }

    double body() const { return body_; }
    double rowHeight(qsizetype row) const
    {
        return std::min(rowHeightOf([&](int column) { return CellText(list_, row, column); }, false,
                                    static_cast<bool>(list_.cover)),
                        body_);
    }

    void paintPage(QPainter& painter, const QString& heading, int page, int pages, qsizetype from, qsizetype to,
                   const std::vector<double>& heights) const
    {
        // The heading, cut to the page's width.
        painter.setFont(headingFont_);
        painter.setPen(Qt::black);
        const QFontMetricsF headingMetrics(headingFont_, &device_);
        painter.drawText(QPointF(0, pad_ + headingMetrics.ascent()),
                         headingMetrics.elidedText(heading, Qt::ElideMiddle, area_.width()));
        double y = headingHeight_;
        // The columns' names, over a rule.
        Glyphs glyphs;
        painter.setFont(bold_);
        paintRow(painter, glyphs, [&](int column) { return list_.columns[column].header; }, true, y, headerHeight_, {});
        y += headerHeight_;
        painter.setPen(QPen(Qt::black, std::max(1.0, pad_ / 4)));
        painter.drawLine(QPointF(0, y), QPointF(area_.width(), y));
        // The rows, then the rules between them in one go (a change of pen
        // for each would cost a change of the page's state each).
        std::vector<QLineF> rules;
        rules.reserve(static_cast<std::size_t>(to - from));
        painter.setFont(font_);
        for (qsizetype row = from; row < to; ++row) {
            const double height = heights[static_cast<std::size_t>(row)];
            QImage cover;
            if (list_.cover)
                cover = list_.cover(row);
            paintRow(
                painter, glyphs, [&](int column) { return CellText(list_, row, column); }, false, y, height, cover);
            y += height;
            rules.emplace_back(QPointF(0, y), QPointF(area_.width(), y));
        }
        glyphs.draw(painter);
        painter.setPen(QPen(Qt::lightGray, std::max(1.0, pad_ / 6)));
        painter.drawLines(rules.data(), static_cast<int>(rules.size()));
        // The page's number at its foot.
        painter.setFont(font_);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, area_.height() - footHeight_, area_.width(), footHeight_), Qt::AlignCenter,
                         QStringLiteral("Page %1 of %2").arg(QLocale().toString(page), QLocale().toString(pages)));
    }

private:
    // A cell's text laid out in its column's width: its glyphs, placed, and
    // its height. Kept for the texts met again (a category, an author, a
    // loan state): a text is shaped once, not once a row.
    struct LaidOut {
        QList<QGlyphRun> runs;
        double height = 0;
    };
    static constexpr qsizetype kKeptTexts = 4096; // a column's, at most

    const LaidOut& laidOut(int column, const QString& text, bool bold) const
    {
        QHash<QString, LaidOut>& kept = kept_[static_cast<std::size_t>(column) * 2 + (bold ? 1 : 0)];
        if (const auto found = kept.constFind(text); found != kept.cend())
            return *found;
        if (kept.size() >= kKeptTexts)
            kept.clear();
        QTextLayout layout(text, bold ? bold_ : font_, &device_);
        QTextOption option;
        // A word longer than the column breaks where it must.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        const double width = std::max(widths_[static_cast<std::size_t>(column)] - 2 * pad_, 1.0);
        double height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        LaidOut out;
        out.runs = layout.glyphRuns();
        out.height = std::max(height, line_);
        return *kept.insert(text, std::move(out));
    }

    template <typename Texts>
    double rowHeightOf(const Texts& texts, bool bold, bool withCover) const
    {
        double tallest = line_;
        for (int column = 0; column < static_cast<int>(widths_.size()); ++column) {
            const QString text = texts(column);
            if (!text.isEmpty())
                tallest = std::max(tallest, laidOut(column, text, bold).height);
        }
        if (withCover)
            tallest = std::max(tallest, coverSize_.height());
        return tallest + 2 * pad_;
    }

    // The glyphs of a page, gathered by font and drawn in one go at its end:
    // one run a font instead of one a cell.
    class Glyphs {
    public:
        void add(const QGlyphRun& run, QPointF at)
        {
            const QRawFont font = run.rawFont();
            auto bucket =
                std::find_if(buckets_.begin(), buckets_.end(), [&font](const Bucket& b) { return b.font == font; });
            if (bucket == buckets_.end()) {
                buckets_.push_back({font, {}, {}});
                bucket = std::prev(buckets_.end());
            }
            bucket->indexes += run.glyphIndexes();
            for (const QPointF& position : run.positions())
                bucket->positions.push_back(position + at);
        }
        void draw(QPainter& painter)
        {
            for (const Bucket& bucket : buckets_) {
                QGlyphRun run;
                run.setRawFont(bucket.font);
                run.setGlyphIndexes(bucket.indexes);
                run.setPositions(bucket.positions);
                painter.drawGlyphRun(QPointF(0, 0), run);
            }
            buckets_.clear();
        }

    private:
        struct Bucket {
            QRawFont font;
            QList<quint32> indexes;
            QList<QPointF> positions;
        };
        std::vector<Bucket> buckets_;
    };

    template <typename Texts>
    void paintRow(QPainter& painter, Glyphs& glyphs, const Texts& texts, bool bold, double y, double height,
                  const QImage& cover) const
    {
        if (!cover.isNull()) {
            const QSizeF fitted = QSizeF(cover.size()).scaled(coverSize_, Qt::KeepAspectRatio);
            painter.drawImage(QRectF(QPointF(pad_, y + pad_), fitted), cover);
        }
        for (int column = 0; column < static_cast<int>(widths_.size()); ++column) {
            const QString text = texts(column);
            if (text.isEmpty())
                continue;
            const LaidOut& text_ = laidOut(column, text, bold);
            const QRectF cell(x_[static_cast<std::size_t>(column)] + pad_, y + pad_,
                              std::max(widths_[static_cast<std::size_t>(column)] - 2 * pad_, 1.0), height - 2 * pad_);
            // A row taller than the page is cut at its foot.
            if (text_.height <= cell.height() + pad_) {
                for (const QGlyphRun& run : text_.runs)
                    glyphs.add(run, cell.topLeft());
                continue;
            }
            painter.save();
            painter.setClipRect(cell);
            for (const QGlyphRun& run : text_.runs)
                painter.drawGlyphRun(cell.topLeft(), run);
            painter.restore();
        }
    }

    QPaintDevice& device_;
    const PrintedList& list_;
    const Measures measures_;
    const QFont &font_, &bold_, &headingFont_;
    const double line_, pad_;
    QRectF area_;
    double headingHeight_ = 0, headerHeight_ = 0, footHeight_ = 0, body_ = 0;
    const QSizeF coverSize_;
    std::vector<double> x_, widths_;
    mutable std::vector<QHash<QString, LaidOut>> kept_; // by column, plain and bold
};

} // namespace

QString PrintedHeading(const PrintedList& list)
{
    QString heading =
        QStringLiteral("%1 \u2014 %2 \u2014 %3")
            .arg(list.heading, QLocale().toString(list.date, QLocale::ShortFormat), BookCountText(list.rowCount));
    if (!list.filter.isEmpty())
        heading += QStringLiteral(" \u2014 filter: \u201c%1\u201d").arg(Shortened(list.filter, 60));
    return heading;
}

QPageLayout::Orientation PrintedOrientation(const QPagedPaintDevice& device, const PrintedList& list)
{
    QPageLayout portrait = device.pageLayout();
    portrait.setOrientation(QPageLayout::Portrait);
    const int resolution = device.logicalDpiX();
    const Measures measures(device, static_cast<bool>(list.cover));
    const double room = portrait.paintRectPixels(resolution).width() - measures.coverColumn;
    const std::vector<double> minimums = measures.headerMinimums(device, list);
    if (std::accumulate(minimums.begin(), minimums.end(), 0.0) >= room)
        return QPageLayout::Landscape;
    // The columns on screen, in inches: a logical pixel is a 96th of one.
    double onScreen = 0;
    for (const PrintedColumn& column : list.columns)
        onScreen += std::max(column.width, 1);
    onScreen /= 96.0;
    return onScreen > kWiderThanPortrait * room / resolution ? QPageLayout::Landscape : QPageLayout::Portrait;
}

int PaintBookList(QPagedPaintDevice& device, const PrintedList& list)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw FileError(QStringLiteral("The list cannot be printed: the printer or file cannot be written to"));
    const PageLayout layout(device, list);
    // First every row's height, and where each page starts.
    std::vector<double> heights(static_cast<std::size_t>(list.rowCount));
    std::vector<qsizetype> starts{0};
    double used = 0;
    for (qsizetype row = 0; row < list.rowCount; ++row) {
        const double height = layout.rowHeight(row);
        heights[static_cast<std::size_t>(row)] = height;
        if (used + height > layout.body() && used > 0) {
            starts.push_back(row);
            used = 0;
        }
        used += height;
    }
    const int pages = static_cast<int>(starts.size());
    const QString heading = PrintedHeading(list);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !device.newPage())
            throw FileError(QStringLiteral("The list cannot be printed: no new page could be begun"));
        const qsizetype to = page + 1 < pages ? starts[static_cast<std::size_t>(page) + 1] : list.rowCount;
        layout.paintPage(painter, heading, page + 1, pages, starts[static_cast<std::size_t>(page)], to, heights);
    }
    painter.end();
    return pages;
}

void WriteBookListPdf(const QString& path, const PrintedList& list)
{
    WriteWholeFileWith(path, [&](QIODevice& out) {
        QPdfWriter writer(&out);
        writer.setResolution(600);
        writer.setPageSize(
            QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4));
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        writer.setPageOrientation(PrintedOrientation(writer, list));
        writer.setTitle(PrintedHeading(list));
        writer.setCreator(QStringLiteral("Tomekeep"));
        PaintBookList(writer, list);
    });
}
