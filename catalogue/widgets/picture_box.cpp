/*
 * Holds one image and paints it stretched over the whole box, smoothly scaled. setPicture, clear
 * and showNoImage each replace that image, set whether it is the placeholder and schedule a
 * repaint. A left double click is passed on as doubleClicked.
 */
#include "widgets/picture_box.h"

#include <QMouseEvent>
#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    // With this attribute off, Qt fills the background before paintEvent, so a box with no image
    // shows its palette's background.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureBox::setPicture(const QImage& picture)
{
    picture_ = picture;
    placeholder_ = false;
    update();
}

void PictureBox::clear()
{
    picture_ = QImage();
    placeholder_ = false;
    update();
}

void PictureBox::showNoImage()
{
    // At least 1 by 1, so a box not yet laid out still gets an image it can paint on.
    QImage canvas(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setPen(Qt::black);
    painter.setFont(font());
    // The position is that of the text's top-left corner.
    const QPoint at(width() / 2 - 30, height() / 2);
    painter.drawText(QRect(at, QSize(canvas.width(), canvas.height())), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("(No Image)"));
    painter.end();
    picture_ = canvas;
    placeholder_ = true;
    update();
}

QSize PictureBox::sizeHint() const
{
    return {113, 138};
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (picture_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
