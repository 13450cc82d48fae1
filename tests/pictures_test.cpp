#include "database/errors.h"
#include "database/file_ops.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "test_support.h"

#include <QPainter>
#include <gtest/gtest.h>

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

TEST(CoverTest, AnyPictureIsStretchedToTheCoverFrame)
{
    for (const QSize size : {QSize(1000, 200), QSize(20, 900), QSize(113, 138), QSize(1, 1)}) {
        SCOPED_TRACE(size.width());
        const QImage cover = DecodeJpeg(EncodeCover(Quarters(size.width(), size.height())));
        EXPECT_EQ(cover.size(), QSize(kCoverWidth, kCoverHeight));
    }
    // The aspect ratio is not kept: the four quarters stay four quarters.
    const QImage cover = DecodeJpeg(EncodeCover(Quarters(1000, 200)));
    ExpectNear(cover.pixel(10, 10), Qt::red);
    ExpectNear(cover.pixel(100, 10), Qt::green);
    ExpectNear(cover.pixel(10, 128), Qt::blue);
    ExpectNear(cover.pixel(100, 128), Qt::white);
}
