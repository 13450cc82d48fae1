#include "test_support.h"

#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"

#include <gtest/gtest.h>

TestFolder::TestFolder()
{
    SetProgramFolder(dir_.path());
}

TestFolder::~TestFolder()
{
    Connection::ReleaseAllShared();
    SetProgramFolder(QString());
}

QString TestFolder::path(const QString& name) const
{
    return name.isEmpty() ? dir_.path() + QLatin1Char('/') : dir_.filePath(name);
}

QString TestFolder::makeEmptyCatalogue(const QString& name) const
{
    const QString file = path(name);
    CreateCatalogueFile(file, QString::fromLatin1(kDatabasePassword));
    return file;
}

QByteArray JpegClaimingSize(QByteArray jpeg, int width, int height)
{
    // Markers from the start of image to the frame header (baseline or progressive).
    for (qsizetype at = 2; at + 9 < jpeg.size();) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 0xFF);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8) + static_cast<unsigned char>(jpeg[at + 3]);
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}
