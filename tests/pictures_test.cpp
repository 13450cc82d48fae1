#include "database/errors.h"
#include "database/file_ops.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "test_support.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <sys/mman.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TOMEKEEP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOMEKEEP_TEST_ASAN 1
#endif
#endif
#if TOMEKEEP_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// A picture with four coloured quarters, so that a decode that swaps channels
// or lines shows.
QImage Quarters(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return picture;
}

// Colour distance small enough for a JPEG at a usual quality.
void ExpectNear(QRgb actual, QColor expected)
{
    EXPECT_NEAR(qRed(actual), expected.red(), 24);
    EXPECT_NEAR(qGreen(actual), expected.green(), 24);
    EXPECT_NEAR(qBlue(actual), expected.blue(), 24);
}

using Samples = std::array<unsigned char, 4>;

struct RawJpeg {
    J_COLOR_SPACE input = JCS_RGB; // what the samples are
    int components = 3;
    J_COLOR_SPACE stored = JCS_YCbCr; // what the file holds
    bool adobeMarker = false;
    bool progressive = false;
};

// A JPEG written by libjpeg itself, sample by sample, in colour spaces and
// with markers that our own encoder never writes.
QByteArray WriteRawJpeg(int width, int height, const RawJpeg& kind, const std::function<Samples(int x, int y)>& sample)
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
    info.input_components = kind.components;
    info.in_color_space = kind.input;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind.stored);
    info.write_Adobe_marker = kind.adobeMarker ? TRUE : FALSE;
    jpeg_set_quality(&info, 95, TRUE);
    if (kind.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> line(static_cast<std::size_t>(width * kind.components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const Samples value = sample(x, static_cast<int>(info.next_scanline));
            for (int c = 0; c < kind.components; ++c)
                line[static_cast<std::size_t>(x * kind.components + c)] = value[static_cast<std::size_t>(c)];
        }
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// The centres of the four quarters of a picture.
std::array<QPoint, 4> QuarterCentres(QSize size)
{
    const int w = size.width();
    const int h = size.height();
    return {QPoint(w / 4, h / 4), QPoint(w * 3 / 4, h / 4), QPoint(w / 4, h * 3 / 4), QPoint(w * 3 / 4, h * 3 / 4)};
}

} // namespace

TEST(JpegCodecTest, EncodeThenDecodeKeepsSizeAndColours)
{
    const QImage original = Quarters(200, 120);
    const QByteArray bytes = EncodeJpeg(original, 90);
    ASSERT_GT(bytes.size(), 100);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);

    const QImage decoded = DecodeJpeg(bytes);
    EXPECT_EQ(decoded.size(), QSize(200, 120));
    ExpectNear(decoded.pixel(20, 20), Qt::red);
    ExpectNear(decoded.pixel(180, 20), Qt::green);
    ExpectNear(decoded.pixel(20, 100), Qt::blue);
    ExpectNear(decoded.pixel(180, 100), Qt::white);
}

TEST(JpegCodecTest, QualityChangesTheSizeAndFilesRoundTrip)
{
    TestFolder folder;
    const QImage original = Quarters(64, 64);
    // A noisy picture, so that quality shows in the size.
    QImage noisy = original;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
    EXPECT_LT(EncodeJpeg(noisy, 10).size(), EncodeJpeg(noisy, 95).size());

    const QString path = folder.path(QStringLiteral("Temp.jpg"));
    EncodeJpegFile(original, path, 85);
    EXPECT_EQ(DecodeJpegFile(path).size(), QSize(64, 64));
}

