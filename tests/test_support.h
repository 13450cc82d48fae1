#pragma once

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
