/*
 * Tests the cover import. A file picked in an open dialog is read according to the kind its name
 * gives, fitted into a kCoverWidth x kCoverHeight frame, stored as a baseline JPEG in Temp.jpg,
 * and shown in a PictureBox, while ImportCover returns the stored bytes. CoverImportTest gives
 * each test a folder, a ScriptedPrompt that answers dialogs from a queue and records them, and a
 * box. Its import helper checks that every call shows exactly one dialog. Failing imports must
 * throw and leave the state from importRed untouched. FileDialogTest drives a real QFileDialog set
 * up by ConfigureFileDialog, reaching its widgets by object name.
 */
#include "book_editor/cover_import.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/program_folder.h"
#include "pictures/cover.h"
#include "pictures/jpeg_codec.h"
#include "scripted_prompt.h"
#include "test_support.h"
#include "widgets/picture_box.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImageWriter>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Format_RGB888 has no alpha, so the picture is opaque and has one colour throughout; the 60 x 40
// default is wider than the cover frame, so it gets fitted rather than copied at its own size.
QImage Solid(QColor colour, int width = 60, int height = 40)
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(colour);
    return picture;
}

// The tolerance of 24 per channel absorbs JPEG loss and the smoothing from scaling. A pure red
// that comes back as (240, 12, 8) still counts as red.
bool Near(QRgb actual, QColor expected)
{
    return std::abs(qRed(actual) - expected.red()) <= 24 && std::abs(qGreen(actual) - expected.green()) <= 24 &&
           std::abs(qBlue(actual) - expected.blue()) <= 24;
}

// The markers of a JPEG up to its first scan.
std::vector<int> MarkersBeforeScan(const QByteArray& bytes)
{
    // Walks the JPEG segments in order: each one is 0xFF, a marker byte, then a big-endian length
    // that counts its own two bytes but not the marker.
    std::vector<int> markers;
    qsizetype at = 2; // after SOI
    // The loop stops, returning what it has so far, when fewer than four bytes remain or the byte
    // at the current position is not 0xFF. A file that does not start a segment at offset 2
    // therefore gives an empty list.
    while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
        const int marker = static_cast<unsigned char>(bytes[at + 1]);
        markers.push_back(marker);
        // 0xDA is the JPEG start-of-scan marker. Entropy-coded data follows it, so lengths can no
        // longer be followed from here.
        if (marker == 0xDA)
            break;
        // Skips the marker and the segment body. For example, an APP0 segment at offset 2 with
        // length bytes 0x00 0x10 moves the position to 2 + 2 + 16 = 20.
        at += 2 + (static_cast<unsigned char>(bytes[at + 2]) << 8) + static_cast<unsigned char>(bytes[at + 3]);
    }
    return markers;
}

bool HasMarker(const std::vector<int>& markers, int marker)
{
    return std::find(markers.begin(), markers.end(), marker) != markers.end();
}

class CoverImportTest : public ::testing::Test {
protected:
    // Names a file inside this test's own folder, so nothing written here outlives the test.
    QString path(const QString& name) const { return folder.path(name); }
    // The import keeps its result in Temp.jpg under the program path. expectUnchanged looks for it
    // by listing the test folder, so these checks take the program path to resolve into that
    // folder.
    QString temp() const { return ProgramPath(QStringLiteral("Temp.jpg")); }

    QString writeJpeg(const QString& name, const QImage& picture) const
    {
        // Quality 95 keeps colours well within Near's tolerance.
        EncodeJpegFile(picture, path(name), 95);
        return path(name);
    }

