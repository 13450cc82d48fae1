/*
 * Paints a fixed-height band: a gradient from gray to the palette's button colour, the icon
 * centred vertically at the left margin, and the caption in a bold, larger font, drawn twice for a
 * shadow and elided to the width left. The size hints use the same constants and font as painting.
 * The preferred width fits the whole caption; the minimum keeps only the icon and margins.
 */
#include "widgets/header_band.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kHeight = 40;
constexpr int kIconSize = 24;
constexpr int kMargin = 8;  // left of the icon and right of the caption
constexpr int kIconGap = 8; // between the icon and the caption
constexpr int kShadowOffset = 1;

const QColor kGradientStart(0x80, 0x80, 0x80);
const QColor kCaptionColour(Qt::white);
const QColor kShadowColour(0x30, 0x30, 0x30);

// The caption's font: the widget's own, bold and a fifth larger.
QFont CaptionFont(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    // A font set in pixels reports pointSizeF() as -1, so its pixel size is scaled instead, in
    // integers: 15 px becomes 18.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else
        font.setPixelSize(font.pixelSize() * 6 / 5);
    return font;
}

} // namespace

HeaderBand::HeaderBand(const QString& caption, const QIcon& icon, QWidget* parent)
    : QWidget(parent), caption_(caption), icon_(icon)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The gradient fills every pixel, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HeaderBand::setCaption(const QString& caption)
{
    caption_ = caption;
    updateGeometry();
    update();
}

void HeaderBand::setIcon(const QIcon& icon)
{
    icon_ = icon;
    update();
}

QSize HeaderBand::sizeHint() const
{
    const QFontMetrics metrics(CaptionFont(font()));
    // For example, a caption 100 px wide asks 8+24+8+100+1+8 = 149 px.
    return {kMargin + kIconSize + kIconGap + metrics.horizontalAdvance(caption_) + kShadowOffset + kMargin, kHeight};
}

QSize HeaderBand::minimumSizeHint() const
{
    return {kMargin + kIconSize + kMargin, kHeight};
}

void HeaderBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, kGradientStart);
    gradient.setColorAt(1, palette().color(QPalette::Button));
    painter.fillRect(rect(), gradient);

    const QRect iconRect(kMargin, (height() - kIconSize) / 2, kIconSize, kIconSize);
    if (!icon_.isNull())
        icon_.paint(&painter, iconRect);

    // The caption twice: a dark copy one pixel down and right, then white.
    const QFont font = CaptionFont(this->font());
    painter.setFont(font);
    // iconRect.right() is the last pixel inside the icon (31), so left is 31+1+8 = 40.
    const int left = iconRect.right() + 1 + kIconGap;
    // One shadow pixel is reserved on the right so the shifted copy stays inside; max() keeps a
    // narrow band from a negative width.
    const QRect textRect(left, 0, std::max(0, width() - left - kMargin - kShadowOffset), height());
    const QString shown = QFontMetrics(font).elidedText(caption_, Qt::ElideRight, textRect.width());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setPen(kShadowColour);
    painter.drawText(textRect.translated(kShadowOffset, kShadowOffset), flags, shown);
    painter.setPen(kCaptionColour);
    painter.drawText(textRect, flags, shown);
}
