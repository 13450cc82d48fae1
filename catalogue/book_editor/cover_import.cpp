#include "book_editor/cover_import.h"

#include "database/file_ops.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "widgets/picture_box.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>

#include <algorithm>

namespace {

// Lower-case suffixes of the formats Qt's readers decode here, besides JPEG
// (read by libjpeg) and bitmaps.
QStringList OtherPictureSuffixes()
{
    QStringList suffixes;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString suffix = QString::fromLatin1(format).toLower();
        if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg") && suffix != QLatin1String("bmp") &&
            !suffixes.contains(suffix))
            suffixes << suffix;
    }
    // PNG first: the one most pictures come as.
    std::stable_partition(suffixes.begin(), suffixes.end(), [](const QString& s) { return s == QLatin1String("png"); });
    return suffixes;
}

QString ExtensionOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

FileDialogRequest CoverDialogRequest()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Load Book Cover Image");
    // The first entry, the one the dialog opens on, lists every kind the
    // import reads: JPEG, bitmaps, then the formats of Qt's readers.
    QStringList every = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.bmp")};
    for (const QString& suffix : OtherPictureSuffixes())
        every << QStringLiteral("*.") + suffix;
    const QString all = every.join(QLatin1Char(';'));
    request.filters = {
        {QStringLiteral("All (%1)").arg(all), all},
        {QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("*.jpg")},
        {QStringLiteral("JPEG Image File (*.jpeg)"), QStringLiteral("*.jpeg")},
        {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("*.bmp")},
    };
    // Then the other formats Qt's readers decode here: PNG first, then the rest.
    QStringList others;
    for (const QString& suffix : OtherPictureSuffixes()) {
        if (suffix == QLatin1String("png"))
            request.filters.push_back({QStringLiteral("PNG Image File (*.png)"), QStringLiteral("*.png")});
        else
            others << QStringLiteral("*.") + suffix;
    }
    if (!others.isEmpty())
        request.filters.push_back(
            {QStringLiteral("Other Pictures (%1)").arg(others.join(QLatin1Char(';'))), others.join(QLatin1Char(';'))});
    // A typed name that is not there goes on to the decoder, which reports it.
    request.mustExist = false;
    request.preview = [](const QString& path) { return DecodePictureFile(path, CoverFileKindOf(path)); };
    return request;
}

CoverFileKind CoverFileKindOf(const QString& path)
{
    const QString extension = ExtensionOf(path);
    if (extension.compare(QLatin1String(".jpg"), Qt::CaseInsensitive) == 0 ||
        extension.compare(QLatin1String(".jpeg"), Qt::CaseInsensitive) == 0)
        return CoverFileKind::Jpeg;
    if (extension.compare(QLatin1String(".bmp"), Qt::CaseInsensitive) == 0)
        return CoverFileKind::Bitmap;
    if (extension.size() > 1 && OtherPictureSuffixes().contains(extension.mid(1).toLower()))
        return CoverFileKind::Picture;
    return CoverFileKind::Other;
}

QImage DecodeBitmapFile(const QString& path)
{
    // Qt's reader for bitmaps only: a JPEG under a bitmap's name is no bitmap.
    QImage picture;
    if (!picture.loadFromData(ReadWholeFile(path), "BMP"))
        throw BitmapError(QStringLiteral("Bitmap image is not valid"));
    return picture;
}

QImage DecodePictureFile(const QString& path, CoverFileKind kind)
{
    switch (kind) {
    case CoverFileKind::Jpeg:
        // Covers and previews are small: libjpeg scales the picture down as it
        // decodes, to no less than the cover frame.
        return DecodeJpegFile(path, QSize(kCoverWidth, kCoverHeight));
    case CoverFileKind::Bitmap:
        return DecodeBitmapFile(path);
    case CoverFileKind::Picture: {
        // The reader of the format the name says, on the file's bytes.
        const QByteArray bytes = ReadWholeFile(path);
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, ExtensionOf(path).mid(1).toLower().toLatin1());
        QImage picture = reader.read();
        if (picture.isNull())
            throw PictureFileError(QStringLiteral("The picture \"%1\" cannot be read: %2")
                                       .arg(QDir::toNativeSeparators(path), reader.errorString()));
        return picture;
    }
    case CoverFileKind::Other:
        break;
    }
    return QImage();
}

std::optional<QByteArray> ImportCover(PictureBox* box)
{
    const std::optional<QString> path = Prompts().openFileName(CoverDialogRequest());
    if (!path)
        return std::nullopt;
    const CoverFileKind kind = CoverFileKindOf(*path);
    if (kind == CoverFileKind::Other) {
        QStringList kinds = {QStringLiteral("JPEG"), QStringLiteral("BMP")};
        for (const QString& suffix : OtherPictureSuffixes())
            kinds << suffix.toUpper();
        throw PictureFileError(QStringLiteral("The file \"%1\" is not a picture this program can read (%2)")
                                   .arg(QDir::toNativeSeparators(*path), kinds.join(QStringLiteral(", "))));
    }
    const QByteArray cover = EncodeCover(DecodePictureFile(*path, kind));
    box->setPicture(DecodeJpeg(cover)); // as it will be stored
    KeepShownCover(cover);
    return cover;
}