    QString writeBitmap(const QString& name, const QImage& picture) const
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(picture.save(&buffer, "BMP"));
        WriteWholeFile(path(name), bytes);
        return path(name);
    }

    // Imports the named file through the dialog, the one prompt of an
    // import whatever comes of it.
    bool import(const std::optional<QString>& answer)
    {
        // A present answer is the path chosen in the dialog; std::nullopt stands for cancel.
        prompt.fileAnswers.push_back(answer);
        // The guard also runs when ImportCover throws, so the tests that expect errors still check
        // that exactly one "open" dialog titled Load Book Cover Image was shown.
        const auto dialogShown = qScopeGuard([this] {
            const std::vector<ScriptedPrompt::Shown> shown = prompt.take();
            EXPECT_EQ(shown.size(), 1u);
            for (const ScriptedPrompt::Shown& request : shown)
                EXPECT_EQ(request.kind + QLatin1Char(' ') + request.caption,
                          QStringLiteral("open Load Book Cover Image"));
        });
        const std::optional<QByteArray> imported = ImportCover(&box);
        // The one queued answer must have been consumed, so the import asked only once.
        EXPECT_TRUE(prompt.fileAnswers.empty());
        if (imported) {
            // Only on success: what ImportCover returns must match, byte for byte, what it left in
            // Temp.jpg.
            EXPECT_EQ(*imported, ReadWholeFile(temp())); // the bytes to store are those kept in Temp.jpg
        }
        return imported.has_value();
    }

    // A red cover in the box and in Temp.jpg, as after an earlier import.
    void importRed()
    {
        // Leaves a known cover behind, so later tests can see whether a failed or cancelled import
        // disturbed it.
        ASSERT_TRUE(import(writeJpeg(QStringLiteral("red.jpg"), Solid(Qt::red))));
        before = box.picture();
        beforeBytes = ReadWholeFile(temp());
    }

    void expectUnchanged() const
    {
        // Compares the box picture and the Temp.jpg bytes with the snapshot taken in importRed, so
        // this is only meaningful after importRed.
        EXPECT_EQ(box.picture(), before);
        EXPECT_EQ(ReadWholeFile(temp()), beforeBytes);
        // The "Temp.jpg*" pattern also catches any sibling such as a leftover partial file next to
        // Temp.jpg. Exactly one entry may match.
        EXPECT_EQ(QDir(path(QString())).entryList({QStringLiteral("Temp.jpg*")}, QDir::AllEntries),
                  QStringList{QStringLiteral("Temp.jpg")});
    }

    TestFolder folder;
    // Holds queued dialog answers in fileAnswers and records each dialog it shows until take()
    // hands them over.
    ScriptedPrompt prompt;
    PictureBox box;
    // Snapshots filled by importRed, which expectUnchanged then compares against.
    QImage before;
    QByteArray beforeBytes;
};

} // namespace

// The kind comes only from the text after the final dot of the file name, ignoring case. A folder
// called dir.jpg does not make its contents JPEGs, and a name ending in a dot has an empty
// extension. ".jpe" is not accepted, while a name that is only ".jpg" still counts as JPEG.
TEST(CoverFileKindTest, ByTheLastExtensionOfTheNameWithCaseIgnored)
{
    const struct {
        const char* path;
        CoverFileKind kind;
    } cases[] = {
        {"/books/a.jpg", CoverFileKind::Jpeg},
        {"/books/a.JPG", CoverFileKind::Jpeg},
        {"/books/b.JpEg", CoverFileKind::Jpeg},
        {"/books/c.BMP", CoverFileKind::Bitmap},
        {"c.bmp", CoverFileKind::Bitmap},
        {"/books/scan.png.jpg", CoverFileKind::Jpeg},
        {"/books/scan.jpg.png", CoverFileKind::Picture},
        {"/books/f.jpe", CoverFileKind::Other},
        {"/books/e.png", CoverFileKind::Picture},
        {"/books/E.PNG", CoverFileKind::Picture},
        {"/books/g.gif", CoverFileKind::Picture},
        {"/books/d.docx", CoverFileKind::Other},
        {"/books/noextension", CoverFileKind::Other},
        {"/books/dir.jpg/file", CoverFileKind::Other},
        {"/books/trailing.jpg.", CoverFileKind::Other},
        {"/books/a.jpgx", CoverFileKind::Other},
        {"/books/.jpg", CoverFileKind::Jpeg},
    };
    // The path is streamed into the failure message, so a failing case names itself.
    for (const auto& item : cases)
        EXPECT_EQ(CoverFileKindOf(QString::fromUtf8(item.path)), item.kind) << item.path;
}

