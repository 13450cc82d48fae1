#include "pictures/cover.h"

#include "pictures/jpeg_codec.h"

QImage StretchToCover(const QImage& picture)
{
    return picture.scaled(kCoverWidth, kCoverHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

QByteArray EncodeCover(const QImage& picture)
{
    return EncodeJpeg(StretchToCover(picture), kCoverQuality);
}