TEST(JpegCodecTest, BrokenInputRaisesWithTheLibraryText)
{
    TestFolder folder;
    const QByteArray good = EncodeJpeg(Quarters(80, 80), 85);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"not a jpeg", QByteArray("BM this is a bitmap, not a JPEG at all")},
        {"header only", good.left(20)},
        {"no image data", good.left(good.indexOf(QByteArray("\xFF\xDA", 2)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DecodeJpeg(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const JpegError& error) {
            EXPECT_FALSE(error.text().isEmpty());
        }
    }
    EXPECT_THROW(DecodeJpegFile(folder.path(QStringLiteral("missing.jpg"))), FileError);

    // What the library recovers from is shown as far as it can be read: a
    // file cut short, stray bytes before a marker.
    QByteArray stray = good;
    stray.insert(good.indexOf(QByteArray("\xFF\xDB", 2)), QByteArray("\x00\x00\x00", 3));
    const qsizetype scan = good.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    for (const QByteArray& damaged : {good.left((scan + good.size()) / 2), stray}) {
        const QImage picture = DecodeJpeg(damaged);
        EXPECT_EQ(picture.size(), QSize(80, 80));
        ExpectNear(picture.pixel(5, 5), QColor(Qt::red));
    }
    EXPECT_THROW(EncodeJpeg(QImage(), 85), JpegError);
}

TEST(JpegCodecTest, GreyscaleAndAlphaPicturesEncodeAsColour)
{
    QImage grey(30, 40, QImage::Format_Grayscale8);
    grey.fill(128);
    const QImage decodedGrey = DecodeJpeg(EncodeJpeg(grey, 85));
    EXPECT_EQ(decodedGrey.size(), QSize(30, 40));
    ExpectNear(decodedGrey.pixel(10, 10), QColor(128, 128, 128));

    QImage alpha(30, 40, QImage::Format_ARGB32);
    alpha.fill(qRgba(0, 0, 255, 255));
    ExpectNear(DecodeJpeg(EncodeJpeg(alpha, 85)).pixel(5, 5), Qt::blue);
}

// Readable rectangles in failure messages.
void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.width() << 'x' << rect.height() << " at " << rect.x() << ',' << rect.y();
}

