#include "book_editor/cover_import.h"

#include "database/file_ops.h"
#include "database/program_folder.h"
#include "main_window/picture_box.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"

FileDialogRequest CoverDialogRequest()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Load Book Cover Image");
    request.filters = {
        {QStringLiteral("All (*.jpg;*.jpeg;*.bmp)"), QStringLiteral("*.jpg;*.jpeg;*.bmp")},
        {QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("*.jpg")},
        {QStringLiteral("JPEG Image File (*.jpeg)"), QStringLiteral("*.jpeg")},
        {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("*.bmp")},
    };
    // A typed name that is not there goes on to the decoder, which reports it.
    request.mustExist = false;
    request.preview = [](const QString& path) { return DecodePictureFile(path, CoverFileKindOf(path)); };
    return request;
}

CoverFileKind CoverFileKindOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    if (extension.compare(QLatin1String(".jpg"), Qt::CaseInsensitive) == 0
        || extension.compare(QLatin1String(".jpeg"), Qt::CaseInsensitive) == 0)
        return CoverFileKind::Jpeg;
    if (extension.compare(QLatin1String(".bmp"), Qt::CaseInsensitive) == 0)
        return CoverFileKind::Bitmap;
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
    case CoverFileKind::Other:
        break;
    }
    return QImage();
}

bool ImportCover(PictureBox* box)
{
    const std::optional<QString> path = Prompts().openFileName(CoverDialogRequest());
    if (!path)
        return false;
    const CoverFileKind kind = CoverFileKindOf(*path);
    if (kind == CoverFileKind::Other)
        return false;
    const QByteArray cover = EncodeCover(DecodePictureFile(*path, kind));
    const QString temp = ProgramPath(QStringLiteral("Temp.jpg"));
    WriteWholeFile(temp, cover);
    box->setPicture(DecodeJpegFile(temp));
    return true;
}