TEST_F(CoverImportTest, EveryJpegAndBitmapNameImportsWhateverItsCase)
{
    const struct {
        const char* name;
        bool bitmap;
        QColor colour;
    } cases[] = {
        {"PHOTO.JPG", false, Qt::red},     {"scan.JPEG", false, Qt::green}, {"plain.jpg", false, Qt::blue},
        {"other.jpeg", false, Qt::yellow}, {"PLATE.BMP", true, Qt::cyan},   {"plate.bmp", true, Qt::magenta},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString name = QString::fromUtf8(item.name);
        // Bitmaps go through writeBitmap and everything else through writeJpeg; the colour differs
        // per case so that a leftover from the previous case would show.
        const QString file = item.bitmap ? writeBitmap(name, Solid(item.colour)) : writeJpeg(name, Solid(item.colour));
        ASSERT_TRUE(import(file));
        EXPECT_TRUE(box.hasPicture());
        // Every source is 60 x 40, yet both the box and the stored JPEG come out at the fixed
        // cover size. The pixel (56, 69) is the middle of the 113 x 138 frame, which the fitted
        // picture always covers.
        EXPECT_EQ(box.picture().size(), QSize(kCoverWidth, kCoverHeight));
        EXPECT_TRUE(Near(box.picture().pixel(56, 69), item.colour));
        const QImage stored = DecodeJpegFile(temp());
        EXPECT_EQ(stored.size(), QSize(kCoverWidth, kCoverHeight));
        EXPECT_TRUE(Near(stored.pixel(56, 69), item.colour));
    }
    prompt.verify();
}

TEST_F(CoverImportTest, AWidePictureBecomesABaselineCoverShownFromTempJpg)
{
    // A progressive source, so that a copy of the file instead of a new
    // encoding shows.
    QImage wide(1000, 500, QImage::Format_RGB888);
    wide.fill(Qt::white);
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 500; ++x)
            wide.setPixel(x, y, qRgb(0, 0, 255));
    // Qt's JPEG writer is used here, not EncodeJpeg, because only it is asked for a progressive
    // scan.
    QByteArray source;
    {
        QBuffer buffer(&source);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(wide));
    }
    // 0xC2 is the JPEG frame marker for progressive coding. This asserts that the source really is
    // progressive before the import is tested.
    ASSERT_TRUE(HasMarker(MarkersBeforeScan(source), 0xC2));
    WriteWholeFile(path(QStringLiteral("wide.jpg")), source);

    ASSERT_TRUE(import(path(QStringLiteral("wide.jpg"))));

    const QByteArray stored = ReadWholeFile(temp());
    const std::vector<int> markers = MarkersBeforeScan(stored);
    // The stored file must carry the baseline frame marker 0xC0 and no progressive one, which
    // shows it was encoded anew rather than copied.
    EXPECT_TRUE(HasMarker(markers, 0xC0));
    EXPECT_FALSE(HasMarker(markers, 0xC2));
    const QImage cover = DecodeJpeg(stored);
    // A 1000 x 500 source scaled by 113 / 1000 becomes 113 x 56.5, rounded to 57 rows, centred in
    // 138 rows from about row 40. Rows 30 and 107 therefore fall in the white margin, and columns
    // 20 and 92 fall on either side of the blue half's edge near x = 56.
    EXPECT_EQ(cover.size(), QSize(113, 138));
    // Fitted whole, not stretched nor cropped: a band of 113 x 57 across the
    // middle, left half blue, right half white, white above and below.
    EXPECT_TRUE(Near(cover.pixel(20, 69), Qt::blue));
    EXPECT_TRUE(Near(cover.pixel(92, 69), Qt::white));
    EXPECT_TRUE(Near(cover.pixel(20, 30), Qt::white));
    EXPECT_TRUE(Near(cover.pixel(20, 107), Qt::white));
    // Both are converted to one format so that the comparison checks pixels only: the box shows
    // exactly what was decoded from Temp.jpg.
    EXPECT_EQ(box.picture().convertToFormat(QImage::Format_RGB888), cover.convertToFormat(QImage::Format_RGB888));
}

TEST_F(CoverImportTest, ASecondImportReplacesTheFirst)
{
    importRed();
    ASSERT_TRUE(import(writeBitmap(QStringLiteral("blue.bmp"), Solid(Qt::blue))));
    // Blue replacing red in both the box and Temp.jpg shows the second import overwrote the first,
    // even with a different source kind.
    EXPECT_TRUE(Near(box.picture().pixel(56, 69), Qt::blue));
    EXPECT_TRUE(Near(DecodeJpegFile(temp()).pixel(56, 69), Qt::blue));
}

