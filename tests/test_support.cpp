/*
 * Helpers shared by the tests: a temporary program folder that also closes shared connections, a
 * lowered per-process file size limit, fixture writing, folder listing, key-by-key typing, a
 * clipped-text check for dialogs and two builders of JPEG bytes for decoder tests. The scoped
 * classes put back what they change in their destructors, so each belongs inside the test whose
 * state it changes. JpegClaimingSize walks the marker segments of the JPEG standard and fails the
 * current test when it finds no frame header. PutFile throws instead, since a test cannot go on
 * without its fixture.
 */
#include "test_support.h"

#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>
#include <sys/resource.h>

TestFolder::TestFolder()
{
    SetProgramFolder(dir_.path());
}

TestFolder::~TestFolder()
{
    // Shared connections are released while the folder still exists and is still the program
    // folder. The temporary directory member is removed only after this body ends, so no
    // connection is still open on files inside it when it goes.
    Connection::ReleaseAllShared();
    SetProgramFolder(QString());
}

QString TestFolder::path(const QString& name) const
{
    // An empty name yields the folder itself with a trailing slash, ready for a file name to be
    // appended; any other name is joined under the folder.
    return name.isEmpty() ? dir_.path() + QLatin1Char('/') : dir_.filePath(name);
}

QString TestFolder::makeEmptyCatalogue(const QString& name) const
{
    const QString file = path(name);
    // Created with the program's own database password, so the catalogue opens as one the program
    // made.
    CreateCatalogueFile(file, QString::fromLatin1(kDatabasePassword));
    return file;
}

FileSizeLimit::FileSizeLimit(long bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is saved and changed; the hard limit stays as it was, so the destructor
    // may raise the soft limit back.
    savedLimit_ = limit.rlim_cur;
    // The signal would end the process; refused, the write reports EFBIG.
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Example: FileSizeLimit(4096) lets a file reach 4096 bytes; a write past that fails with
    // EFBIG instead of raising the ignored signal.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The saved soft limit goes into a fresh read of the limits, leaving the hard limit as it is
    // now.
    limit.rlim_cur = static_cast<rlim_t>(savedLimit_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, savedHandler_);
}

void PutFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write fails like a failed open, so a test never runs against half a fixture.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture " + path.toStdString());
}

QStringList FolderEntries(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover dot-file shows up; sorting makes the
    // list comparable with an expected one whatever order the file system returns.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray JpegClaimingSize(QByteArray jpeg, int width, int height)
{
    // Markers from the start of image to the frame header (baseline or progressive).
    for (qsizetype at = 2; at + 9 < jpeg.size();) {
        // `at` points at the 0xFF byte of a marker and the next byte names the segment; starting
        // at 2 skips the start-of-image marker, which has no length. The loop bound keeps at+8
        // inside the data.
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            // A frame header begins with two length bytes and one precision byte, so height sits
            // at at+5..6 and width at at+7..8, both big-endian: a width of 1000 becomes the bytes
            // 0x03 and 0xE8.
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 0xFF);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        // The two bytes after the marker give the segment length, its own two bytes included: a
        // segment at 2 with length 16 puts the next marker at 20.
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8) + static_cast<unsigned char>(jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

void ExpectNothingClipped(QWidget* dialog, bool comboBoxes)
{
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        // With comboBoxes, any QAbstractButton and QComboBox is checked too; without it only
        // labels and push buttons.
        const bool checked =
            qobject_cast<QLabel*>(control) || qobject_cast<QPushButton*>(control) ||
            (comboBoxes && (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)));
        if (!control->isVisible() || !checked)
            continue;
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_GE(control->width(), control->sizeHint().width());
        EXPECT_GE(control->height(), control->sizeHint().height());
        // The control's top-left corner is mapped into dialog coordinates, so nested controls are
        // checked against the dialog's own rectangle.
        EXPECT_TRUE(dialog->rect().contains(QRect(control->mapTo(dialog, QPoint(0, 0)), control->size())));
    }
}

void TypeInto(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // ASCII goes through keyClick, which maps a character to a key code; any other character
        // is sent as a key event that carries the text and no key code.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QByteArray JpegOfScans(int width, int height, int scans)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and grows it as it writes; it is freed with
    // std::free once copied.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // Component 0; first and last coefficient; no successive approximation.
    jpeg_scan_info script[2] = {{1, {0, 0, 0, 0}, 0, 0, 0, 0}, {1, {0, 0, 0, 0}, 1, 63, 0, 0}};
    // Set after jpeg_set_defaults, which clears any scan script; with a script set, libjpeg writes
    // a progressive file of exactly these two scans.
    info.scan_info = script;
    info.num_scans = 2;
    jpeg_start_compress(&info, TRUE);
    // Every row is the same line of value 128, one byte per pixel since there is one grey
    // component.
    std::vector<unsigned char> line(static_cast<std::size_t>(width), 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray twoScans(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);

    // The second scan runs from its marker to the end-of-image marker; the
    // Huffman tables before it stay in force for its repeats.
    const qsizetype last = twoScans.lastIndexOf(QByteArrayLiteral("\xFF\xDA"));
    const qsizetype end = twoScans.lastIndexOf(QByteArrayLiteral("\xFF\xD9"));
    // In entropy-coded data every 0xFF is followed by a zero byte, so the last start-of-scan found
    // is the AC scan's own marker.
    const QByteArray scan = twoScans.mid(last, end - last);
    QByteArray bytes = twoScans.left(last);
    // Example: scans = 3 gives the prefix with the DC scan, the AC scan twice and the end marker;
    // scans = 2 rebuilds libjpeg's output unchanged.
    for (int i = 1; i < scans; ++i)
        bytes += scan;
    return bytes + QByteArrayLiteral("\xFF\xD9");
}
