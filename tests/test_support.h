#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QWidget;

// A fresh program folder for one test: ProgramFolder() points at it while the
// object lives, and every shared connection is closed when it goes.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    QString path(const QString& name = QString()) const;
    // An empty catalogue "vellix.mdb" in the folder.
    QString makeEmptyCatalogue(const QString& name = QStringLiteral("vellix.mdb")) const;

private:
    QTemporaryDir dir_;
};

// While it lives, QLocale() is the locale of this name ("de_DE").
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale saved_;
};

// While it lives, no file this process writes may grow past `bytes`: the
// write that would is refused (EFBIG), as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long savedLimit_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

// Writes a fixture file in place, as it is: past the refusals of the
// program's own writing (a file named like the catalogue or its journal).
void PutFile(const QString& path, const QByteArray& bytes);

// Types the text into the widget key by key, as a keyboard would (a
// character outside ASCII as the text of a key event of its own).
void TypeInto(QWidget* widget, const QString& text);

// The names in a folder (files and folders, without "." and ".."), sorted.
QStringList FolderEntries(const QString& folder);

// The same JPEG with other dimensions in its frame header, as a damaged or
// hostile file may claim them.
QByteArray JpegClaimingSize(QByteArray jpeg, int width, int height);
// A flat grey progressive JPEG of `scans` scans (at least 2), written by
// libjpeg: the DC scan, then one scan of all the AC coefficients, repeated as
// a damaged or hostile file may repeat it. Each repeat costs a few bytes of
// file and is a whole pass over the picture for the decoder.
QByteArray JpegOfScans(int width, int height, int scans);

// Every visible label and push button of a shown dialog (with `comboBoxes`,
// every check box, radio button and combo box too) has at least the size it
// asks for and lies inside the dialog: no text of it is clipped.
void ExpectNothingClipped(QWidget* dialog, bool comboBoxes = false);
