#include "main_window/book_filter.h"

#include "main_window/book_rows.h"
#include "transfer/isbn.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace {

// Between the texts of a row: no typed word holds it.
constexpr char kBetweenTexts = '\x1F';

// The accents of Latin, Greek and Cyrillic letters once decomposed: the
// combining diacritical marks and their supplements, and the half marks.
bool IsAccent(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool IsCyrillic(char32_t c)
{
    return (c >= 0x0400 && c <= 0x052F) || (c >= 0x1C80 && c <= 0x1C8F) || (c >= 0x2DE0 && c <= 0x2DFF) ||
           (c >= 0xA640 && c <= 0xA69F);
}

// Letters whose stroke or ligature no decomposition takes apart, as readers
// of their languages spell them without it.
const char* Unstroked(char32_t c)
{
    switch (c) {
    case 0x00DF: // ß
    case 0x1E9E: // ẞ
        return "ss";
    case 0x00E6: // æ
    case 0x00C6:
        return "ae";
    case 0x0153: // œ
    case 0x0152:
        return "oe";
    case 0x00F8: // ø
    case 0x00D8:
        return "o";
    case 0x0142: // ł
    case 0x0141:
        return "l";
    case 0x0111: // đ
    case 0x0110:
    case 0x00F0: // ð
    case 0x00D0:
        return "d";
    case 0x0131: // ı
        return "i";
    case 0x0127: // ħ
    case 0x0126:
        return "h";
    default:
        return nullptr;
    }
}

bool IsAscii(std::string_view utf8)
{
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void AppendFolded(std::string& out, std::string_view utf8)
{
    if (IsAscii(utf8)) {
        for (const char c : utf8)
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return;
    }
    out += FoldForFinding(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

} // namespace

std::string FoldForFinding(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    std::u32string folded;
    folded.reserve(static_cast<std::size_t>(decomposed.size()));
    char32_t base = 0; // the letter the marks that follow belong to
    for (const char32_t c : decomposed.toUcs4()) {
        if (IsAccent(c)) {
            // The breve makes "й" and "ў" letters of their own.
            if (c == 0x0306 && IsCyrillic(base))
                folded += c;
            continue;
        }
        base = c;
        if (const char* plain = Unstroked(c)) {
            for (; *plain; ++plain)
                folded += static_cast<char32_t>(*plain);
            continue;
        }
        folded += QChar::toCaseFolded(c);
    }
    // The marks kept go back onto their letters ("й", "が"), so that a
    // letter without its mark is not found inside one with it.
    const QString composed = QString::fromUcs4(folded.data(), static_cast<qsizetype>(folded.size()))
                                 .normalized(QString::NormalizationForm_C);
    const QByteArray utf8 = composed.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string FoldForFinding(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    AppendFolded(out, utf8);
    return out;
}

std::string FindingTextOf(const ListView_BookInfo& row)
{
    static constexpr int kFoundBy[] = {ColTitle, ColAuthor, ColPublisher, ColCategory, ColFriend, ColMemo, ColIsbn};
    std::string out;
    std::size_t size = 0;
    for (const int column : kFoundBy)
        size += row.view(column).size() + 1;
    out.reserve(size + 32);
    for (const int column : kFoundBy) {
        AppendFolded(out, row.view(column));
        out += kBetweenTexts;
    }
    const std::string_view isbn = row.view(ColIsbn);
    if (!isbn.empty()) {
        const Isbn::Forms forms = Isbn::FormsOf(QString::fromUtf8(isbn.data(), static_cast<qsizetype>(isbn.size())));
        const QString& normalised = forms.normalised;
        auto append = [&out](const QString& form) {
            const QByteArray utf8 = form.toUtf8();
            AppendFolded(out, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
            out += kBetweenTexts;
        };
        if (!normalised.isEmpty())
            append(normalised);
        for (const std::optional<QString>& form : {forms.isbn13, forms.isbn10})
            if (form && *form != normalised)
                append(*form);
    }
    return out;
}

BookFilter::BookFilter(const QString& typed)
{
    for (const QString& word : typed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        Word w{FoldForFinding(QStringView(word)), {}};
        if (w.folded.empty())
            continue; // only accents
        bool digits = false, hyphens = false, other = false;
        for (const QChar c : word) {
            if (c.isDigit())
                digits = true;
            else if (Isbn::IsSeparator(c))
                hyphens = true;
            else if (c != QLatin1Char('x') && c != QLatin1Char('X'))
                other = true;
        }
        if (digits && hyphens && !other) {
            QString bare;
            for (const QChar c : word)
                if (!Isbn::IsSeparator(c))
                    bare += c;
            w.withoutHyphens = FoldForFinding(QStringView(bare));
        }
        words_.push_back(std::move(w));
    }
}

bool BookFilter::matches(std::string_view findingText) const
{
    for (const Word& word : words_) {
        if (findingText.find(word.folded) != std::string_view::npos)
            continue;
        if (!word.withoutHyphens.empty() && findingText.find(word.withoutHyphens) != std::string_view::npos)
            continue;
        return false;
    }
    return true;
}

bool BookFilter::matches(const ListView_BookInfo& row) const
{
    return words_.empty() || matches(row.findingText());
}

bool BookFilter::narrows(const BookFilter& before) const
{
    auto inside = [](const std::string& part, const std::string& whole) {
        return whole.find(part) != std::string::npos;
    };
    for (const Word& old : before.words_) {
        bool held = false;
        for (const Word& now : words_) {
            // A row found by the word typed now holds the earlier word too:
            // by its text, and (when found by its bare digits) by those.
            if (inside(old.folded, now.folded) &&
                (now.withoutHyphens.empty() ||
                 (!old.withoutHyphens.empty() ? inside(old.withoutHyphens, now.withoutHyphens)
                                              : inside(old.folded, now.withoutHyphens)))) {
                held = true;
                break;
            }
        }
        if (!held)
            return false;
    }
    return true;
}
