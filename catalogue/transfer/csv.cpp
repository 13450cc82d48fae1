#include "transfer/csv.h"

#include "database/errors.h"

#include <QIODevice>
#include <QStringDecoder>

namespace Csv {
namespace {

constexpr qsizetype kReadChunk = 256 * 1024;

bool IsBom(const QByteArray& bytes, qsizetype at)
{
    return bytes.size() >= at + 3 && static_cast<unsigned char>(bytes[at]) == 0xEF &&
           static_cast<unsigned char>(bytes[at + 1]) == 0xBB && static_cast<unsigned char>(bytes[at + 2]) == 0xBF;
}

} // namespace

char DetectSeparator(const QByteArray& head)
{
    int counts[3] = {0, 0, 0};
    bool quoted = false;
    for (qsizetype i = IsBom(head, 0) ? 3 : 0; i < head.size(); ++i) {
        const char c = head[i];
        if (c == '"') {
            quoted = !quoted; // a doubled quote toggles twice
            continue;
        }
        if (quoted)
            continue;
        if (c == '\n' || c == '\r')
            break;
        for (int s = 0; s < 3; ++s)
            if (c == kSeparators[s])
                ++counts[s];
    }
    int best = 0;
    for (int s = 1; s < 3; ++s)
        if (counts[s] > counts[best])
            best = s;
    return kSeparators[best];
}

Reader::Reader(QIODevice* device, char separator) : device_(device), separator_(separator)
{
    if (device_)
        bufferOffset_ = device_->pos();
}

qint64 Reader::position() const
{
    return bufferOffset_ + pos_;
}

bool Reader::fill()
{
    if (atEnd_ || !device_)
        return false;
    // What was read is gone: a record is kept in the fields being built, not
    // in the buffer.
    buffer_.remove(0, pos_);
    bufferOffset_ += pos_;
    pos_ = 0;
    const qsizetype had = buffer_.size();
    buffer_.resize(had + kReadChunk);
    const qint64 got = device_->read(buffer_.data() + had, kReadChunk);
    buffer_.resize(had + std::max<qint64>(got, 0));
    if (got <= 0) {
        atEnd_ = true;
        return false;
    }
    if (!bomChecked_) {
        bomChecked_ = true;
        if (bufferOffset_ == 0 && IsBom(buffer_, 0))
            pos_ = 3;
    }
    return true;
}

Reader::Status Reader::next(Record& record)
{
    error_.clear();
    record.fields.clear();
    // Byte at pos_, reading more when the buffer is used up; -1 at the end.
    const auto peek = [this]() -> int {
        if (pos_ >= buffer_.size() && !fill())
            return -1;
        return static_cast<unsigned char>(buffer_[pos_]);
    };
    // Passes a line break at pos_ (CR LF, LF or CR), counts the line and
    // returns the break as it stood.
    const auto passLineBreak = [&]() -> QByteArrayView {
        const int c = peek();
        ++pos_;
        ++line_;
        if (c == '\r' && peek() == '\n') {
            ++pos_;
            return "\r\n";
        }
        return c == '\r' ? "\r" : "\n";
    };

    // Empty lines hold no record.
    for (;;) {
        const int c = peek();
        if (c < 0)
            return Status::End;
        if (c != '\n' && c != '\r')
            break;
        passLineBreak();
    }

    record.firstLine = line_;
    record.offset = position();
    qint64 firstLineEnd = -1; // device offset after the record's first line break
    qint64 bytes = 0;
    QByteArray field;
    // Every field is decoded on its own; a U+FEFF inside the text is text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    bool badText = false;
    const auto pushField = [&] {
        record.fields.append(decoder.decode(field));
        badText = badText || decoder.hasError();
        field.clear();
    };

    bool endedWithBreak = false;
    enum class State { FieldStart, Unquoted, Quoted, AfterQuote } state = State::FieldStart;
    const auto broken = [&](const QString& why) {
        error_ = why;
        record.lastLine = line_;
        // Reading goes on at the line after the record's first line: at once
        // when the device can go back there, otherwise after the rest of the
        // line in hand.
        if (firstLineEnd >= 0 && !device_->isSequential() && device_->seek(firstLineEnd)) {
            buffer_.clear();
            bufferOffset_ = firstLineEnd;
            pos_ = 0;
            atEnd_ = false;
            line_ = record.firstLine + 1;
            return Status::Broken;
        }
        for (int c = peek(); c >= 0; c = peek()) {
            if (c == '\n' || c == '\r') {
                passLineBreak();
                break;
            }
            ++pos_;
        }
        return Status::Broken;
    };

    for (;;) {
        const int c = peek();
        if (c < 0) {
            switch (state) {
            case State::Quoted:
                // Counted up to the record's last line that holds text.
                if (field.endsWith('\n') || field.endsWith('\r'))
                    --line_;
                return broken(QStringLiteral("a quoted field is not closed"));
            case State::FieldStart:
            case State::Unquoted:
            case State::AfterQuote:
                pushField();
                break;
            }
            break;
        }
        if (++bytes > kMaxRecordBytes)
            return broken(QStringLiteral("the record is longer than %1 MB").arg(kMaxRecordBytes / (1024 * 1024)));
        const bool lineBreak = c == '\n' || c == '\r';
        if (state == State::Quoted) {
            if (c == '"') {
                state = State::AfterQuote;
                ++pos_;
            } else if (lineBreak) {
                field.append(passLineBreak());
                if (firstLineEnd < 0)
                    firstLineEnd = position();
            } else {
                field.append(static_cast<char>(c));
                ++pos_;
            }
            continue;
        }
        if (state == State::AfterQuote && c == '"') {
            field.append('"');
            state = State::Quoted;
            ++pos_;
            continue;
        }
        if (c == separator_) {
            pushField();
            state = State::FieldStart;
            ++pos_;
            continue;
        }
        if (lineBreak) {
            pushField();
            passLineBreak();
            endedWithBreak = true;
            break;
        }
        if (state == State::AfterQuote)
            return broken(QStringLiteral("text after the closing quote of a field"));
        if (state == State::FieldStart && c == '"') {
            state = State::Quoted;
            ++pos_;
            continue;
        }
        // A quote inside an unquoted field is taken as it stands.
        field.append(static_cast<char>(c));
        state = State::Unquoted;
        ++pos_;
    }
    record.lastLine = endedWithBreak ? line_ - 1 : line_;
    if (badText) {
        error_ = QStringLiteral("not UTF-8 text");
        record.fields.clear();
        return Status::Broken;
    }
    return Status::Record;
}

Writer::Writer(QIODevice* device, char separator) : device_(device), separator_(separator) {}

QByteArray EncodeField(const QString& field, char separator)
{
    const QByteArray utf8 = field.toUtf8();
    bool quote = false;
    for (const char c : utf8)
        if (c == separator || c == '"' || c == '\n' || c == '\r') {
            quote = true;
            break;
        }
    if (!utf8.isEmpty()) {
        const char first = utf8.front(), last = utf8.back();
        if (first == ' ' || first == '\t' || last == ' ' || last == '\t')
            quote = true;
    }
    if (!quote)
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (const char c : utf8) {
        if (c == '"')
            out.append('"');
        out.append(c);
    }
    out.append('"');
    return out;
}

void Writer::writeRecord(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line.append(separator_);
        line.append(EncodeField(fields.at(i), separator_));
    }
    // One field holding nothing would make an empty line, which readers pass over.
    if (fields.size() == 1 && line.isEmpty())
        line = "\"\"";
    line.append("\r\n");
    if (device_->write(line) != line.size())
        throw FileError(QStringLiteral("Cannot write: %1").arg(device_->errorString()));
}

} // namespace Csv
