// The CSV reader and writer, and the ISBN rules.
#include "transfer/csv.h"
#include "transfer/isbn.h"

#include <QBuffer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

struct Read {
    bool broken = false;
    QStringList fields; // the record, or the error text when broken
    qint64 firstLine = 0;
    qint64 lastLine = 0;
};

std::vector<Read> ReadAll(QIODevice* device, char separator)
{
    Csv::Reader reader(device, separator);
    std::vector<Read> out;
    Csv::Record record;
    for (;;) {
        const Csv::Reader::Status status = reader.next(record);
        if (status == Csv::Reader::Status::End)
            break;
        const bool broken = status == Csv::Reader::Status::Broken;
        out.push_back(
            {broken, broken ? QStringList{reader.error()} : record.fields, record.firstLine, record.lastLine});
        if (out.size() > 100000)
            break; // a reader that stops moving
    }
    return out;
}

std::vector<Read> ReadAll(const QByteArray& bytes, char separator = ',')
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadAll(&buffer, separator);
}

QString Describe(const std::vector<Read>& reads)
{
    QString out;
    for (const Read& r : reads)
        out += QStringLiteral("%1 %2-%3 [%4]\n")
                   .arg(r.broken ? QStringLiteral("BROKEN") : QStringLiteral("record"))
                   .arg(r.firstLine)
                   .arg(r.lastLine)
                   .arg(r.fields.join(QStringLiteral("|")));
    return out;
}

TEST(CsvReader, ReadsRecordsAndReportsBrokenOnesWithTheirLines)
{
    const QString notClosed = QStringLiteral("a quoted field is not closed");
    const QString afterQuote = QStringLiteral("text after the closing quote of a field");
    const QString notUtf8 = QStringLiteral("not UTF-8 text");
    struct Case {
        const char* name;
        QByteArray input;
        char separator;
        std::vector<Read> expected;
    };
    const std::vector<Case> cases = {
        {"plain CR LF", "a,b,c\r\n1,2,3\r\n", ',', {{false, {"a", "b", "c"}, 1, 1}, {false, {"1", "2", "3"}, 2, 2}}},
        {"quotes, doubled quotes and line breaks in fields",
         "\"x,y\",\"he said \"\"hi\"\"\",\"l1\nl2\r\nl3\"\nnext,2,3\n",
         ',',
         {{false, {"x,y", "he said \"hi\"", "l1\nl2\r\nl3"}, 1, 3}, {false, {"next", "2", "3"}, 4, 4}}},
        {"byte-order mark, semicolons, no final line break",
         "\xEF\xBB\xBFtitle;author\n1;2",
         ';',
         {{false, {"title", "author"}, 1, 1}, {false, {"1", "2"}, 2, 2}}},
        {"a byte-order mark is dropped only at the start of the file",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "a,\xEF\xBB\xBF"
         "b\n",
         ',',
         {{false, {QChar(0xFEFF) + QStringLiteral("a"), QChar(0xFEFF) + QStringLiteral("b")}, 1, 1}}},
        {"tabs, commas are text", "a\tb,c\n", '\t', {{false, {"a", "b,c"}, 1, 1}}},
        {"empty lines pass", "a\n\n\r\n\rb\n", ',', {{false, {"a"}, 1, 1}, {false, {"b"}, 5, 5}}},
        {"empty fields",
         "a,,\n\"\"\n,\n",
         ',',
         {{false, {"a", "", ""}, 1, 1}, {false, {""}, 2, 2}, {false, {"", ""}, 3, 3}}},
        {"lone CR ends a line", "a\rb\r", ',', {{false, {"a"}, 1, 1}, {false, {"b"}, 2, 2}}},
        {"a quote inside an unquoted field", "ab\"c,d\n", ',', {{false, {"ab\"c", "d"}, 1, 1}}},
        {"non-Latin text", "Война и мир,Толстой,東京\n", ',', {{false, {"Война и мир", "Толстой", "東京"}, 1, 1}}},
        {"an unclosed quote costs one line",
         "h1,h2\n1,\"abc\n2,x\n3,y\n",
         ',',
         {{false, {"h1", "h2"}, 1, 1},
          {true, {notClosed}, 2, 4},
          {false, {"2", "x"}, 3, 3},
          {false, {"3", "y"}, 4, 4}}},
        {"an unclosed quote on the last line",
         "1,2\n3,\"4",
         ',',
         {{false, {"1", "2"}, 1, 1}, {true, {notClosed}, 2, 2}}},
        {"text after a closing quote", "\"a\"b,c\nd,e\n", ',', {{true, {afterQuote}, 1, 1}, {false, {"d", "e"}, 2, 2}}},
        {"text after a closing quote on a later line of the record",
         "\"a\nb\"x,c\nd,e\n",
         ',',
         {{true, {afterQuote}, 1, 2}, {false, {"b\"x", "c"}, 2, 2}, {false, {"d", "e"}, 3, 3}}},
        {"bytes that are no UTF-8",
         "ok\n\xff\xfe,x\nz\n",
         ',',
         {{false, {"ok"}, 1, 1}, {true, {notUtf8}, 2, 2}, {false, {"z"}, 3, 3}}},
        {"a UTF-8 sequence cut short at the field's end", "\xd0\n", ',', {{true, {notUtf8}, 1, 1}}},
    };
    for (const Case& c : cases) {
        const std::vector<Read> got = ReadAll(c.input, c.separator);
        QString want = Describe(c.expected);
        EXPECT_EQ(Describe(got), want) << c.name;
    }
}

