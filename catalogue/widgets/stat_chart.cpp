/*
 * Paints small statistics charts (bars, columns, or a pie with a legend) from a list of values, in
 * colours taken from the widget's palette. setValues or clear stores the values and schedules a
 * repaint. paintEvent draws the frame and title, then hands the rest of the area to the painter
 * for the chart's kind, which records in places_, pie_ and sliceEnds_ where each value was drawn.
 * valueAt reads those records to find the value under a point, and event uses it for tool tips, so
 * hit tests follow the last paint.
 */
#include "widgets/stat_chart.h"

#include "widgets/readable_colour.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QStringList>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPadding = 8;
constexpr double kTallestBar = 24;
constexpr double kWidestColumn = 36;

bool IsDark(const QPalette& palette)
{
    // A base lighter than half of 0 to 255 counts as a light theme.
    return palette.color(QPalette::Base).lightness() < 128;
}

// What a graphic needs against its background to be seen.
constexpr double kLeastContrast = 3.2;

// A step of 1, 2 or 5 times a power of ten that cuts `range` into at most
// about `parts` parts.
double NiceStep(double range, int parts)
{
    // Example: a range of 37 in 4 parts gives rough 9.25 and power 1; none of 1, 2 or 5 reaches
    // 9.25, so the step is 10. A range of 17 gives 4.25 and a step of 5. The range must be above
    // zero, and paintColumns only calls it then.
    const double rough = range / parts;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return factor * power;
    return 10 * power;
}

} // namespace

QColor ChartColour(const QPalette& palette, int index)
{
    // The golden angle keeps neighbouring series far apart in hue.
    const QColor highlight = palette.color(QPalette::Highlight);
    // hslHue is -1 for a grey highlight; such a palette starts from hue 0.
    const int hue0 = std::max(highlight.hslHue(), 0);
    // Example: a highlight of hue 200 gives 200 for index 0, 338 for index 1 (337.508 rounded) and
    // 115 for index 2 (475 less 360).
    const int hue = static_cast<int>(std::lround(hue0 + index * 137.508)) % 360;
    const QColor base = palette.color(QPalette::Base);
    const bool dark = IsDark(palette);
    // Yellows and greens are light in themselves: each hue is made darker
    // (or, on a dark base, lighter) until it stands out from the base.
    int lightness = dark ? 165 : 110;
    QColor colour = QColor::fromHsl(hue, 160, lightness);
    // Stops at lightness 20 or 235 even when the contrast is still short, and returns the last
    // colour tried.
    while (ContrastRatio(colour, base) < kLeastContrast && lightness > 20 && lightness < 235) {
        lightness += dark ? 5 : -5;
        colour = QColor::fromHsl(hue, 160, lightness);
    }
    return colour;
}

