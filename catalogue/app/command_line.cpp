/*
 * Runs the program without a window when its arguments include one of its own options. Parse turns
 * the arguments into one command: export, import, loans listing or help. RunCommandLine then
 * checks that the catalogue beside the program exists, sets aside a journal left by another
 * program, and dispatches. Each command takes the catalogue lock it needs before calling the
 * transfer or loans code. Every message goes through Print, which escapes control characters, and
 * each path ends in one of the kExit codes.
 */
#include "app/command_line.h"

#include "database/catalogue_formats.h"
#include "database/catalogue_lock.h"
#include "database/catalogue_schema.h"
#include "database/connection.h"
#include "database/connection_string.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/journal_check.h"
#include "database/vocabularies.h"
#include "loans/loans.h"
#include "transfer/book_transfer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// Printed whole for --help on stdout, and after every usage error on stderr.
const char* const kUsage =
    "Usage: tomekeep --export FILE.csv [--covers] [--spreadsheet-safe]\n"
    "       tomekeep --import FILE.csv [--category NAME] [--duplicates skip|import]\n"
    "       tomekeep --loans [--spreadsheet-safe]\n"
    "       tomekeep [-style NAME] [-platform NAME] [...]\n"
    "\n"
    "Works on the catalogue beside the program, without a window; with none of these\n"
    "options (or only the toolkit's own, such as -style or -platform) it opens the window.\n"
    "  --export FILE.csv     writes every book to FILE.csv\n"
    "  --covers              with --export: the covers as <key>.jpg in \"FILE covers\" beside it\n"
    "  --spreadsheet-safe    with --export: texts a spreadsheet would run as formulas, and ISBNs,\n"
    "                        written as =\"text\" so that spreadsheets show them as they are;\n"
    "                        with --loans: such titles and friends\n"
    "  --import FILE.csv     adds the books of FILE.csv (this program's export, a reading site's\n"
    "                        library export or a spreadsheet with a \"Title\" column)\n"
    "  --category NAME       with --import: the category the books go into, its path from below\n"
    "                        the root with \" > \" between levels (made when missing)\n"
    "  --duplicates MODE     with --import: skip (the default) or import the books the catalogue\n"
    "                        has already (same ISBN, or same title and author)\n"
    "  --loans               prints the books lent out and borrowed as CSV: state, friend, title,\n"
    "                        loan date (yyyy-mm-dd) and the days since; it only reads, and runs\n"
    "                        beside an open catalogue\n";

// How long an export waits for a program that is replacing the catalogue.
constexpr int kExportWaitMs = 10000;

// IsCommandLineRun recognises a windowless run by these names alone. Toolkit options such as
// -style are absent, so a line holding only those opens the window.
const char* const kOptions[] = {"--export",   "--import",     "--covers", "--spreadsheet-safe",
                                "--category", "--duplicates", "--loans",  "--help"};

// Matches an option exactly or followed by '=': "--export=a.csv" counts, but "--exports" does not.
bool IsOption(const QString& argument)
{
    for (const char* option : kOptions)
        if (argument == QLatin1String(option) || argument.startsWith(QLatin1String(option) + QLatin1Char('=')))
            return true;
    return false;
}