namespace {

// The smallest rectangle holding every pixel of a cover that is not white.
QRect PaintedArea(const QImage& cover)
{
    QRect area;
    for (int y = 0; y < cover.height(); ++y)
        for (int x = 0; x < cover.width(); ++x)
            if ((cover.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

TEST(CoverTest, APictureKeepsItsProportionsCentredOnWhite)
{
    const struct {
        const char* name;
        QSize size;
        QRect painted; // in the 113 x 138 frame
    } cases[] = {
        {"book 2:3", {200, 300}, {10, 0, 92, 138}},
        {"wide 4:1: white bands above and below", {400, 100}, {0, 55, 113, 28}},
        {"tall and narrow: bands left and right", {100, 800}, {48, 0, 17, 138}},
        {"exactly the frame", {113, 138}, {0, 0, 113, 138}},
        {"small, scaled up", {30, 20}, {0, 31, 113, 75}},
        {"a single pixel fills the width", {1, 1}, {0, 12, 113, 113}},
        {"a hair: never thinner than a pixel", {1, 1000}, {56, 0, 1, 138}},
        {"a line: never lower than a pixel", {5000, 1}, {0, 68, 113, 1}},
    };
    const QColor fill(30, 60, 160);
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        QImage picture(item.size, QImage::Format_RGB32);
        picture.fill(fill);
        const QImage cover = FitToCover(picture);
        ASSERT_EQ(cover.size(), QSize(kCoverWidth, kCoverHeight));
        EXPECT_EQ(PaintedArea(cover), item.painted);
        // Smooth scaling of one colour gives that colour, up to the edges.
        for (const QPoint at : {item.painted.topLeft(), item.painted.center(), item.painted.bottomRight()})
            EXPECT_EQ(QColor(cover.pixel(at)), fill) << at.x() << ',' << at.y();
        // The stored cover is the same picture (a line of one pixel loses
        // its colour to the JPEG's halved colour resolution).
        const QImage stored = DecodeJpeg(EncodeCover(picture));
        EXPECT_EQ(stored.size(), QSize(kCoverWidth, kCoverHeight));
        if (item.painted.width() > 4 && item.painted.height() > 4)
            ExpectNear(stored.pixel(item.painted.center()), fill);
    }
    EXPECT_TRUE(FitToCover(QImage()).isNull());
    EXPECT_THROW(EncodeCover(QImage()), JpegError);

    // Not stretched: the quarters of a wide picture stay in the band.
    const QImage cover = FitToCover(Quarters(1000, 200));
    ExpectNear(cover.pixel(10, 10), Qt::white);
    ExpectNear(cover.pixel(10, 60), Qt::red);
    ExpectNear(cover.pixel(100, 60), Qt::green);
    ExpectNear(cover.pixel(10, 78), Qt::blue);
    ExpectNear(cover.pixel(10, 128), Qt::white);
}

TEST(CoverTest, TwoColourAndIndexedPicturesKeepTheirColours)
{
    // Left half red, right half white, stored as each kind of palette
    // picture; scaled as they are, they would turn into a grey dither.
    const QList<QRgb> palette = {qRgb(220, 20, 30), qRgb(255, 255, 255)};
    for (const QImage::Format format : {QImage::Format_Mono, QImage::Format_MonoLSB, QImage::Format_Indexed8}) {
        SCOPED_TRACE(format);
        QImage picture(200, 300, format);
        picture.setColorTable(palette);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, x < 100 ? 0 : 1);
        for (const QImage& cover : {FitToCover(picture), DecodeJpeg(EncodeCover(picture))}) {
            ExpectNear(cover.pixel(30, 69), QColor(220, 20, 30));
            ExpectNear(cover.pixel(80, 69), Qt::white);
        }
    }
}

TEST(CoverTest, TransparentAreasBecomeWhite)
{
    // Top: clear (black underneath); middle: red at half alpha; bottom: blue.
    QImage picture(200, 300, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y,
                             y < 100   ? qRgba(0, 0, 0, 0)
                             : y < 200 ? qRgba(255, 0, 0, 128)
                                       : qRgba(0, 0, 255, 255));
    for (const QImage& cover : {FitToCover(picture), DecodeJpeg(EncodeCover(picture))}) {
        ExpectNear(cover.pixel(56, 20), Qt::white);
        ExpectNear(cover.pixel(56, 69), QColor(255, 127, 127));
        ExpectNear(cover.pixel(56, 118), Qt::blue);
        // The margins beside the picture are white too.
        ExpectNear(cover.pixel(3, 118), Qt::white);
    }
}

TEST(JpegCodecTest, GreyscaleAndCmykFilesDecodeToTheirColours)
{
    // Quarters: red, green, blue, black as ink; each case stores them as
    // the file's kind expects them.
    const Samples ink[] = {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {0, 0, 0, 255}};
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::black};
    const Samples greys[] = {{0, 0, 0, 0}, {85, 0, 0, 0}, {170, 0, 0, 0}, {255, 0, 0, 0}};
    const auto inverted = [](Samples value) {
        for (unsigned char& sample : value)
            sample = static_cast<unsigned char>(255 - sample);
        return value;
    };
    const struct {
        const char* name;
        RawJpeg kind;
        bool grey;
        bool invertedInk;
    } cases[] = {
        {"greyscale", {JCS_GRAYSCALE, 1, JCS_GRAYSCALE, false, false}, true, false},
        {"greyscale progressive", {JCS_GRAYSCALE, 1, JCS_GRAYSCALE, false, true}, true, false},
        // What editors and libjpeg write: an Adobe marker and inverted ink.
        {"CMYK with Adobe marker", {JCS_CMYK, 4, JCS_CMYK, true, false}, false, true},
        {"YCCK with Adobe marker", {JCS_CMYK, 4, JCS_YCCK, true, false}, false, true},
        // Without the marker the samples are plain ink.
        {"CMYK without Adobe marker", {JCS_CMYK, 4, JCS_CMYK, false, false}, false, false},
    };
    const QSize size(160, 96);
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QByteArray bytes = WriteRawJpeg(size.width(), size.height(), item.kind, [&](int x, int y) {
            const int quarter = (x >= size.width() / 2 ? 1 : 0) + (y >= size.height() / 2 ? 2 : 0);
            if (item.grey)
                return greys[quarter];
            return item.invertedInk ? inverted(ink[quarter]) : ink[quarter];
        });
        // At full size and scaled down by libjpeg (to a quarter here).
        for (const QImage& picture : {DecodeJpeg(bytes), DecodeJpeg(bytes, QSize(40, 24))}) {
            SCOPED_TRACE(picture.width());
            EXPECT_EQ(picture.format(), QImage::Format_RGB888);
            const std::array<QPoint, 4> centres = QuarterCentres(picture.size());
            for (int quarter = 0; quarter < 4; ++quarter) {
                const QColor expected =
                    item.grey ? QColor(greys[quarter][0], greys[quarter][0], greys[quarter][0]) : colours[quarter];
                ExpectNear(picture.pixel(centres[static_cast<std::size_t>(quarter)]), expected);
            }
        }
    }
}