StatChart::StatChart(Kind kind, const QString& title, QWidget* parent) : QWidget(parent), kind_(kind), title_(title)
{
    setAccessibleName(title);
    // paintEvent fills the whole rectangle with the Base colour first, so Qt need not clear it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void StatChart::setValues(std::vector<ChartValue> values)
{
    // blank_ is cleared even for an empty list, so paintEvent then writes the no-books message
    // instead of nothing.
    values_ = std::move(values);
    blank_ = false;
    // Where the old values stood means nothing until the new are painted.
    places_.clear();
    sliceEnds_.clear();
    pie_ = QRectF();
    // What a screen reader says of the chart: the same numbers as its list.
    QStringList parts;
    for (const ChartValue& value : values_)
        parts << value.caption + QStringLiteral(": ") + value.text;
    setAccessibleDescription(parts.join(QStringLiteral("; ")));
    update();
}

void StatChart::clear()
{
    values_.clear();
    blank_ = true;
    places_.clear();
    sliceEnds_.clear();
    pie_ = QRectF();
    setAccessibleDescription(QString());
    update();
}

QSize StatChart::sizeHint() const
{
    return {440, 300};
}

QSize StatChart::minimumSizeHint() const
{
    return {240, 160};
}

void StatChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Base));
    painter.setPen(BlendColours(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.3));
    // Inset by half a pixel, so the antialiased one-pixel frame falls on whole pixels.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    QRectF area = QRectF(rect()).adjusted(kPadding, kPadding / 2, -kPadding, -kPadding);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(colours.color(QPalette::Text));
    const double titleHeight = QFontMetricsF(bold).height() + 6;
    painter.drawText(QRectF(area.left(), area.top(), area.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(bold).elidedText(title_, Qt::ElideRight, area.width()));
    painter.setFont(font());
    area.setTop(area.top() + titleHeight + 4);

    // Every paint rebuilds the hit-test records; a blank or empty chart leaves them empty, and
    // valueAt then gives -1.
    places_.clear();
    sliceEnds_.clear();
    pie_ = QRectF();
    if (blank_)
        return;
    // A pie shows only what is above zero.
    const bool anything = std::any_of(values_.begin(), values_.end(), [this](const ChartValue& value) {
        // A chart of only zeros (or, for a pie, with nothing above zero) gets the no-books
        // message; this also keeps paintPie's total above zero.
        return kind_ == Kind::Pie ? value.amount > 0 : value.amount != 0;
    });
    // A sum past what a number holds has no place on an axis.
    double total = 0;
    for (const ChartValue& value : values_)
        total += std::abs(value.amount);
    // Each painter below divides by the number of values, and this check keeps that number above
    // zero.
    if (!anything || !std::isfinite(total)) {
        painter.setPen(BlendColours(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.6));
        painter.drawText(area, Qt::AlignCenter,
                         anything ? QStringLiteral("Too large to chart") : QStringLiteral("No books to chart"));
        return;
    }
    switch (kind_) {
    case Kind::Bars:
        paintBars(painter, area);
        break;
    case Kind::Columns:
        paintColumns(painter, area);
        break;
    case Kind::Pie:
        paintPie(painter, area);
        break;
    }
}

void StatChart::paintBars(QPainter& painter, const QRectF& area)
{
    const QPalette& colours = palette();
    const QFontMetricsF metrics(font());
    // The bars are measured against the largest named one: the rest lumped
    // together may be far longer, and is then drawn cut short, its end
    // broken off.
    double widestCaption = 0, widestText = 0, largest = 0, largestOfAll = 0;
    for (const ChartValue& value : values_) {
        widestCaption = std::max(widestCaption, metrics.horizontalAdvance(value.caption));
        widestText = std::max(widestText, metrics.horizontalAdvance(value.text));
        if (!value.rest)
            largest = std::max(largest, value.amount);
        largestOfAll = std::max(largestOfAll, value.amount);
    }
    // When only the rest has an amount above zero, the rest sets the scale itself.
    if (largest <= 0)
        largest = largestOfAll;
    // Captions take at most 40% of the width plus a gap of 6; the bars get what the captions and
    // the widest value text leave, never less than 1.
    const double captionWidth = std::min(widestCaption, area.width() * 0.4) + 6;
    const double barRoom = std::max(area.width() - captionWidth - widestText - 6, 1.0);
    // Example: an area 300 high gives rows of 24 for 5 values and rows of 6 for 50 values.
    const double row = std::min(kTallestBar, area.height() / static_cast<double>(values_.size()));
    const QColor bar = ChartColour(colours, 0);
    const QColor rest = BlendColours(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.45);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const ChartValue& value = values_[i];
        const QRectF line(area.left(), area.top() + row * static_cast<double>(i), area.width(), row);
        places_.push_back(line);
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(QRectF(line.left(), line.top(), captionWidth - 6, row), Qt::AlignRight | Qt::AlignVCenter,
                         metrics.elidedText(value.caption, Qt::ElideRight, captionWidth - 6));
        // Example: named amounts 10 and 40 with a rest of 120 give largest 40; the rest's length
        // is 3 times barRoom, so it is drawn at barRoom with the break.
        const double length = std::max(value.amount, 0.0) / largest * barRoom;
        const QRectF shape(line.left() + captionWidth, line.top() + row * 0.15, std::min(length, barRoom), row * 0.7);
        painter.fillRect(shape, value.rest ? rest : bar);
        if (length > barRoom) {
            // The break: two slanted cuts across the bar near its end.
            painter.setPen(QPen(colours.color(QPalette::Base), 2));
            for (const double x : {shape.right() - 14, shape.right() - 9})
                painter.drawLine(QPointF(x - 3, shape.bottom() + 1), QPointF(x + 3, shape.top() - 1));
        }
        painter.setPen(colours.color(QPalette::Text));
        painter.drawText(QRectF(shape.right() + 4, line.top(), widestText + 2, row), Qt::AlignLeft | Qt::AlignVCenter,
                         value.text);
    }
}

