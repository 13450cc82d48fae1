#include "pictures/jpeg_codec.h"

#include "database/file_ops.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jerror.h>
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

// Stops a picture whose data holds more scans than kMaxJpegScans allows for
// its size. libjpeg passes over the whole picture once for every scan, and
// a scan costs the file a few bytes, so without a bound a small file holds
// the decoder for minutes. libjpeg calls this once per row of blocks of
// every scan (and once per row of output), before it reads on.
struct ScanLimit {
    jpeg_progress_mgr base{};
    ErrorManager* manager = nullptr;
    int maxScans = 0;
};

void CheckScans(j_common_ptr common)
{
    auto* limit = reinterpret_cast<ScanLimit*>(common->progress);
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number <= limit->maxScans)
        return;
    std::snprintf(limit->manager->text, sizeof limit->manager->text,
                  "Picture too complex to open: more than %d scans of %u x %u pixels (the file may be damaged)",
                  limit->maxScans, info->image_width, info->image_height);
    std::longjmp(limit->manager->jump, 1);
}

// Picks libjpeg's smallest scale (M/8 of the full size) whose output is still
// at least `atLeast`; the full size when none of the smaller ones is.
void ScaleDownTo(jpeg_decompress_struct& info, QSize atLeast)
{
    info.scale_denom = 8;
    for (unsigned int eighths = 1; eighths <= 8; ++eighths) {
        info.scale_num = eighths;
        jpeg_calc_output_dimensions(&info);
        if (static_cast<qint64>(info.output_width) >= atLeast.width() &&
            static_cast<qint64>(info.output_height) >= atLeast.height())
            return;
    }
}