// A device that cannot go back: after a broken record the reader goes on after
// the line in hand instead.
class OneWay : public QIODevice {
public:
    explicit OneWay(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, bytes_.size() - at_);
        std::memcpy(data, bytes_.constData() + at_, static_cast<std::size_t>(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 at_ = 0;
};

TEST(CsvReader, OnADeviceThatCannotSeekReadingGoesOnAfterTheBrokenRecord)
{
    OneWay device("\"a\"b,c\nd,e\n1,\"x\ny\"z\n2,w\n");
    const std::vector<Read> got = ReadAll(&device, ',');
    EXPECT_EQ(Describe(got), Describe({{true, {QStringLiteral("text after the closing quote of a field")}, 1, 1},
                                       {false, {"d", "e"}, 2, 2},
                                       {true, {QStringLiteral("text after the closing quote of a field")}, 3, 4},
                                       {false, {"2", "w"}, 5, 5}}));
}

TEST(CsvReader, WhatTheWriterWritesReadsBackAcrossManyBuffers)
{
    // Long and awkward fields, so that records, quotes and CR LF pairs fall on
    // every kind of boundary of the reader's buffer.
    QRandomGenerator random(7);
    const QStringList pieces = {QStringLiteral("plain"), QStringLiteral(","),    QStringLiteral("\""),
                                QStringLiteral("\r\n"),  QStringLiteral("\n"),   QStringLiteral(" "),
                                QStringLiteral("Война"), QStringLiteral("東京"), QStringLiteral(";"),
                                QStringLiteral("\t"),    QStringLiteral("\r"),   QString()};
    for (const char separator : Csv::kSeparators) {
        std::vector<QStringList> records;
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        Csv::Writer writer(&out, separator);
        for (int r = 0; r < 10000; ++r) {
            QStringList fields;
            const int count = 1 + random.bounded(6);
            for (int f = 0; f < count; ++f) {
                QString field;
                const int length = random.bounded(r % 50 == 0 ? 400 : 12);
                for (int i = 0; i < length; ++i)
                    field += pieces.at(random.bounded(pieces.size()));
                fields << field;
            }
            writer.writeRecord(fields);
            records.push_back(fields);
        }
        out.close();
        ASSERT_GT(bytes.size(), 3 * 256 * 1024) << "the file spans several of the reader's buffers";
        const std::vector<Read> got = ReadAll(bytes, separator);
        ASSERT_EQ(got.size(), records.size()) << "separator " << int(separator);
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_FALSE(got[i].broken) << i << ": " << got[i].fields.join(QStringLiteral("|")).toStdString();
            ASSERT_EQ(got[i].fields, records[i]) << "record " << i << ", separator " << int(separator);
        }
    }
}

TEST(CsvWriter, QuotesOnlyWhatNeedsIt)
{
    struct Case {
        QString field;
        char separator;
        QByteArray written;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("plain text"), ',', "plain text"},
        {QString(), ',', ""},
        {QStringLiteral("a,b"), ',', "\"a,b\""},
        {QStringLiteral("a,b"), ';', "a,b"},
        {QStringLiteral("a;b"), ';', "\"a;b\""},
        {QStringLiteral("say \"hi\""), ',', "\"say \"\"hi\"\"\""},
        {QStringLiteral("two\nlines"), ',', "\"two\nlines\""},
        {QStringLiteral("cr\r"), ',', "\"cr\r\""},
        {QStringLiteral(" leading"), ',', "\" leading\""},
        {QStringLiteral("trailing\t"), ',', "\"trailing\t\""},
        {QStringLiteral("Žluťoučký kůň"), ',', "Žluťoučký kůň"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Csv::EncodeField(c.field, c.separator), c.written) << c.field.toStdString();

    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    Csv::Writer writer(&out);
    writer.writeRecord({QString()}); // one empty field is not an empty line
    writer.writeRecord({QStringLiteral("a"), QString(), QStringLiteral("b")});
    EXPECT_EQ(bytes, QByteArray("\"\"\r\na,,b\r\n"));
    EXPECT_EQ(ReadAll(bytes).size(), 2u);
}

TEST(CsvSeparator, IsTheOneTheHeaderUsesMost)
{
    struct Case {
        QByteArray head;
        char separator;
    };
    const std::vector<Case> cases = {
        {"Title,Author,ISBN\n1;2;3;4;5\n", ','},
        {"Title;Author;\"Price, in euro\"\n", ';'},
        {"\xEF\xBB\xBFTitle\tAuthor\tPages\r\n", '\t'},
        {"\"a;b;c\",d\n", ','},
        {"Title\n", ','},
        {"", ','},
        {"a;b,c\n", ','}, // a tie goes to the comma
    };
    for (const Case& c : cases)
        EXPECT_EQ(Csv::DetectSeparator(c.head), c.separator) << c.head.toStdString();
}

TEST(Isbn, ValidatesBothFormsAndTheirCheckDigits)
{
    using Isbn::Verdict;
    struct Case {
        const char* typed;
        Verdict verdict;
        char expected; // the check digit asked for, with WrongCheckDigit
    };
    const std::vector<Case> cases = {
        {"", Verdict::Empty, 0},
        {"  - ", Verdict::Empty, 0},
        {"0-306-40615-2", Verdict::Valid10, 0},
        {"0 306 40615 2", Verdict::Valid10, 0},
        {"0306406153", Verdict::WrongCheckDigit, '2'},
        {"080442957X", Verdict::Valid10, 0},
        {"0-8044-2957-x", Verdict::Valid10, 0},
        {"0804429570", Verdict::WrongCheckDigit, 'X'},
        {"978-0-306-40615-7", Verdict::Valid13, 0},
        {"9780306406158", Verdict::WrongCheckDigit, '7'},
        {"979-10-90636-07-1", Verdict::Valid13, 0},
        {"ISBN 0-306-40615-2", Verdict::Valid10, 0},
        {"ISBN-13: 978-0-306-40615-7", Verdict::Valid13, 0},
        {"isbn10:0306406152", Verdict::Valid10, 0},
        {"ISBN 13 978 0 306 40615 7", Verdict::Valid13, 0},
        {"10123456789X", Verdict::NotAnIsbn, 0}, // "10" is a label only after "ISBN"
        {"9780306406157\u00a0", Verdict::Valid13, 0},
        {"978\u20110\u2011306\u201140615\u20117", Verdict::Valid13, 0},
        {"1234567890123", Verdict::NotAnIsbn, 0}, // thirteen digits, but no 978 or 979
        {"03064061X2", Verdict::NotAnIsbn, 0},    // X only as the last character
        {"030640615", Verdict::NotAnIsbn, 0},
        {"97803064061570", Verdict::NotAnIsbn, 0},
        {"unknown", Verdict::NotAnIsbn, 0},
        {"٠٣٠٦٤٠٦١٥٢", Verdict::NotAnIsbn, 0}, // digits of another script are not read as these
    };
    for (const Case& c : cases) {
        const Isbn::Check check = Isbn::Validate(QString::fromUtf8(c.typed));
        EXPECT_EQ(check.verdict, c.verdict) << c.typed;
        if (c.verdict == Verdict::WrongCheckDigit) {
            EXPECT_EQ(check.expected, QLatin1Char(c.expected)) << c.typed;
        }
        EXPECT_EQ(Isbn::IsValid(QString::fromUtf8(c.typed)),
                  c.verdict == Verdict::Valid10 || c.verdict == Verdict::Valid13)
            << c.typed;
    }
}

TEST(Isbn, ConvertsTenToThirteenAndComparesBothFormsAlike)
{
    struct Case {
        const char* typed;
        std::optional<QString> isbn13;
    };
    const std::vector<Case> cases = {
        {"0-306-40615-2", QStringLiteral("9780306406157")},
        {"080442957X", QStringLiteral("9780804429573")},
        {"978-0-306-40615-7", QStringLiteral("9780306406157")},
        {"0306406153", std::nullopt},
        {"9780306406158", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Isbn::ToIsbn13(QString::fromUtf8(c.typed)), c.isbn13) << c.typed;

    EXPECT_EQ(Isbn::ComparisonKey(QStringLiteral("0-306-40615-2")),
              Isbn::ComparisonKey(QStringLiteral("978 0 306 40615 7")));
    // Anything else compares by its normalised text: hyphens and case of the X do not matter.
    EXPECT_EQ(Isbn::ComparisonKey(QStringLiteral("12-34x")), QStringLiteral("1234X"));
    EXPECT_NE(Isbn::ComparisonKey(QStringLiteral("0306406153")), Isbn::ComparisonKey(QStringLiteral("0306406152")));
    EXPECT_EQ(Isbn::ComparisonKey(QStringLiteral("  ")), QString());
}

} // namespace
