#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

// The same JPEG with other dimensions in its frame header, as a damaged or
// hostile file may claim them.
QByteArray JpegClaimingSize(QByteArray jpeg, int width, int height);
