// The connection-string parser: any text either parses to a named data
// source or throws DatabaseError; a string we write for a file parses back to
// that file and the catalogue's password.
#include "database/connection_string.h"
#include "database/errors.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = FuzzText(data, size);
    try {
        const ConnectionSettings settings = ParseConnectionString(text);
        if (settings.dataSource.isEmpty())
            FuzzFailure(QStringLiteral("parsed without a data source"));
    } catch (const DatabaseError&) {
    }

    if (!text.isEmpty()) {
        const QString written = ConnectionStringFor(text);
        try {
            const ConnectionSettings back = ParseConnectionString(written);
            if (back.dataSource != text)
                FuzzFailure(QStringLiteral("file name changed: [%1] became [%2]").arg(text, back.dataSource));
            if (back.password != QLatin1String(kDatabasePassword))
                FuzzFailure(QStringLiteral("password lost for [%1]").arg(text));
        } catch (const DatabaseError& error) {
            FuzzFailure(QStringLiteral("[%1] does not parse: %2").arg(written, error.text()));
        }
    }
    return 0;
}