TEST_F(CoverImportTest, CancelChangesNothingAndAFileOfNoReadableKindSaysSo)
{
    importRed();
    // Cancelling returns false without throwing, and expectUnchanged confirms no write happened.
    EXPECT_FALSE(import(std::nullopt));
    expectUnchanged();
    // Pictures the decoders could read, under names of no picture kind, and
    // a JPEG under a PNG's name: each is refused with words that say why.
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"green.jpe", "is not a picture this program can read (JPEG, BMP, PNG"},
        {"green", "is not a picture this program can read"},
        {"green.png", "cannot be read"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Each file holds a valid JPEG, so any refusal comes from its name and not from its
        // content.
        const QString file = writeJpeg(QString::fromLatin1(item.name), Solid(Qt::green));
        try {
            import(file);
            ADD_FAILURE() << "no error";
        } catch (const PictureFileError& error) {
            // The error text must say why the file was refused. The message appears as gtest
            // output through error.what().
            EXPECT_TRUE(error.text().contains(QLatin1String(item.says))) << error.what();
            // The error text must name the chosen file's full path.
            EXPECT_TRUE(error.text().contains(file)) << error.what();
        }
        expectUnchanged();
    }
}

TEST_F(CoverImportTest, PngAndOtherPicturesBecomeTheSameJpegCover)
{
    importRed();
    // Each format is saved under an upper-case extension, such as wide.PNG, so kind detection for
    // these formats must also ignore case.
    for (const char* format : {"png", "ppm", "xpm"}) {
        SCOPED_TRACE(format);
        const QString name = QStringLiteral("wide.") + QString::fromLatin1(format).toUpper();
        QImage wide = Solid(Qt::blue, 400, 100);
        ASSERT_TRUE(wide.save(path(name), format));
        ASSERT_TRUE(import(path(name)));
        EXPECT_EQ(box.picture().size(), QSize(kCoverWidth, kCoverHeight));
        EXPECT_TRUE(Near(box.picture().pixel(56, 69), Qt::blue));
        const QByteArray stored = ReadWholeFile(temp());
        // The stored file must begin with the JPEG start bytes whatever the source format, so
        // Temp.jpg always holds a JPEG.
        ASSERT_TRUE(stored.startsWith("\xFF\xD8")); // a JPEG, whatever was picked
        EXPECT_EQ(DecodeJpegFile(temp()).size(), QSize(kCoverWidth, kCoverHeight));
    }
}

