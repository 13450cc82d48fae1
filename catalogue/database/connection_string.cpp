/*
 * Converts between the catalogue's connection string and the file and password it names.
 * ConnectionStringFor builds a string for another file in the same layout as kConnectionString.
 * ParseConnectionString reads any such string back into ConnectionSettings, and DatabasePathOf
 * resolves the named file against the program folder.
 */
#include "database/connection_string.h"

#include "database/errors.h"
#include "database/program_folder.h"

QString CatalogueConnectionString()
{
    return QString::fromLatin1(kConnectionString);
}

QString ConnectionStringFor(const QString& path)
{
    // The path goes inside double quotes with each inner quote doubled, so ParseConnectionString
    // returns it unchanged even when it holds ';' or '"'. For example, a"b.mdb is written as
    // "a""b.mdb".
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\";Persist Security Info=False;"
                          "Jet OLEDB:Database Password=%2")
        .arg(QString(path).replace(QLatin1Char('"'), QStringLiteral("\"\"")), QLatin1String(kDatabasePassword));
}

ConnectionSettings ParseConnectionString(const QString& text)
{
    ConnectionSettings settings;
    bool haveSource = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype equals = i;
        while (equals < n && text.at(equals) != QLatin1Char('=') && text.at(equals) != QLatin1Char(';'))
            ++equals;
        // An item with no '=' before its ';' or the end of the text, such as a stray "Flag;", is
        // skipped whole.
        if (equals >= n || text.at(equals) == QLatin1Char(';')) {
            i = equals + 1; // an item without a value is passed over
            continue;
        }
        const QString name = text.mid(i, equals - i).trimmed();
        qsizetype j = equals + 1;
        while (j < n && text.at(j).isSpace())
            ++j;
        QString value;
        if (j < n && (text.at(j) == QLatin1Char('"') || text.at(j) == QLatin1Char('\''))) {
            // A quoted value runs to the next single quote; a doubled quote
            // inside it stands for the quote itself.
            const QChar quote = text.at(j);
            qsizetype close = j + 1;
            for (;; ++close) {
                if (close >= n)
                    throw DatabaseError(
                        QStringLiteral("Bad connection string: an unclosed quote after \"%1\"").arg(name));
                if (text.at(close) != quote) {
                    value += text.at(close);
                } else if (close + 1 < n && text.at(close + 1) == quote) {
                    value += quote;
                    ++close;
                } else {
                    break;
                }
            }
            // Anything between the closing quote and the next ';' is dropped.
            const qsizetype next = text.indexOf(QLatin1Char(';'), close + 1);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = text.indexOf(QLatin1Char(';'), j);
            value = text.mid(j, next < 0 ? -1 : next - j).trimmed();
            i = next < 0 ? n : next + 1;
        }
        // Unknown names are ignored, and a name given twice keeps its last value.
        if (name.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0) {
            settings.dataSource = value;
            haveSource = true;
        } else if (name.compare(QLatin1String("Jet OLEDB:Database Password"), Qt::CaseInsensitive) == 0) {
            settings.password = value;
        }
    }
    // A Data Source that is present but empty, as in "Data Source=;", fails the same way as a
    // missing one.
    if (!haveSource || settings.dataSource.isEmpty())
        throw DatabaseError(QStringLiteral("Bad connection string: it names no Data Source"));
    return settings;
}

QString DatabasePathOf(const ConnectionSettings& settings)
{
    return ProgramPath(settings.dataSource);
}
