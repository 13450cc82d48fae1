// The CSV reader on any bytes (the first byte picks the separator): it ends,
// every record it reads is written back by the writer and read again as the
// same fields, and a broken record names a line inside the file.
#include "fuzz_support.h"
#include "transfer/csv.h"

#include <QBuffer>

namespace {

std::vector<QStringList> ReadBack(const QByteArray& bytes, char separator)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Csv::Reader reader(&buffer, separator);
    std::vector<QStringList> out;
    Csv::Record record;
    while (reader.next(record) == Csv::Reader::Status::Record)
        out.push_back(record.fields);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char separator = Csv::kSeparators[data[0] % 3];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qint64 lines = bytes.count('\n') + bytes.count('\r') + 1;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Csv::Reader reader(&buffer, separator);
    Csv::Record record;
    std::size_t steps = 0;
    for (;;) {
        const Csv::Reader::Status status = reader.next(record);
        if (status == Csv::Reader::Status::End)
            break;
        if (++steps > size + 1)
            FuzzFailure(QStringLiteral("more records than bytes: the reader does not move on"));
        if (record.firstLine < 1 || record.firstLine > lines || record.lastLine < record.firstLine)
            FuzzFailure(
                QStringLiteral("record on lines %1-%2 of %3").arg(record.firstLine).arg(record.lastLine).arg(lines));
        if (status == Csv::Reader::Status::Broken)
            continue;
        // A byte-order mark first, as a file may have: the reader takes that
        // one as the file's, so a field that itself begins with U+FEFF keeps it.
        QByteArray written("\xEF\xBB\xBF");
        QBuffer out(&written);
        out.open(QIODevice::Append);
        Csv::Writer(&out, separator).writeRecord(record.fields);
        const std::vector<QStringList> back = ReadBack(written, separator);
        if (back.size() != 1 || back.front() != record.fields)
            FuzzFailure(QStringLiteral("[%1] written as [%2] reads back as %3 records")
                            .arg(record.fields.join(QLatin1Char('|')), QString::fromUtf8(written))
                            .arg(back.size()));
    }
    return 0;
}
