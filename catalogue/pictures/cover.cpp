#include "pictures/cover.h"

#include "database/file_ops.h"
#include "database/program_folder.h"
#include "pictures/jpeg_codec.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The size a picture of `size` takes in the frame: the larger scale that
// keeps both sides inside, rounded, never less than a pixel.
QSize FittedSize(QSize size)
{
    const double scale =
        std::min(static_cast<double>(kCoverWidth) / size.width(), static_cast<double>(kCoverHeight) / size.height());
    const auto side = [scale](int length, int limit) {
        return std::clamp(static_cast<int>(std::lround(length * scale)), 1, limit);
    };
    return {side(size.width(), kCoverWidth), side(size.height(), kCoverHeight)};
}

} // namespace

QImage FitToCover(const QImage& picture)
{
    if (picture.isNull())
        return QImage();
    // Scaled as true colour: a 1-bit or indexed picture scaled as it is comes
    // out as a grey dither. Premultiplied, so that transparent pixels do not
    // bleed their hidden colour into the edges as they are averaged.
    const QImage colour =
        picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const QSize fitted = FittedSize(colour.size());
    const QImage scaled =
        fitted == colour.size() ? colour : colour.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage cover(kCoverWidth, kCoverHeight, QImage::Format_RGB32);
    cover.fill(Qt::white);
    {
        QPainter painter(&cover);
        painter.drawImage(QPoint((kCoverWidth - fitted.width()) / 2, (kCoverHeight - fitted.height()) / 2), scaled);
    }
    return cover.convertToFormat(QImage::Format_RGB888);
}

QByteArray EncodeCover(const QImage& picture)
{
    return EncodeJpeg(FitToCover(picture), kCoverQuality);
}

void KeepShownCover(const QByteArray& bytes)
{
    try {
        // A name of the program's own: a link under it is replaced, not followed.
        WriteWholeFile(ProgramPath(QStringLiteral("Temp.jpg")), bytes, LinkRule::Replace);
    } catch (const FileError&) {
    }
}