void StatChart::paintColumns(QPainter& painter, const QRectF& area)
{
    const QPalette& colours = palette();
    const QFontMetricsF metrics(font());
    // Both ends start at zero, so the axis always holds zero, and high - low is above zero
    // whenever any amount is nonzero.
    double low = 0, high = 0;
    for (const ChartValue& value : values_) {
        low = std::min(low, value.amount);
        high = std::max(high, value.amount);
    }
    const double step = NiceStep(high - low, 4);
    // The ends widen to whole steps: amounts 3, 17 and 9 give step 5 and an axis from 0 to 20 with
    // ticks 0, 5, 10, 15 and 20.
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    // As many decimals as the step has; amounts beyond a billion in
    // scientific notation.
    const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 6);
    const bool huge = std::max(std::abs(low), std::abs(high)) >= 1e12;
    const QLocale locale;
    QStringList ticks;
    double widestTick = 0;
    const int parts = static_cast<int>(std::lround((high - low) / step));
    for (int i = 0; i <= parts; ++i) {
        const double tick = low + step * i;
        ticks << (huge ? locale.toString(tick, 'g', 3) : locale.toString(tick, 'f', decimals));
        widestTick = std::max(widestTick, metrics.horizontalAdvance(ticks.back()));
    }
    const double captionHeight = metrics.height() + 4;
    // The plot leaves room at the left for the tick labels, half a line at the top because the top
    // label is centred on its line, and the caption row at the bottom.
    const QRectF plot(area.left() + widestTick + 6, area.top() + metrics.height() / 2, area.width() - widestTick - 6,
                      area.height() - captionHeight - metrics.height() / 2);
    // Maps low to the plot's bottom and high to its top: with 0 to 20 on 200 pixels, an amount of
    // 5 lies 50 above the bottom.
    const auto yOf = [&](double amount) { return plot.bottom() - (amount - low) / (high - low) * plot.height(); };

    const QColor grid = BlendColours(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.18);
    const QColor faint = BlendColours(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.7);
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const double y = yOf(low + step * static_cast<double>(i));
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(faint);
        painter.drawText(QRectF(area.left(), y - metrics.height() / 2, widestTick, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, ticks[i]);
    }

    const double slot = plot.width() / static_cast<double>(values_.size());
    const double width = std::min(kWidestColumn, std::max(slot * 0.75, 1.0));
    double widestCaption = 0;
    for (const ChartValue& value : values_)
        widestCaption = std::max(widestCaption, metrics.horizontalAdvance(value.caption));
    // Every n-th caption under its column, so that none overlaps the next.
    const auto every = static_cast<std::size_t>(std::max(1.0, std::ceil((widestCaption + 8) / slot)));
    const QColor column = ChartColour(colours, 0);
    const QColor rest = BlendColours(colours.color(QPalette::Base), colours.color(QPalette::Text), 0.45);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const ChartValue& value = values_[i];
        const double centre = plot.left() + slot * (static_cast<double>(i) + 0.5);
        const double top = yOf(std::max(value.amount, 0.0));
        // The column runs from the zero line to its amount, downwards for a negative one; a zero
        // amount still shows a half-pixel line.
        const double bottom = yOf(std::min(value.amount, 0.0));
        // The whole slot, down through the caption row, is the column's place for tool tips.
        places_.emplace_back(centre - slot / 2, plot.top(), slot, plot.height() + captionHeight);
        painter.fillRect(QRectF(centre - width / 2, top, width, std::max(bottom - top, 0.5)),
                         value.rest ? rest : column);
        if (i % every == 0) {
            painter.setPen(colours.color(QPalette::Text));
            painter.drawText(QRectF(centre - slot * every / 2.0, plot.bottom() + 2, slot * every, captionHeight),
                             Qt::AlignHCenter | Qt::AlignTop, value.caption);
        }
    }
    painter.setPen(faint);
    painter.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
}

