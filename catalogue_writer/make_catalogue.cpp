// make_catalogue: writes a new catalogue file. It never writes over one.
//
//   make_catalogue --empty FILE [--if-missing]
//   make_catalogue --sample FILE
//   make_catalogue --generate FILE --books N --categories M [--covers [--cover-every K]] [--seed S]

#include "catalogue_writer/catalogue_writer.h"
#include "database/errors.h"
#include "database/file_ops.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Covers are drawn off screen; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen when the application object is constructed, so the offscreen default
    // must be set before that; a value the user already set is kept.
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a new Tomekeep catalogue; never writes over a file."));
    parser.addHelpOption();
    const QCommandLineOption empty(QStringLiteral("empty"), QStringLiteral("An empty catalogue."),
                                   QStringLiteral("file"));
    const QCommandLineOption sample(QStringLiteral("sample"), QStringLiteral("A small sample catalogue."),
                                    QStringLiteral("file"));
    const QCommandLineOption generate(QStringLiteral("generate"), QStringLiteral("A generated catalogue."),
                                      QStringLiteral("file"));
    const QCommandLineOption ifMissing(QStringLiteral("if-missing"),
                                       QStringLiteral("Do nothing, successfully, when the file exists."));
    const QCommandLineOption books(QStringLiteral("books"), QStringLiteral("Books to generate."), QStringLiteral("n"),
                                   QStringLiteral("1000"));
    const QCommandLineOption categories(QStringLiteral("categories"),
                                        QStringLiteral("Categories to generate, the root included."),
                                        QStringLiteral("m"), QStringLiteral("50"));
    const QCommandLineOption covers(QStringLiteral("covers"), QStringLiteral("Give the generated books covers."));
    const QCommandLineOption coverEvery(QStringLiteral("cover-every"),
                                        QStringLiteral("With --covers: every k-th book has one."), QStringLiteral("k"),
                                        QStringLiteral("1"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the generator."), QStringLiteral("s"),
                                  QStringLiteral("1"));
    parser.addOptions({empty, sample, generate, ifMissing, books, categories, covers, coverEvery, seed});
    // Ends the program on its own for --help or an unknown option, before any file is touched.
    parser.process(application);

    // Exactly one kind must be named. None or two end with code 2, the usage error, which is kept
    // apart from code 1 for a failed write.
    const int kinds = int(parser.isSet(empty)) + int(parser.isSet(sample)) + int(parser.isSet(generate));
    if (kinds != 1) {
        std::fputs("make_catalogue: name one of --empty, --sample, --generate (see --help)\n", stderr);
        return 2;
    }
    // The file of the chosen option is resolved against the current folder, so the path that is
    // written and printed is absolute even for a bare name such as cat.db.
    const QString file = QDir::current().absoluteFilePath(parser.value(parser.isSet(empty)    ? empty
                                                                       : parser.isSet(sample) ? sample
                                                                                              : generate));
    // With --if-missing, an existing file counts as success and nothing is printed; without it,
    // the writer is called and decides.
    if (parser.isSet(ifMissing) && FileExists(file))
        return 0;
    try {
        if (parser.isSet(empty)) {
            WriteEmptyCatalogue(file);
        } else if (parser.isSet(sample)) {
            WriteSampleCatalogue(file);
        } else {
            GeneratedCatalogue shape;
            // An option that is absent takes its declared default, and every conversion must
            // succeed, so "ten" or "1.5" is refused. Zero books is allowed, zero categories or a
            // zero interval is not, and --cover-every is checked even without --covers.
            bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
            shape.books = parser.value(books).toInt(&ok1);
            shape.categories = parser.value(categories).toInt(&ok2);
            shape.seed = parser.value(seed).toUInt(&ok3);
            shape.covers = parser.isSet(covers);
            shape.coverEvery = parser.value(coverEvery).toInt(&ok4);
            if (!ok1 || !ok2 || !ok3 || !ok4 || shape.books < 0 || shape.categories < 1 || shape.coverEvery < 1) {
                std::fputs("make_catalogue: --books, --categories, --cover-every and --seed take whole numbers "
                           "(categories and cover-every >= 1)\n",
                           stderr);
                return 2;
            }
            // All numbers are checked before the writer runs, so bad input never creates a file.
            WriteGeneratedCatalogue(file, shape);
        }
    } catch (const TomekeepError& error) {
        std::fprintf(stderr, "make_catalogue: %s\n", error.what());
        return 1;
    }
    // Only a catalogue that was written prints its absolute path, so a script can read it from
    // stdout.
    std::printf("%s\n", file.toLocal8Bit().constData());
    return 0;
}