TEST_F(CoverImportTest, TwoColourPicturesKeepTheirColours)
{
    // Left half red, right half white, 80 x 120: fitted as 92 x 138 from x = 10.
    QImage mono(80, 120, QImage::Format_Mono);
    // Palette index 0 is red and index 1 is white. The loop below sets x < 40 to index 0, which
    // makes the left half red.
    mono.setColorTable({qRgb(255, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            mono.setPixel(x, y, x < 40 ? 0 : 1);
    const struct {
        const char* name;
        const char* format;
        QImage picture;
    } cases[] = {
        {"plate.bmp", "BMP", mono},
        {"plate.png", "PNG", mono},
        {"indexed.png", "PNG", mono.convertToFormat(QImage::Format_Indexed8)},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString file = path(QString::fromLatin1(item.name));
        // BMP and PNG both keep the palette, and the third case stores the same picture with 8
        // bits per pixel.
        ASSERT_TRUE(item.picture.save(file, item.format));
        // The file really is a palette picture: one bit a pixel for the mono ones.
        const QImage read(file);
        ASSERT_TRUE(read.format() == QImage::Format_Mono || read.format() == QImage::Format_MonoLSB ||
                    read.format() == QImage::Format_Indexed8)
            << read.format();
        if (qstrcmp(item.format, "BMP") == 0) {
            // In a BMP with the usual info header, offset 28 holds the bit count; 1 confirms the
            // writer kept a one-bit palette.
            EXPECT_EQ(static_cast<unsigned char>(ReadWholeFile(file).at(28)), 1); // bits a pixel
        }
        ASSERT_TRUE(import(file));
        for (const QImage& cover : {DecodeJpegFile(temp()), box.picture()}) {
            // With a scale of 138 / 120 = 1.15, the 80 x 120 picture becomes 92 wide, placed from
            // x = 10. Red covers about x = 10 to 56, so x = 30 is red, x = 80 lands in the white
            // half, and x = 4 is in the white margin.
            EXPECT_TRUE(Near(cover.pixel(30, 69), Qt::red)) << Qt::hex << cover.pixel(30, 69);
            EXPECT_TRUE(Near(cover.pixel(80, 69), Qt::white)) << Qt::hex << cover.pixel(80, 69);
            EXPECT_TRUE(Near(cover.pixel(4, 69), Qt::white)) << Qt::hex << cover.pixel(4, 69);
        }
    }
}

TEST_F(CoverImportTest, TransparentPartsOfAPngAreWhite)
{
    // Top half clear (black underneath), bottom half half-transparent blue.
    QImage picture(80, 120, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, y < 60 ? qRgba(0, 0, 0, 0) : qRgba(0, 0, 255, 128));
    const QString file = path(QStringLiteral("clear.png"));
    ASSERT_TRUE(picture.save(file, "PNG"));
    // Guards the premise: the PNG must really keep its alpha channel, or the test would prove
    // nothing.
    ASSERT_TRUE(QImage(file).hasAlphaChannel());
    ASSERT_TRUE(import(file));
    const QImage cover = DecodeJpegFile(temp());
    EXPECT_TRUE(Near(cover.pixel(56, 30), Qt::white)) << Qt::hex << cover.pixel(56, 30);
    // Transparent parts are laid over white. Blue at alpha 128 over white gives about 255 × (127 /
    // 255) = 127 for red and green and 255 for blue, hence (127, 127, 255). Row 105 falls in the
    // lower half of the 138 rows.
    EXPECT_TRUE(Near(cover.pixel(56, 105), QColor(127, 127, 255))) << Qt::hex << cover.pixel(56, 105);
}

TEST_F(CoverImportTest, TheDialogOpensOnEveryKindThePngIncludedAndAPngImports)
{
    const QString file = path(QStringLiteral("Cover.PNG"));
    ASSERT_TRUE(Solid(Qt::blue, 80, 120).save(file, "PNG"));
    // The prompt is driven directly here, not through import, whose guard would take and drop the
    // recorded request before its filters could be read.
    prompt.fileAnswers.push_back(file);
    ASSERT_TRUE(ImportCover(&box));
    const std::vector<ScriptedPrompt::Shown> shown = prompt.take();
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<FileFilter>& filters = shown[0].request.filters;
    ASSERT_FALSE(filters.empty());
    // The first filter joins all its patterns with ';', so splitting on ';' yields each pattern
    // separately.
    const QStringList all = filters[0].patterns.split(QLatin1Char(';'));
    EXPECT_TRUE(all.contains(QLatin1String("*.png"))) << filters[0].patterns.toStdString();
    EXPECT_EQ(filters[0].text, QStringLiteral("All (%1)").arg(filters[0].patterns));
    EXPECT_TRUE(Near(DecodeJpegFile(temp()).pixel(56, 69), Qt::blue));
    EXPECT_TRUE(Near(box.picture().pixel(56, 69), Qt::blue));
}

TEST_F(CoverImportTest, CancelWithoutAnEarlierCoverLeavesNoTempJpg)
{
    // With no earlier cover, a cancel must neither show a picture nor create Temp.jpg.
    EXPECT_FALSE(import(std::nullopt));
    EXPECT_FALSE(box.hasPicture());
    EXPECT_FALSE(QFileInfo::exists(temp()));
}

TEST_F(CoverImportTest, AFileThatCannotBeDecodedThrowsAndKeepsTheCover)
{
    importRed();
    // Starts like a JPEG but holds no valid picture, so it reaches the JPEG decoder and fails
    // there.
    WriteWholeFile(path(QStringLiteral("corrupt.jpg")), QByteArray("\xFF\xD8\xFF\xE0") + " not really a picture");
    WriteWholeFile(path(QStringLiteral("corrupt.bmp")), QByteArray("BM but nothing after"));
    // A JPEG under a bitmap's name is no bitmap.
    WriteWholeFile(path(QStringLiteral("jpeg.bmp")), EncodeJpeg(Solid(Qt::green), 90));
    const struct {
        const char* name;
        std::function<bool(const TomekeepError&)> isExpected;
        bool namesTheFile;
    } cases[] = {
        {"corrupt.jpg", [](const TomekeepError& e) { return dynamic_cast<const JpegError*>(&e) != nullptr; }, false},
        {"missing.jpg", [](const TomekeepError& e) { return dynamic_cast<const FileError*>(&e) != nullptr; }, true},
        {"missing.bmp", [](const TomekeepError& e) { return dynamic_cast<const FileError*>(&e) != nullptr; }, true},
        {"corrupt.bmp", [](const TomekeepError& e) { return dynamic_cast<const BitmapError*>(&e) != nullptr; }, false},
        {"jpeg.bmp", [](const TomekeepError& e) { return dynamic_cast<const BitmapError*>(&e) != nullptr; }, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString file = path(QString::fromUtf8(item.name));
        try {
            import(file);
            ADD_FAILURE() << "no error";
        } catch (const TomekeepError& error) {
            EXPECT_TRUE(item.isExpected(error)) << error.what();
            EXPECT_FALSE(error.text().isEmpty());
            if (item.namesTheFile) {
                EXPECT_TRUE(error.text().contains(file)) << error.what();
            }
        }
        expectUnchanged();
    }
}

TEST_F(CoverImportTest, AFolderWhereTempJpgCannotBeWrittenStillTakesTheCover)
{
    box.setPicture(Solid(Qt::red, kCoverWidth, kCoverHeight));
    // A folder named Temp.jpg makes writing that file impossible.
    ASSERT_TRUE(QDir(path(QString())).mkdir(QStringLiteral("Temp.jpg")));
    const QString file = writeJpeg(QStringLiteral("green.jpg"), Solid(Qt::green));

    prompt.fileAnswers.push_back(file);
    const std::optional<QByteArray> cover = ImportCover(&box);
    // Empties the prompt's record, since this test calls ImportCover without the import helper.
    prompt.take();
    // The import still returns the new cover bytes and shows the picture even though Temp.jpg
    // could not be written.
    ASSERT_TRUE(cover.has_value());
    EXPECT_EQ(box.picture().size(), QSize(kCoverWidth, kCoverHeight));
    EXPECT_TRUE(Near(box.picture().pixel(56, 69), Qt::green));
    EXPECT_TRUE(Near(DecodeJpeg(*cover).pixel(56, 69), Qt::green));
    // The Temp.jpg folder is left in place.
    EXPECT_TRUE(QFileInfo(temp()).isDir());
    // Nothing left half-written beside it.
    EXPECT_EQ(QDir(path(QString())).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("green.jpg")});
}

TEST_F(CoverImportTest, TheDialogAsksForEveryKindItReadsAndPreviewsThem)
{
    const FileDialogRequest request = CoverDialogRequest();
    EXPECT_EQ(request.title, QStringLiteral("Load Book Cover Image"));
    // Four fixed entries follow the "All" entry, then PNG and one entry for every other format,
    // which is six in total.
    ASSERT_GE(request.filters.size(), 6u);
    const FileFilter expected[] = {
        {},
        {QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("*.jpg")},
        {QStringLiteral("JPEG Image File (*.jpeg)"), QStringLiteral("*.jpeg")},
        {QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("*.bmp")},
    };
    // Entry 0 is checked separately below, so its empty placeholder in expected is never compared.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(request.filters[i].text, expected[i].text) << i;
        EXPECT_EQ(request.filters[i].patterns, expected[i].patterns) << i;
    }
    // The other formats come after the four: PNG, then the rest in one entry.
    EXPECT_EQ(request.filters[4].text, QStringLiteral("PNG Image File (*.png)"));
    EXPECT_EQ(request.filters[4].patterns, QStringLiteral("*.png"));
    ASSERT_EQ(request.filters.size(), 6u);
    EXPECT_TRUE(request.filters[5].text.startsWith(QLatin1String("Other Pictures (")));
    for (const char* pattern : {"*.gif", "*.ppm"})
        EXPECT_TRUE(request.filters[5].patterns.split(QLatin1Char(';')).contains(QLatin1String(pattern))) << pattern;
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.bmp"})
        EXPECT_FALSE(request.filters[5].patterns.split(QLatin1Char(';')).contains(QLatin1String(pattern))) << pattern;
    // The first entry lists exactly the kinds the import reads: those of
    // the other entries, each once, and nothing the import refuses.
    const QStringList all = request.filters[0].patterns.split(QLatin1Char(';'));
    EXPECT_EQ(request.filters[0].text, QStringLiteral("All (%1)").arg(request.filters[0].patterns));
    // "All" lists the four fixed kinds first, in the order of the entries after it.
    EXPECT_EQ(all.mid(0, 4), (QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.bmp"),
                                          QStringLiteral("*.png")}))
        << request.filters[0].patterns.toStdString();
    QStringList others;
    for (size_t i = 1; i < request.filters.size(); ++i)
        others << request.filters[i].patterns.split(QLatin1Char(';'));
    // Concatenating the patterns of entries 1 onward must give exactly the "All" list, so each
    // kind appears once there and in the same order.
    EXPECT_EQ(all, others);
    // "*.gif" becomes "cover.gif", and so on. Every pattern offered must be a kind the import
    // accepts.
    for (const QString& pattern : all)
        EXPECT_NE(CoverFileKindOf(QStringLiteral("cover") + pattern.mid(1)), CoverFileKind::Other)
            << pattern.toStdString();
    // Not requiring the file to exist matches the AnyFile mode checked in FileDialogTest.
    EXPECT_FALSE(request.mustExist);

    ASSERT_TRUE(request.preview);
    // Small pictures preview at their own size, whatever their kind or the case of their name.
    EXPECT_EQ(request.preview(writeJpeg(QStringLiteral("P.JPG"), Solid(Qt::red, 30, 20))).size(), QSize(30, 20));
    EXPECT_EQ(request.preview(writeBitmap(QStringLiteral("p.bmp"), Solid(Qt::red, 31, 21))).size(), QSize(31, 21));
    const QString png = path(QStringLiteral("p.png"));
    ASSERT_TRUE(Solid(Qt::red, 32, 22).save(png, "png"));
    EXPECT_EQ(request.preview(png).size(), QSize(32, 22));
    // A JPEG under a PNG name throws in the preview as it does on import.
    EXPECT_THROW(request.preview(writeJpeg(QStringLiteral("jpeg.png"), Solid(Qt::red))), PictureFileError);
    // A kind the import refuses returns a null image instead of throwing.
    EXPECT_TRUE(request.preview(writeJpeg(QStringLiteral("p.jpe"), Solid(Qt::red))).isNull());

    // A large JPEG is scaled down by libjpeg as it is decoded, to no less
    // than the cover frame; the import makes the same cover from it.
    const QString large = writeJpeg(QStringLiteral("large.jpg"), Solid(Qt::blue, 2000, 1600));
    const QImage preview = request.preview(large);
    // 2000 x 1600 at one eighth is 250 x 200, which still covers the 113 x 138 frame. One
    // sixteenth would give 125 x 100, too short at 100 rows.
    EXPECT_EQ(preview.size(), QSize(250, 200));
    EXPECT_TRUE(Near(preview.pixel(125, 100), Qt::blue));
    ASSERT_TRUE(import(large));
    EXPECT_EQ(box.picture().size(), QSize(kCoverWidth, kCoverHeight));
    EXPECT_TRUE(Near(box.picture().pixel(56, 69), Qt::blue));

    // A file claiming a huge picture is refused from its header, for the
    // preview as for the import.
    const QString huge = path(QStringLiteral("huge.jpg"));
    // Only the size in the header is changed, so the refusal must come from the header before any
    // pixels are decoded.
    WriteWholeFile(huge, JpegClaimingSize(EncodeJpeg(Solid(Qt::red), 90), 65500, 65500));
    EXPECT_THROW(request.preview(huge), JpegError);
    try {
        import(huge);
        ADD_FAILURE() << "imported";
    } catch (const JpegError& error) {
        EXPECT_TRUE(error.text().startsWith(QStringLiteral("Picture too large to open: 65500 x 65500 pixels")))
            << error.what();
    }
    // The refused import leaves the blue cover from the large import in the box.
    EXPECT_TRUE(Near(box.picture().pixel(56, 69), Qt::blue));
}

namespace {

// Qt's own file dialog set up as the real prompt sets it up.
class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each file holds a single byte, since only the names matter for listing. f.jpe matches no
        // filter and must never be listed.
        for (const char* name : {"a.jpg", "B.JPG", "c.jpeg", "d.bmp", "e.png", "f.jpe"})
            WriteWholeFile(dir.filePath(QString::fromUtf8(name)), QByteArray("x"));
    }

    void configure(const FileDialogRequest& request, QFileDialog::AcceptMode mode)
    {
        ConfigureFileDialog(dialog, request, mode);
        dialog.setDirectory(dir.path());
        // These object names belong to the widgets of Qt's own dialog. They exist because the
        // configuration turns off the native dialog, as the last test checks.
        combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(list, nullptr);
    }

    // Picks a type as the user does.
    void choose(int entry)
    {
        // setCurrentIndex alone does not emit activated, which is the signal a user's pick
        // produces. Emitting it makes the dialog apply the chosen filter.
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
    }

    QStringList comboTexts() const
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }

    // The names the file list shows.
    QStringList listed() const
    {
        QStringList names;
        const QAbstractItemModel* model = list->model();
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            names << model->index(row, 0, root).data().toString();
        // The model's row order is not guaranteed, so names are sorted case-insensitively before
        // being compared with the expected lists.
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    QTemporaryDir dir;
    QFileDialog dialog;
    QComboBox* combo = nullptr;
    QListView* list = nullptr;
};

} // namespace

