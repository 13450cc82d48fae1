// The ISBN rules on any text: a valid ISBN converts to a valid ISBN-13 with the
// same comparison key, a wrong check digit is put right by the digit asked for,
// and the comparison key of a key is the key itself.
#include "fuzz_support.h"
#include "transfer/isbn.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = FuzzText(data, size);
    const Isbn::Check check = Isbn::Validate(text);
    const QString key = Isbn::ComparisonKey(text);
    if (Isbn::ComparisonKey(key) != key)
        FuzzFailure(QStringLiteral("[%1]: key [%2] has key [%3]").arg(text, key, Isbn::ComparisonKey(key)));
    if (Isbn::IsValid(text)) {
        const std::optional<QString> isbn13 = Isbn::ToIsbn13(text);
        if (!isbn13 || Isbn::Validate(*isbn13).verdict != Isbn::Verdict::Valid13 || *isbn13 != key)
            FuzzFailure(QStringLiteral("[%1] is valid, its ISBN-13 [%2] is not, or not its key")
                            .arg(text, isbn13.value_or(QString())));
    } else if (Isbn::ToIsbn13(text)) {
        FuzzFailure(QStringLiteral("[%1] is not valid but converts").arg(text));
    }
    if (check.verdict == Isbn::Verdict::WrongCheckDigit) {
        QString mended = Isbn::Normalised(text);
        mended.back() = check.expected;
        if (!Isbn::IsValid(mended))
            FuzzFailure(
                QStringLiteral("[%1] with its check digit put right [%2] is still not valid").arg(text, mended));
    }
    return 0;
}
