#include "test_support.h"

#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/program_folder.h"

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