TEST(JpegCodecTest, AScaledDecodeIsTheSmallestLibjpegScaleStillCoveringTheSize)
{
    const QSize cover(kCoverWidth, kCoverHeight);
    const struct {
        QSize full;
        QSize atLeast;
        QSize decoded;
    } cases[] = {
        {{2000, 1600}, cover, {250, 200}}, // 1/8
        {{904, 1104}, cover, {113, 138}},  // 1/8, exactly the cover
        {{800, 1000}, cover, {200, 250}},  // 2/8
        {{1000, 200}, cover, {750, 150}},  // 6/8: the short side decides
        {{113, 138}, cover, {113, 138}},   // no smaller scale covers it
        {{60, 500}, cover, {60, 500}},     // narrower than the cover: full size
        {{333, 777}, {40, 10}, {42, 98}},  // 1/8, rounded up as libjpeg does
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.full.width());
        const QByteArray bytes = EncodeJpeg(Quarters(item.full.width(), item.full.height()), 90);
        const QImage picture = DecodeJpeg(bytes, item.atLeast);
        EXPECT_EQ(picture.size(), item.decoded);
        const std::array<QPoint, 4> centres = QuarterCentres(picture.size());
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
        for (std::size_t quarter = 0; quarter < 4; ++quarter)
            ExpectNear(picture.pixel(centres[quarter]), colours[quarter]);
    }

    // A cover made from the scaled picture looks like one made from the full
    // picture: a photograph-like picture with gradients and edges.
    QImage photo(1800, 1400, QImage::Format_RGB888);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y,
                           qRgb(x * 255 / photo.width(), y * 255 / photo.height(), ((x / 150 + y / 150) % 2) * 200));
    const QByteArray bytes = EncodeJpeg(photo, 90);
    const QImage fromScaled = FitToCover(DecodeJpeg(bytes, cover));
    const QImage fromFull = FitToCover(DecodeJpeg(bytes));
    ASSERT_EQ(fromScaled.size(), fromFull.size());
    long long difference = 0;
    int largest = 0;
    for (int y = 0; y < fromFull.height(); ++y) {
        for (int x = 0; x < fromFull.width(); ++x) {
            const QRgb a = fromScaled.pixel(x, y);
            const QRgb b = fromFull.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                difference += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    const double mean = static_cast<double>(difference) / (fromFull.width() * fromFull.height() * 3);
    EXPECT_LT(mean, 2.0);
    EXPECT_LT(largest, 48);
}

TEST(JpegCodecTest, APictureTooLargeIsRefusedFromItsHeader)
{
    const QByteArray small = WriteRawJpeg(64, 48, {}, [](int x, int y) {
        return Samples{static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 5), 128, 0};
    });
    const QByteArray progressive = WriteRawJpeg(64, 48, {JCS_RGB, 3, JCS_YCbCr, false, true}, [](int x, int) {
        return Samples{static_cast<unsigned char>(x * 4), 0, 0, 0};
    });
    const struct {
        QByteArray bytes;
        const char* size;
    } cases[] = {
        // Some 12 GB as 24-bit colour.
        {JpegClaimingSize(small, 65500, 65500), "65500 x 65500"},
        {JpegClaimingSize(progressive, 65500, 65500), "65500 x 65500"},
        // Just over the limit.
        {JpegClaimingSize(small, 15001, 10000), "15001 x 10000"},
    };
    ASSERT_GT(qint64(15001) * 10000, kMaxJpegPixels);
    for (const auto& item : cases) {
        SCOPED_TRACE(item.size);
        for (const QSize atLeast : {QSize(), QSize(kCoverWidth, kCoverHeight)}) {
            try {
                atLeast.isValid() ? DecodeJpeg(item.bytes, atLeast) : DecodeJpeg(item.bytes);
                ADD_FAILURE() << "decoded";
            } catch (const JpegError& error) {
                EXPECT_TRUE(error.text().startsWith(QStringLiteral("Picture too large to open: "))) << error.what();
                EXPECT_TRUE(error.text().contains(QString::fromLatin1(item.size))) << error.what();
            }
        }
    }
    // The same files with their own sizes are fine.
    EXPECT_EQ(DecodeJpeg(small).size(), QSize(64, 48));
    EXPECT_EQ(DecodeJpeg(progressive).size(), QSize(64, 48));
}

