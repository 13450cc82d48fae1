// The JPEG decoder: any bytes decode or throw JpegError. A picture it decodes
// scaled down covers the cover frame unless the whole picture is smaller; the
// full-size decode (run for modest sizes only, to keep the pace) is at least
// as large; and a cover encodes from it.
#include "fuzz_support.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QSize cover(kCoverWidth, kCoverHeight);
    QImage scaled;
    try {
        scaled = DecodeJpeg(bytes, cover);
    } catch (const JpegError&) {
        return 0;
    }
    if (scaled.isNull() || scaled.format() != QImage::Format_RGB888)
        FuzzFailure(QStringLiteral("decoded to a null or non-RGB picture"));
    if (static_cast<qint64>(scaled.width()) * scaled.height() <= 256 * 256) {
        QImage full;
        try {
            full = DecodeJpeg(bytes);
        } catch (const JpegError& error) {
            FuzzFailure(QStringLiteral("decodes scaled but not at full size: %1").arg(error.text()));
        }
        if (full.width() < scaled.width() || full.height() < scaled.height())
            FuzzFailure(QStringLiteral("full size %1 x %2 is smaller than scaled %3 x %4")
                            .arg(full.width())
                            .arg(full.height())
                            .arg(scaled.width())
                            .arg(scaled.height()));
        if ((scaled.width() < cover.width() && scaled.width() != full.width()) ||
            (scaled.height() < cover.height() && scaled.height() != full.height()))
            FuzzFailure(QStringLiteral("scaled to %1 x %2, less than the cover frame, from %3 x %4")
                            .arg(scaled.width())
                            .arg(scaled.height())
                            .arg(full.width())
                            .arg(full.height()));
    }
    const QImage stored = DecodeJpeg(EncodeCover(scaled));
    if (stored.size() != cover)
        FuzzFailure(QStringLiteral("a cover of %1 x %2").arg(stored.width()).arg(stored.height()));
    return 0;
}