TEST_F(FileDialogTest, EachTypeShowsItsTextAndListsItsFilesWhateverTheirCase)
{
    configure(CoverDialogRequest(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Load Book Cover Image"));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    const QStringList texts = comboTexts();
    // The "All" entry starts with the four fixed kinds and goes on with the rest of what the
    // import reads.
    EXPECT_TRUE(texts.value(0).startsWith(QLatin1String("All (*.jpg;*.jpeg;*.bmp;*.png;")))
        << texts.value(0).toStdString();
    EXPECT_EQ(texts.mid(1, 4),
              (QStringList{QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("JPEG Image File (*.jpeg)"),
                           QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("PNG Image File (*.png)")}));
    EXPECT_EQ(texts.size(), 6);
    // The dialog opens on "All".
    EXPECT_EQ(combo->currentIndex(), 0);

    const QStringList expected[] = {
        {QStringLiteral("a.jpg"), QStringLiteral("B.JPG"), QStringLiteral("c.jpeg"), QStringLiteral("d.bmp"),
         QStringLiteral("e.png")},
        {QStringLiteral("a.jpg"), QStringLiteral("B.JPG")},
        {QStringLiteral("c.jpeg")},
        {QStringLiteral("d.bmp")},
        {QStringLiteral("e.png")},
    };
    // Back to the first at the end: the list must follow every change.
    for (int entry : {0, 1, 2, 3, 4, 0}) {
        SCOPED_TRACE(entry);
        choose(entry);
        // The file system model fills its rows asynchronously, so the test waits until the listing
        // matches the chosen filter. "B.JPG" is listed under "*.jpg", which shows that filtering
        // ignores case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed() == expected[entry]; }))
            << listed().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(FileDialogTest, SaveKeepsSuffixOverwriteAndTheTypedExtensionFollowsTheType)
{
    FileDialogRequest request;
    request.filters = {{QStringLiteral("Catalogue (*.mdb)"), QStringLiteral("*.mdb")},
                       {QStringLiteral("Pictures"), QStringLiteral("*.jpg;*.bmp")}};
    request.defaultSuffix = QStringLiteral("mdb");
    request.confirmOverwrite = false;
    configure(request, QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("mdb"));
    // With confirmOverwrite false, the dialog is set not to ask before replacing a file.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(comboTexts(), (QStringList{QStringLiteral("Catalogue (*.mdb)"), QStringLiteral("Pictures")}));

    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("books.mdb"));
    choose(1);
    // Switching type replaces the typed extension with the new filter's first pattern: "books.mdb"
    // under "*.jpg;*.bmp" becomes "books.jpg". Switching back restores ".mdb".
    EXPECT_EQ(name->text(), QStringLiteral("books.jpg"));
    choose(0);
    EXPECT_EQ(name->text(), QStringLiteral("books.mdb"));
}

TEST_F(FileDialogTest, AnOpenThatNeedsAnExistingFileAsksForOne)
{
    FileDialogRequest request;
    request.mustExist = true;
    request.confirmOverwrite = true;
    configure(request, QFileDialog::AcceptOpen);
    // mustExist turns into the ExistingFile mode, and confirmOverwrite true leaves the overwrite
    // question on.
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    // The non-native dialog is used in every case, which is what lets these tests find its child
    // widgets.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
}
