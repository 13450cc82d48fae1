// The JPEG decoder on hostile covers: a progressive file of many tiny scans
// (each a pass over the whole picture for a few bytes of file) and a cover of
// 12,000 x 12,000 pixels, decoded whole and at the cover frame's size. Each
// decode runs in a process of its own; prints its time, the memory it took
// above what the process held before, and what came out.
//
// bench_pictures [--all]     (--all adds a file of 200,000 scans)

#include "bench_support.h"
#include "database/file_ops.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace {

// A flat grey progressive JPEG of two scans (the DC, then all of the AC
// coefficients at once), written by libjpeg.
QByteArray FlatProgressive(int width, int height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    static jpeg_scan_info script[2] = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}, {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
    info.scan_info = script;
    info.num_scans = 2;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> line(static_cast<std::size_t>(width), 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// The file with its last scan (the AC one) repeated until there are `scans`
// in all. libjpeg reads a repeated scan with a warning and passes over the
// picture again.
QByteArray WithScans(const QByteArray& twoScans, int scans)
{
    const qsizetype last = twoScans.lastIndexOf(QByteArrayLiteral("\xFF\xDA"));
    const qsizetype end = twoScans.lastIndexOf(QByteArrayLiteral("\xFF\xD9"));
    const QByteArray scan = twoScans.mid(last, end - last);
    QByteArray bytes = twoScans.left(last);
    bytes.reserve(bytes.size() + scan.size() * (scans - 1) + 2);
    for (int i = 1; i < scans; ++i)
        bytes += scan;
    return bytes + QByteArrayLiteral("\xFF\xD9");
}

QByteArray LargeBaseline(int side)
{
    QImage picture(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y) {
        uchar* line = picture.scanLine(y);
        for (int x = 0; x < side; ++x) {
            line[x * 3] = static_cast<uchar>(x * 255 / side);
            line[x * 3 + 1] = static_cast<uchar>(y * 255 / side);
            line[x * 3 + 2] = static_cast<uchar>(((x / 300 + y / 300) % 2) * 200);
        }
    }
    return EncodeJpeg(picture, 85);
}

// In the child: one decode, its figures on standard output.
int Measure(const QString& mode, const QString& file)
{
    const QByteArray bytes = ReadWholeFile(file);
    ResetPeak();
    const long before = StatusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    QImage picture;
    try {
        picture = mode == QLatin1String("cover") ? DecodeJpeg(bytes, QSize(kCoverWidth, kCoverHeight)) : DecodeJpeg(bytes);
    } catch (const JpegError& error) {
        std::fprintf(stderr, "    refused: %s\n", error.what());
    }
    const double ms = Ms(timer);
    std::printf("ms=%.1f\npeak_mb=%.1f\nwidth=%d\nheight=%d\n", ms,
                static_cast<double>(StatusKb("VmHWM") - before) / 1024.0, picture.width(), picture.height());
    return 0;
}

void Report(const char* what, const QString& mode, const QString& file)
{
    std::printf("%s (%s decode):\n", what, qPrintable(mode));
    std::fflush(stdout);
    const auto figures = FiguresOfChild(mode, file);
    if (figures.empty())
        return;
    std::printf("    %.1f ms, %.1f MB above the start, picture %g x %g\n", figures.at("ms"), figures.at("peak_mb"),
                figures.at("width"), figures.at("height"));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    if (argc == 3)
        return Measure(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const bool all = argc == 2 && QByteArray(argv[1]) == "--all";

    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QLatin1String(name));
        WriteWholeFile(path, bytes);
        std::printf("%s: %.0f KB\n", name, static_cast<double>(bytes.size()) / 1024.0);
        return path;
    };
    const QByteArray cover = FlatProgressive(1200, 1600);
    const QString scans20k = write("scans-20000.jpg", WithScans(cover, 20'000));
    const QString scans10 = write("scans-10.jpg", WithScans(cover, 10));
    const QString largeScans = write("scans-600-12000.jpg", WithScans(FlatProgressive(12'000, 12'000), 600));
    const QString large = write("baseline-12000.jpg", LargeBaseline(12'000));
    std::fflush(stdout);

    Report("1200 x 1600, 10 scans", QStringLiteral("full"), scans10);
    Report("1200 x 1600, 20,000 scans", QStringLiteral("full"), scans20k);
    if (all)
        Report("1200 x 1600, 200,000 scans", QStringLiteral("full"),
               write("scans-200000.jpg", WithScans(cover, 200'000)));
    Report("12,000 x 12,000, 600 scans", QStringLiteral("cover"), largeScans);
    Report("12,000 x 12,000 baseline", QStringLiteral("full"), large);
    Report("12,000 x 12,000 baseline", QStringLiteral("cover"), large);
    return 0;
}
