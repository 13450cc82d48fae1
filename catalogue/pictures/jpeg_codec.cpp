#include "pictures/jpeg_codec.h"

#include "database/file_ops.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return;
// we jump back to the caller's frame and throw from there, so no C++ object
// lives between setjmp and longjmp.
struct ErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
    char text[JMSG_LENGTH_MAX]{};
};

void ExitWithError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->text);
    std::longjmp(manager->jump, 1);
}

// Warnings (stray bytes before a marker, a file cut short) are the
// library's to recover from, as it does by default: the picture is shown as
// far as it can be read. Nothing is written to the console.
void IgnoreMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

void InstallErrorManager(ErrorManager& manager, jpeg_common_struct* info)
{
    info->err = jpeg_std_error(&manager.base);
    manager.base.error_exit = ExitWithError;
    manager.base.emit_message = IgnoreMessage;
}

// The decoding steps, free of C++ objects with destructors; returns false
// with the message in the manager when libjpeg gave up.
bool DecodeInto(jpeg_decompress_struct& info, ErrorManager& manager, const QByteArray& bytes,
                QImage& picture)
{
    if (setjmp(manager.jump) != 0)
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // CMYK files are converted by hand below; everything else as RGB.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    picture = QImage(width, height, cmyk ? QImage::Format_RGB32 : QImage::Format_RGB888);
    if (picture.isNull()) {
        std::snprintf(manager.text, sizeof manager.text, "Picture too large (%d x %d)", width,
                      height);
        return false;
    }
    // Buffers from libjpeg's own pool: they are freed with the decompressor,
    // even when an error jumps out of this frame.
    JSAMPARRAY cmykLine = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info),
                                                          JPOOL_IMAGE,
                                                          static_cast<JDIMENSION>(width) * 4, 1)
                               : nullptr;
    while (info.output_scanline < info.output_height) {
        const int line = static_cast<int>(info.output_scanline);
        JSAMPROW row = cmyk ? cmykLine[0] : picture.scanLine(line);
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk) {
            // Files written by common editors store inverted CMYK (Adobe marker).
            const bool inverted = info.saw_Adobe_marker;
            auto* target = reinterpret_cast<QRgb*>(picture.scanLine(line));
            for (int x = 0; x < width; ++x) {
                int c = cmykLine[0][static_cast<std::size_t>(x) * 4];
                int m = cmykLine[0][static_cast<std::size_t>(x) * 4 + 1];
                int y = cmykLine[0][static_cast<std::size_t>(x) * 4 + 2];
                int k = cmykLine[0][static_cast<std::size_t>(x) * 4 + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                target[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

bool EncodeInto(jpeg_compress_struct& info, ErrorManager& manager, const QImage& rgb, int quality,
                unsigned char** buffer, unsigned long* size)
{
    if (setjmp(manager.jump) != 0)
        return false;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg does not write through the row pointer.
        auto* row = const_cast<unsigned char*>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        throw JpegError(QStringLiteral("Empty input file"));
    jpeg_decompress_struct info{};
    ErrorManager manager;
    InstallErrorManager(manager, reinterpret_cast<jpeg_common_struct*>(&info));
    QImage picture;
    const bool decoded = DecodeInto(info, manager, bytes, picture);
    jpeg_destroy_decompress(&info);
    if (!decoded)
        throw JpegError(QString::fromLocal8Bit(manager.text));
    if (picture.format() != QImage::Format_RGB888)
        picture = picture.convertToFormat(QImage::Format_RGB888);
    return picture;
}

QImage DecodeJpegFile(const QString& path)
{
    return DecodeJpeg(ReadWholeFile(path));
}

QByteArray EncodeJpeg(const QImage& picture, int quality)
{
    if (picture.isNull())
        throw JpegError(QStringLiteral("Empty picture"));
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    ErrorManager manager;
    InstallErrorManager(manager, reinterpret_cast<jpeg_common_struct*>(&info));
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool encoded = EncodeInto(info, manager, rgb, qBound(1, quality, 100), &buffer, &size);
    jpeg_destroy_compress(&info);
    QByteArray bytes;
    if (encoded)
        bytes = QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    if (!encoded)
        throw JpegError(QString::fromLocal8Bit(manager.text));
    return bytes;
}

void EncodeJpegFile(const QImage& picture, const QString& path, int quality)
{
    WriteWholeFile(path, EncodeJpeg(picture, quality));
}
