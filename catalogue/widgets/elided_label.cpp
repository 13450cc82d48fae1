#include "widgets/elided_label.h"

#include "widgets/line_boxes.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text)
{
    full_ = text;
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    // One line high whatever the text; as wide as the layout makes it.
    const QMargins margins = contentsMargins();
    return {fontMetrics().averageCharWidth() * 4 + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return sizeHint();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // No line fits more than a few thousand characters, and measuring a
    // whole pasted page would take seconds: a long text is measured by its
    // ends (the end a mode keeps), and the tool tip shows its beginning.
    constexpr qsizetype kMeasured = 4000;
    QString line = full_;
    QString tip = full_;
    if (full_.size() > kMeasured) {
        const QString ellipsis = QStringLiteral("\u2026");
        if (mode_ == Qt::ElideLeft)
            line = ellipsis + TextTail(full_, kMeasured);
        else if (mode_ == Qt::ElideMiddle)
            line = TextCut(full_, kMeasured / 2) + ellipsis + TextTail(full_, kMeasured / 2);
        else
            line = Shortened(full_, kMeasured);
        tip = Shortened(full_, kMeasured);
    }
    // Line breaks in the text would be drawn as nothing; they are blanks here.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QString shown = fontMetrics().elidedText(line, mode_, std::max(0, contentsRect().width()));
    QLabel::setText(shown);
    setToolTip(shown == line && full_.size() <= kMeasured ? QString() : tip);
}