// The text as a terminal may be given it: a control character from a file or
// an argument (an escape sequence that would clear the screen) is written as
// "\x1B", never raw; line breaks and tabs stay.
QString Printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // C0 codes other than newline and tab (so a carriage return is escaped too), plus DEL and
        // the C1 range 0x7F-0x9F, count as control. For example, ESC (0x1B) becomes the four
        // characters \x1B and 0x85 becomes \x85. The test runs on each UTF-16 unit.
        const bool control = (code < 0x20 && code != u'\n' && code != u'\t') || (code >= 0x7f && code < 0xa0);
        if (control)
            out += QStringLiteral("\\x") + QString::number(int(code), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// Escapes the text, converts it to the local 8-bit encoding, adds a final line break when it is
// missing, and flushes at once, so each message is written out as soon as it is printed.
void Print(std::FILE* stream, const QString& raw)
{
    const QString text = Printable(raw);
    std::fputs(text.toLocal8Bit().constData(), stream);
    if (!text.endsWith(QLatin1Char('\n')))
        std::fputc('\n', stream);
    std::fflush(stream);
}

void PrintUsageError(const QString& error)
{
    Print(stderr, QStringLiteral("tomekeep: %1\n\n%2").arg(error, QLatin1String(kUsage)));
}

QString UnknownArgument(const QString& argument)
{
    return QStringLiteral("unknown argument \"%1\"").arg(argument);
}

// Defaults to Help with duplicates skipped. Parse sets only the fields the chosen kind uses.
struct Command {
    enum class Kind { Export, Import, Loans, Help } kind = Kind::Help;
    QString file;
    bool covers = false;
    bool spreadsheetSafe = false;
    QString category;
    ImportMapping::Duplicates duplicates = ImportMapping::Duplicates::Skip;
};

// The command the arguments make; nothing (and why in `error`) when they make none.
std::optional<Command> Parse(const QStringList& arguments, QString& error)
{
    // The loop only collects what each argument gives. The rules about which options go together
    // run after it, so the order of options on the line does not matter.
    Command command;
    std::optional<QString> exportFile, importFile, category, duplicates;
    bool covers = false, help = false, spreadsheetSafe = false, loans = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> value;
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // Only an argument starting with "--" is split, at its first '=': "--import=a=b.csv" gives
        // the file "a=b.csv".
        if (name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        }
        // A value option given twice fails. Without '=', it takes the next argument whatever it
        // looks like, so "--import --covers" names a file called --covers.
        auto take = [&](std::optional<QString>& into) {
            if (into) {
                error = QStringLiteral("%1 is given twice").arg(name);
                return false;
            }
            if (!value) {
                if (i + 1 >= arguments.size()) {
                    error = QStringLiteral("%1 needs a value").arg(name);
                    return false;
                }
                value = arguments[++i];
            }
            into = *value;
            return true;
        };
        if (name == QLatin1String("--export")) {
            if (!take(exportFile))
                return std::nullopt;
        } else if (name == QLatin1String("--import")) {
            if (!take(importFile))
                return std::nullopt;
        } else if (name == QLatin1String("--category")) {
            if (!take(category))
                return std::nullopt;
        } else if (name == QLatin1String("--duplicates")) {
            if (!take(duplicates))
                return std::nullopt;
        } else if (name == QLatin1String("--loans") && !value) {
            loans = true;
        } else if (name == QLatin1String("--spreadsheet-safe") && !value) {
            spreadsheetSafe = true;
        } else if ((name == QLatin1String("--covers") || name == QLatin1String("--help")) && !value) {
            (name == QLatin1String("--covers") ? covers : help) = true;
        } else {
            // Reports the argument as it was typed, including any '=' part.
            error = UnknownArgument(arguments[i]);
            return std::nullopt;
        }
    }
    // --help is checked before every combination rule, so it wins over conflicting options. An
    // unknown argument still fails first, inside the loop.
    if (help)
        return command;
    // --loans accepts only --spreadsheet-safe beside it, so even "--loans --export x.csv" is
    // refused.
    if (loans) {
        if (exportFile || importFile || category || duplicates || covers) {
            error = QStringLiteral("--loans goes alone (or with --spreadsheet-safe)");
            return std::nullopt;
        }
        command.kind = Command::Kind::Loans;
        command.spreadsheetSafe = spreadsheetSafe;
        return command;
    }
    if (exportFile && importFile) {
        error = QStringLiteral("--export and --import cannot go together");
        return std::nullopt;
    }
    if (!exportFile && !importFile) {
        error = QStringLiteral("--export or --import is needed");
        return std::nullopt;
    }
    if (exportFile && (category || duplicates)) {
        error = QStringLiteral("--category and --duplicates go with --import");
        return std::nullopt;
    }
    if (importFile && covers) {
        error = QStringLiteral("--covers goes with --export (an import takes the covers it finds)");
        return std::nullopt;
    }
    if (importFile && spreadsheetSafe) {
        error = QStringLiteral("--spreadsheet-safe goes with --export (an import reads both forms)");
        return std::nullopt;
    }
    const QString file = exportFile ? *exportFile : *importFile;
    // Refuses an empty name, such as the one "--export=" gives.
    if (file.isEmpty()) {
        error = QStringLiteral("the file name is empty");
        return std::nullopt;
    }
    command.kind = exportFile ? Command::Kind::Export : Command::Kind::Import;
    // A name typed on a command line is taken where it was typed.
    command.file = QFileInfo(file).absoluteFilePath();
    command.covers = covers;
    command.spreadsheetSafe = spreadsheetSafe;
    command.category = category.value_or(QString());
    // The duplicates mode is checked last, after every other rule has passed. Any word other than
    // skip or import is refused.
    if (duplicates) {
        if (*duplicates == QLatin1String("skip")) {
            command.duplicates = ImportMapping::Duplicates::Skip;
        } else if (*duplicates == QLatin1String("import")) {
            command.duplicates = ImportMapping::Duplicates::Import;
        } else {
            error = QStringLiteral("--duplicates is skip or import, not \"%1\"").arg(*duplicates);
            return std::nullopt;
        }
    }
    return command;
}