TEST(JpegCodecTest, AFileOfMoreScansThanTheBoundIsRefusedAndOneWithinItDecodes)
{
    // The bound falls with the picture's size once its passes would cover
    // more pixels than a few dozen passes over the largest picture opened.
    EXPECT_EQ(MaxJpegScans(kCoverWidth, kCoverHeight), kMaxJpegScans);
    EXPECT_EQ(MaxJpegScans(3000, 4000), kMaxJpegScans);
    EXPECT_EQ(MaxJpegScans(4096, 4096), 447);
    EXPECT_EQ(MaxJpegScans(12000, 12000), 52);
    EXPECT_EQ(MaxJpegScans(15000, 10000), 50);
    EXPECT_EQ(MaxJpegScans(0, 0), kMaxJpegScans);

    const struct {
        int width;
        int height;
        int scans;
        bool refused;
    } cases[] = {
        {64, 48, 2, false},
        {64, 48, kMaxJpegScans, false},
        {64, 48, kMaxJpegScans + 1, true},
        {64, 48, 20'000, true}, // some 240 KB, a pass over the picture for every 12 bytes
        {4096, 4096, 448, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.scans);
        const QByteArray bytes = JpegOfScans(item.width, item.height, item.scans);
        for (const QSize atLeast : {QSize(), QSize(kCoverWidth, kCoverHeight)}) {
            if (item.width > 1000 && !atLeast.isValid())
                continue; // the same passes either way
            try {
                const QImage picture = atLeast.isValid() ? DecodeJpeg(bytes, atLeast) : DecodeJpeg(bytes);
                EXPECT_FALSE(item.refused) << "decoded";
                EXPECT_EQ(picture.size(), QSize(item.width, item.height));
                EXPECT_NEAR(qGray(picture.pixel(10, 10)), 128, 2);
            } catch (const JpegError& error) {
                EXPECT_TRUE(item.refused) << error.what();
                const QString says = QStringLiteral("Picture too complex to open: more than %1 scans of %2 x %3 pixels")
                                         .arg(MaxJpegScans(item.width, item.height))
                                         .arg(item.width)
                                         .arg(item.height);
                EXPECT_TRUE(error.text().startsWith(says)) << error.what();
            }
        }
    }
}

#if TOMEKEEP_TEST_ASAN
namespace {

// Encodes a large noisy picture while every allocation over 4 MB fails, and
// exits with 0 when that ends in a JpegError and no leak. The picture's own
// memory comes from mmap, so that only the encoder's output runs short.
[[noreturn]] void EncodeWhileMemoryRunsShort()
{
    const int width = 2400;
    const int height = 2400;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        std::_Exit(3);
    auto* samples = static_cast<unsigned char*>(memory);
    unsigned int noise = 12345;
    for (std::size_t i = 0; i < bytes; ++i) {
        noise = noise * 1103515245u + 12345u;
        samples[i] = static_cast<unsigned char>(noise >> 16);
    }
    int status = 1;
    {
        const QImage picture(samples, width, height, width * 3, QImage::Format_RGB888);
        try {
            EncodeJpeg(picture, 100);
            std::fprintf(stderr, "encoded in spite of the memory limit\n");
        } catch (const JpegError& error) {
            std::fprintf(stderr, "JpegError: %s\n", error.what());
            status = 0;
        }
    }
    if (__lsan_do_recoverable_leak_check() != 0)
        status = 2;
    std::_Exit(status);
}

} // namespace
#endif

TEST(JpegCodecDeathTest, RunningOutOfMemoryWhileEncodingIsAnErrorThatFreesTheOutputOnce)
{
#if !TOMEKEEP_TEST_ASAN
    GTEST_SKIP() << "needs AddressSanitizer, which makes large allocations fail on request";
#else
    // A child process of its own: the sanitizer reads its options at start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", options + ":allocator_may_return_null=1:max_allocation_size_mb=4");
    EXPECT_EXIT(EncodeWhileMemoryRunsShort(), testing::ExitedWithCode(0), "JpegError: Insufficient memory");
    qputenv("ASAN_OPTIONS", options);
#endif
}
