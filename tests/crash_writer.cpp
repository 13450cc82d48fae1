// crash_writer: writes into a catalogue without end, for a test that kills it
// at random points and then looks at what the catalogue holds.
//
//   crash_writer posts FILE      appends books one post at a time
//   crash_writer rename FILE ID  renames a category and its books, again and
//                                again, one transaction each
//   crash_writer generate FILE   writes a generated catalogue
//   crash_writer restore FILE BACKUP
//                                restores the backup over the catalogue, again
//                                and again
//
// Prints "ready" once its connection is open, so that the test kills it while
// it writes.

#include "catalogue_writer/catalogue_writer.h"
#include "database/catalogue_replace.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/dataset.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void Ready()
{
    std::puts("ready");
    std::fflush(stdout);
}

[[noreturn]] void Posts(const QString& file)
{
    const QString connection = ConnectionStringFor(file);
    Dataset books(connection);
    books.setCommandText(QStringLiteral("select * from Book"));
    books.open();
    int next = books.recordCount();
    books.close();
    Ready();
    for (;; ++next) {
        books.open();
        books.append();
        books.fieldByName(QStringLiteral("Book_Title")).setAsString(QStringLiteral("post-%1").arg(next));
        books.fieldByName(QStringLiteral("Book_Memo"))
            .setAsString(QString(2000, QLatin1Char('m')) + QString::number(next));
        books.fieldByName(QStringLiteral("Book_Category_ID")).setAsString(QStringLiteral("1"));
        books.post();
        books.close();
    }
}

[[noreturn]] void Rename(const QString& file, const QString& category)
{
    auto connection = SharedConnectionOf(ConnectionStringFor(file));
    Statement books(*connection, QStringLiteral("UPDATE Book SET Book_Category_Name = ?1 WHERE Book_Category_ID = ?2"));
    Statement node(*connection, QStringLiteral("UPDATE Category SET Category_Name = ?1 WHERE Category_ID = ?2"));
    Ready();
    for (int round = 0;; ++round) {
        const QByteArray name = QStringLiteral("name-%1").arg(round).toUtf8();
        Transaction transaction(connection);
        books.reset();
        books.bindText(1, name);
        books.bindText(2, category.toUtf8());
        books.step();
        node.reset();
        node.bindText(1, name);
        node.bindText(2, category.toUtf8());
        node.step();
        transaction.commit();
    }
}

[[noreturn]] void Restore(const QString& file, const QString& backup)
{
    Ready();
    for (;;)
        ReplaceCatalogueFile(backup, file, QString::fromLatin1(kDatabasePassword));
}

void Generate(const QString& file)
{
    GeneratedCatalogue shape;
    shape.books = 1000;
    shape.categories = 40;
    Ready();
    WriteGeneratedCatalogue(file, shape);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const QString& mode = arguments[1];
    const QString& file = arguments[2];
    if (mode == QLatin1String("posts"))
        Posts(file);
    if (mode == QLatin1String("rename") && arguments.size() == 4)
        Rename(file, arguments[3]);
    if (mode == QLatin1String("restore") && arguments.size() == 4)
        Restore(file, arguments[3]);
    if (mode == QLatin1String("generate")) {
        Generate(file);
        return 0;
    }
    return 2;
}