// Tells why the catalogue cannot be used and returns kExitBusy rather than kExitFailed.
int Busy(const QString& database, const char* why)
{
    Print(stderr, QStringLiteral("tomekeep: the catalogue \"%1\" %2; try again when it is closed.")
                      .arg(database, QLatin1String(why)));
    return kExitBusy;
}

int Export(const Command& command, const QString& database)
{
    // Reading beside a running catalogue program is fine; a restore or a
    // compaction that is replacing the file is waited for.
    CatalogueLock lock(database, CatalogueLock::Kind::Shared);
    // Waits up to kExportWaitMs (10 s) for the shared lock. If the wait runs out, nothing is read
    // and the run ends busy.
    if (!lock.waitFor(kExportWaitMs))
        return Busy(database, "is being replaced by another program");
    ExportRequest request;
    request.csvPath = command.file;
    request.covers = command.covers;
    request.spreadsheetSafe = command.spreadsheetSafe;
    const ExportResult result = ExportBooks(CatalogueConnectionString(), request);
    // The noun follows the count: 1 gives "1 book", 0 or 2 give "0 books" and "2 books". The cover
    // line below follows the same rule.
    QString summary = QStringLiteral("%1 %2 exported to \"%3\".")
                          .arg(result.books)
                          .arg(result.books == 1 ? QStringLiteral("book") : QStringLiteral("books"), command.file);
    if (command.covers)
        summary += QStringLiteral("\n%1 %2 written to \"%3\".")
                       .arg(result.covers)
                       .arg(result.covers == 1 ? QStringLiteral("cover") : QStringLiteral("covers"),
                            CoverFolderFor(command.file));
    Print(stdout, summary);
    return kExitDone;
}

int PrintLoans(const QString& database, bool spreadsheetSafe)
{
    // Only reads: beside a running catalogue program too; a restore or a
    // compaction that is replacing the file is waited for.
    CatalogueLock lock(database, CatalogueLock::Kind::Shared);
    if (!lock.waitFor(kExportWaitMs))
        return Busy(database, "is being replaced by another program");
    UseFormatsOfCatalogue(CatalogueConnectionString());
    Loans loans = ReadLoans(*SharedConnectionOf(CatalogueConnectionString()), QDate::currentDate());
    // Texts from the catalogue reach a terminal: no control character raw.
    for (auto* rows : {&loans.lentOut, &loans.borrowed})
        for (LoanRow& row : *rows) {
            row.setTexts(Printable(row.title().toString()), row.author());
            row.friendName = Printable(row.friendName);
        }
    const QByteArray csv = LoansCsv(loans, spreadsheetSafe);
    // A short write or a failed flush, such as a closed pipe on stdout, returns kExitFailed after
    // a note on stderr.
    if (std::fwrite(csv.constData(), 1, static_cast<std::size_t>(csv.size()), stdout) !=
            static_cast<std::size_t>(csv.size()) ||
        std::fflush(stdout) != 0) {
        Print(stderr, QStringLiteral("tomekeep: the loans could not be written to standard output."));
        return kExitFailed;
    }
    // Books in neither loan state are only counted, never listed. The count goes to stderr, so
    // stdout holds only the CSV.
    if (loans.otherStates > 0)
        Print(stderr, QStringLiteral("tomekeep: %1 more %2 a loan state of %3 own, neither \"%4\" nor \"%5\"; "
                                     "not listed.")
                          .arg(loans.otherStates)
                          .arg(loans.otherStates == 1 ? QStringLiteral("book has") : QStringLiteral("books have"),
                               loans.otherStates == 1 ? QStringLiteral("its") : QStringLiteral("their"),
                               QLatin1String(kLoanOut), QLatin1String(kLoanIn)));
    return kExitDone;
}

