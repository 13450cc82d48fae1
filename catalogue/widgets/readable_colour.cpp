/*
 * Measures colour contrast as the accessibility guidelines do and picks text colours that meet it.
 * RelativeLuminance feeds ContrastRatio, and ReadableOn uses that to walk a colour's lightness
 * towards black or white until it reads. KeepReadable attaches an event filter object to a widget;
 * the object reruns ReadableOn at each palette change and writes the result into the widget's text
 * role.
 */
#include "widgets/readable_colour.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>
#include <cmath>

double RelativeLuminance(const QColor& colour)
{
    // Turns a 0 to 1 sRGB channel into linear light: a straight line up to 0.03928, the 2.4 power
    // above it.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double x = RelativeLuminance(a), y = RelativeLuminance(b);
    // The 0.05 keeps the ratio finite for black: black on white gives 1.05 / 0.05 = 21, and any
    // colour on itself gives 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double least)
{
    if (ContrastRatio(wanted, background) >= least)
        return wanted;
    // Towards black or towards white, whichever stands out more: one of the
    // two gives at least 4.58 against any background.
    const bool darker = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background);
    const QColor hsl = wanted.toHsl();
    const int hue = hsl.hslHue(), saturation = hsl.hslSaturation();
    // Steps one unit of lightness at a time, keeping hue, saturation and alpha, and returns the
    // first candidate that meets `least`. A pale yellow on white, for instance, walks down from
    // its own lightness.
    for (int lightness = hsl.lightness(); lightness >= 0 && lightness <= 255; lightness += darker ? -1 : 1) {
        const QColor candidate = QColor::fromHsl(hue, saturation, lightness, wanted.alpha());
        if (ContrastRatio(candidate, background) >= least)
            return candidate;
    }
    // Reached only when no lightness of that hue meets `least`.
    return darker ? QColor(Qt::black) : QColor(Qt::white);
}

QColor BlendColours(const QColor& from, const QColor& to, double share)
{
    const QColor a = from.toRgb(), b = to.toRgb();
    // Alpha is not blended and the result is always opaque; a share of 0.3 gives 70% of `from` and
    // 30% of `to`.
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

namespace {

// Colours its widget's text again whenever the widget's palette changes.
class ReadableText : public QObject {
public:
    ReadableText(QWidget* widget, std::function<QColor(const QPalette&)> wanted, QPalette::ColorRole text,
                 QPalette::ColorRole background)
        : QObject(widget), widget_(widget), wanted_(std::move(wanted)), text_(text), background_(background)
    {
        widget->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::PaletteChange)
            apply();
        // Never consumes the event, so the widget still handles its own palette change.
        return false;
    }

private:
    void apply()
    {
        const QPalette& current = widget_->palette();
        const QColor colour = ReadableOn(wanted_(current), current.color(background_));
        // Only the text role is the widget's own: a copy of the whole
        // palette would hold every other colour fixed through a change of
        // theme. The same colour again changes nothing and sends no event.
        QPalette own;
        own.setColor(text_, colour);
        widget_->setPalette(own);
    }

    QWidget* widget_;
    std::function<QColor(const QPalette&)> wanted_;
    QPalette::ColorRole text_;
    QPalette::ColorRole background_;
};

} // namespace

void KeepReadable(QWidget* widget, const QColor& wanted, QPalette::ColorRole text, QPalette::ColorRole background)
{
    new ReadableText(
        widget, [wanted](const QPalette&) { return wanted; }, text, background);
}

void KeepReadable(QWidget* widget, QPalette::ColorRole wanted, QPalette::ColorRole text,
                  QPalette::ColorRole background)
{
    new ReadableText(
        widget, [wanted](const QPalette& palette) { return palette.color(wanted); }, text, background);
}