// The decoding steps, free of C++ objects with destructors; returns false
// with the message in the manager when libjpeg gave up or the picture is too
// large. An invalid `atLeast` decodes at full size.
bool DecodeInto(jpeg_decompress_struct& info, ErrorManager& manager, ScanLimit& limit, const QByteArray& bytes,
                QSize atLeast, QImage& picture)
{
    if (setjmp(manager.jump) != 0)
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The header alone tells the size: a picture too large is refused before
    // libjpeg or we allocate anything of its size.
    if (static_cast<qint64>(info.image_width) * info.image_height > kMaxJpegPixels) {
        std::snprintf(manager.text, sizeof manager.text,
                      "Picture too large to open: %u x %u pixels (at most %lld million pixels)", info.image_width,
                      info.image_height, static_cast<long long>(kMaxJpegPixels / 1'000'000));
        return false;
    }
    limit.manager = &manager;
    limit.maxScans = MaxJpegScans(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    limit.base.progress_monitor = CheckScans;
    info.progress = &limit.base;
    // CMYK files are converted by hand below; everything else as RGB.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (atLeast.isValid())
        ScaleDownTo(info, atLeast);
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    picture = QImage(width, height, QImage::Format_RGB888);
    if (picture.isNull()) {
        std::snprintf(manager.text, sizeof manager.text, "Not enough memory to open the picture (%d x %d pixels)",
                      width, height);
        return false;
    }
    // Buffers from libjpeg's own pool: they are freed with the decompressor,
    // even when an error jumps out of this frame.
    JSAMPARRAY cmykLine = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                           static_cast<JDIMENSION>(width) * 4, 1)
                               : nullptr;
    // Files written by common editors store inverted CMYK (Adobe marker).
    const bool inverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        unsigned char* target = picture.scanLine(static_cast<int>(info.output_scanline));
        JSAMPROW row = cmyk ? cmykLine[0] : target;
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* ink = cmykLine[0] + static_cast<std::size_t>(x) * 4;
                int c = ink[0];
                int m = ink[1];
                int y = ink[2];
                int k = ink[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                target[x * 3] = static_cast<unsigned char>(c * k / 255);
                target[x * 3 + 1] = static_cast<unsigned char>(m * k / 255);
                target[x * 3 + 2] = static_cast<unsigned char>(y * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

QImage Decode(const QByteArray& bytes, QSize atLeast)
{
    if (bytes.isEmpty())
        throw JpegError(QStringLiteral("Empty input file"));
    jpeg_decompress_struct info{};
    ErrorManager manager;
    InstallErrorManager(manager, reinterpret_cast<jpeg_common_struct*>(&info));
    ScanLimit limit;
    QImage picture;
    const bool decoded = DecodeInto(info, manager, limit, bytes, atLeast, picture);
    jpeg_destroy_decompress(&info);
    if (!decoded)
        throw JpegError(QString::fromLocal8Bit(manager.text));
    return picture;
}

// Where the encoder writes: a buffer of ours that doubles whenever libjpeg
// has filled it. It belongs to EncodeJpeg's frame and is freed there exactly
// once, whether libjpeg finished or gave up half-way. (libjpeg's own memory
// destination tells its caller which buffer it holds only when it finishes;
// after an error half-way the caller's pointer names a buffer already freed.)
struct GrowingOutput {
    jpeg_destination_mgr base{};
    unsigned char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0; // the bytes written, once finished

    GrowingOutput();
    GrowingOutput(const GrowingOutput&) = delete;
    GrowingOutput& operator=(const GrowingOutput&) = delete;
    ~GrowingOutput() { std::free(data); }
};

[[noreturn]] void OutOfMemory(j_compress_ptr info)
{
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    info->err->msg_parm.i[0] = 0;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
    std::abort(); // error_exit never returns
}

void StartOutput(j_compress_ptr info)
{
    auto* output = reinterpret_cast<GrowingOutput*>(info->dest);
    if (!output->data) {
        constexpr std::size_t kFirstSize = 16 * 1024;
        output->data = static_cast<unsigned char*>(std::malloc(kFirstSize));
        if (!output->data)
            OutOfMemory(info);
        output->capacity = kFirstSize;
    }
    output->base.next_output_byte = output->data;
    output->base.free_in_buffer = output->capacity;
}

// Called when the whole buffer is full.
boolean GrowOutput(j_compress_ptr info)
{
    auto* output = reinterpret_cast<GrowingOutput*>(info->dest);
    const std::size_t full = output->capacity;
    // On failure realloc leaves the old buffer as it was: still ours to free.
    auto* grown = static_cast<unsigned char*>(std::realloc(output->data, full * 2));
    if (!grown)
        OutOfMemory(info);
    output->data = grown;
    output->capacity = full * 2;
    output->base.next_output_byte = grown + full;
    output->base.free_in_buffer = full;
    return TRUE;
}

void FinishOutput(j_compress_ptr info)
{
    auto* output = reinterpret_cast<GrowingOutput*>(info->dest);
    output->size = output->capacity - output->base.free_in_buffer;
}

GrowingOutput::GrowingOutput()
{
    base.init_destination = StartOutput;
    base.empty_output_buffer = GrowOutput;
    base.term_destination = FinishOutput;
}

bool EncodeInto(jpeg_compress_struct& info, ErrorManager& manager, const QImage& rgb, int quality,
                GrowingOutput& output)
{
    if (setjmp(manager.jump) != 0)
        return false;
    jpeg_create_compress(&info);
    info.dest = &output.base;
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

int MaxJpegScans(int width, int height)
{
    const qint64 pixels = std::max<qint64>(static_cast<qint64>(width) * height, 1);
    return static_cast<int>(std::clamp<qint64>(kMaxJpegScanPixels / pixels, 1, kMaxJpegScans));
}

QImage DecodeJpeg(const QByteArray& bytes)
{
    return Decode(bytes, QSize());
}

QImage DecodeJpeg(const QByteArray& bytes, QSize atLeast)
{
    return Decode(bytes, atLeast.expandedTo(QSize(1, 1)));
}

QImage DecodeJpegFile(const QString& path)
{
    return DecodeJpeg(ReadWholeFile(path));
}

QImage DecodeJpegFile(const QString& path, QSize atLeast)
{
    return DecodeJpeg(ReadWholeFile(path), atLeast);
}

QByteArray EncodeJpeg(const QImage& picture, int quality)
{
    if (picture.isNull())
        throw JpegError(QStringLiteral("Empty picture"));
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        throw JpegError(QStringLiteral("Not enough memory to save the picture"));
    jpeg_compress_struct info{};
    ErrorManager manager;
    InstallErrorManager(manager, reinterpret_cast<jpeg_common_struct*>(&info));
    GrowingOutput output;
    const bool encoded = EncodeInto(info, manager, rgb, qBound(1, quality, 100), output);
    jpeg_destroy_compress(&info);
    if (!encoded)
        throw JpegError(QString::fromLocal8Bit(manager.text));
    return QByteArray(reinterpret_cast<const char*>(output.data), static_cast<qsizetype>(output.size));
}

void EncodeJpegFile(const QImage& picture, const QString& path, int quality)
{
    WriteWholeFile(path, EncodeJpeg(picture, quality));
}