void StatChart::paintPie(QPainter& painter, const QRectF& area)
{
    const QPalette& colours = palette();
    const QFontMetricsF metrics(font());
    double total = 0;
    for (const ChartValue& value : values_)
        total += std::max(value.amount, 0.0);
    // The pie takes the full height or 45% of the width, whichever is less, at the left of the
    // area and centred down it; the legend fills the rest.
    const double diameter = std::min(area.height(), area.width() * 0.45);
    pie_ = QRectF(area.left(), area.top() + (area.height() - diameter) / 2, diameter, diameter);
    painter.setPen(QPen(colours.color(QPalette::Base), 1.5));
    double start = 0; // in turns
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const double share = std::max(values_[i].amount, 0.0) / total;
        // Cumulative ends: amounts 3 and 1 give shares 0.75 and 0.25 and ends 0.75 and 1, which
        // valueAt compares with the angle of a point.
        sliceEnds_.push_back(start + share);
        if (share > 0) {
            painter.setBrush(ChartColour(colours, static_cast<int>(i)));
            // Clockwise from the top: Qt counts sixteenths of a degree
            // anticlockwise from three o'clock.
            const int from = static_cast<int>(std::lround((0.25 - start) * 360 * 16));
            const int span = -static_cast<int>(std::lround(share * 360 * 16));
            if (share >= 1)
                painter.drawEllipse(pie_);
            else
                painter.drawPie(pie_, from, span);
        }
        start += share;
    }

    // The legend: a swatch, the caption, the count and its share.
    const double line = metrics.height() + 6;
    const double left = pie_.right() + 16;
    double top = area.top() + std::max(0.0, (area.height() - line * static_cast<double>(values_.size())) / 2);
    const QLocale locale;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const ChartValue& value = values_[i];
        const QRectF place(left, top, area.right() - left, line);
        places_.push_back(place);
        const double swatch = metrics.height() * 0.8;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ChartColour(colours, static_cast<int>(i)));
        painter.drawRect(QRectF(place.left(), place.center().y() - swatch / 2, swatch, swatch));
        painter.setPen(colours.color(QPalette::Text));
        const QString share = locale.toString(100 * std::max(value.amount, 0.0) / total, 'f', 1) + QLatin1Char('%');
        const QString text =
            value.caption + QStringLiteral("  ") + value.text + QStringLiteral("  (") + share + QLatin1Char(')');
        const QRectF words = place.adjusted(swatch + 6, 0, 0, 0);
        painter.drawText(words, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideMiddle, words.width()));
        top += line;
    }
}

int StatChart::valueAt(const QPointF& point) const
{
    // Rectangles are tried first: bar rows, column slots or legend lines, in drawing order.
    for (std::size_t i = 0; i < places_.size(); ++i)
        if (places_[i].contains(point))
            return static_cast<int>(i);
    if (!pie_.isEmpty()) {
        const QPointF off = point - pie_.center();
        const double radius = pie_.width() / 2;
        if (off.x() * off.x() + off.y() * off.y() > radius * radius)
            return -1;
        // Turns clockwise from the top (y grows downwards).
        double turns = std::atan2(off.x(), -off.y()) / (2 * std::numbers::pi);
        if (turns < 0)
            turns += 1;
        for (std::size_t i = 0; i < sliceEnds_.size(); ++i)
            if (turns < sliceEnds_[i] && (i == 0 || sliceEnds_[i] > sliceEnds_[i - 1]))
                return static_cast<int>(i);
    }
    return -1;
}

bool StatChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = valueAt(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(),
                               values_[static_cast<std::size_t>(index)].caption + QStringLiteral(": ") +
                                   values_[static_cast<std::size_t>(index)].text,
                               this);
        else
            QToolTip::hideText();
        return true;
    }
    // Colours and metrics are read from the palette and font at paint time, so a change of either
    // repaints the chart.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
    return QWidget::event(event);
}