int Import(const Command& command, const QString& database)
{
    // One writer: no import while any other program has the catalogue open.
    CatalogueLock lock(database, CatalogueLock::Kind::Exclusive);
    // Unlike Export's waitFor, the exclusive lock is not waited for here. If it is not acquired,
    // the import returns kExitBusy without touching the catalogue.
    if (!lock.acquired())
        return Busy(database, "is open in another program");
    // Before the first write, whatever another program laid in the
    // catalogue's schema (a trigger that deletes books) goes, and is said.
    if (const QString removed = RemoveForeignSchemaObjects(*SharedConnectionOf(CatalogueConnectionString()));
        !removed.isEmpty())
        Print(stderr, QStringLiteral("tomekeep: %1").arg(removed));
    const CsvPreview preview = ReadCsvPreview(command.file, 0);
    ImportMapping mapping = SuggestedMapping(preview);
    // Except for the one preset named here, a file must map Book_Title to a column index of 0 or
    // more. Otherwise the run fails before any book is written.
    if (preview.preset != ImportPreset::Goodreads) {
        const auto title = mapping.fields.find(QStringLiteral("Book_Title"));
        if (title == mapping.fields.end() || title->second < 0) {
            Print(stderr, QStringLiteral("tomekeep: no column of \"%1\" holds the titles (one headed \"Title\" "
                                         "is looked for); nothing was imported.")
                              .arg(command.file));
            return kExitFailed;
        }
    }
    // Books go under the root category; a path from --category, when one is given, is placed below
    // it.
    mapping.categoryId = kRootCategoryId;
    mapping.categoryPath = command.category;
    mapping.duplicates = command.duplicates;
    const ImportResult result = ImportBooks(CatalogueConnectionString(), command.file, mapping);
    Print(stdout, ImportSummary(result));
    return kExitDone;
}

} // namespace

// Any one recognised option anywhere after the program's name makes the whole run a command-line
// run.
bool IsCommandLineRun(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (IsOption(QString::fromLocal8Bit(argv[i])))
            return true;
    return false;
}

int RefuseWindowArguments(const QStringList& arguments)
{
    // Only the program's name left means nothing to refuse. Otherwise the first leftover argument
    // is reported as unknown, with the usage text.
    if (arguments.size() <= 1)
        return kExitDone;
    PrintUsageError(UnknownArgument(arguments[1]));
    return kExitUsage;
}

int RunCommandLine(int argc, char* argv[])
{
    // A core application only: no window system is needed for these commands.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tomekeep"));
    QString error;
    const std::optional<Command> command = Parse(QCoreApplication::arguments(), error);
    // A parse failure prints the reason and the usage text, then returns kExitUsage.
    if (!command) {
        PrintUsageError(error);
        return kExitUsage;
    }
    if (command->kind == Command::Kind::Help) {
        Print(stdout, QLatin1String(kUsage));
        return kExitDone;
    }
    try {
        // The file comes from the catalogue's connection string. A missing file fails before any
        // lock or journal step.
        const QString database = DatabasePathOf(ParseConnectionString(CatalogueConnectionString()));
        if (!FileExists(database)) {
            Print(stderr, QStringLiteral("tomekeep: there is no catalogue \"%1\".").arg(database));
            return kExitFailed;
        }
        // A journal left by another program is set aside before any command opens the catalogue,
        // and a note about it goes to stderr.
        const QString aside = SetAsideForeignJournal(database, QLatin1String(kDatabasePassword));
        if (!aside.isEmpty())
            Print(stderr, QStringLiteral("tomekeep: %1").arg(ForeignJournalNote(database, aside)));
        switch (command->kind) {
        case Command::Kind::Export:
            return Export(*command, database);
        case Command::Kind::Import:
            return Import(*command, database);
        case Command::Kind::Loans:
            return PrintLoans(database, command->spreadsheetSafe);
        case Command::Kind::Help:
            break;
        }
    } catch (const TomekeepError& failure) {
        Print(stderr, QStringLiteral("tomekeep: %1").arg(failure.text()));
    } catch (const std::exception& failure) {
        Print(stderr, QStringLiteral("tomekeep: %1").arg(QString::fromLocal8Bit(failure.what())));
    }
    return kExitFailed;
}
