/*
 * Works out, from the texts a catalogue stores in its Book date and price columns, which date
 * forms and which decimal mark it was written with, and keeps that result for the open catalogue.
 * A Decider is fed each stored text; dates are grouped by shape with a count and a few samples,
 * and prices are tallied by mark. decide() then picks date forms by greedy cover: the form that
 * takes the most texts first, then the next. readDate tries the form chosen for a text's shape,
 * then the other chosen forms, then fallbacks. UseFormats rescans the Book table only when the
 * catalogue file differs from the one last decided on.
 */
#include "database/catalogue_formats.h"

#include "database/connection.h"
#include "database/connection_string.h"

#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Only ASCII 0 to 9, since FirstNumbers turns a digit into its value by subtracting '0', which
// holds for no other script's digits.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// What a form writes for a set of values that tells the forms apart: two
// forms writing the same texts for all of them are one form.
QString ProbeKey(const DateForm& form)
{
    // Day 13 can be no month and hour 22 reads differently on a 12-hour clock, so forms that
    // differ in day-month order or in clock write different texts here. The single-digit day,
    // month and hour and the midnight time tell apart forms that differ in padding.
    QStringList texts;
    for (int month = 1; month <= 12; ++month)
        texts << form.write(QDateTime(QDate(2003, month, 13), QTime(22, 5, 7)));
    texts << form.write(QDateTime(QDate(2003, 2, 1), QTime(9, 5, 7)));
    texts << form.write(QDateTime(QDate(2003, 2, 1), QTime(0, 0)));
    texts << form.write(QDateTime(DayZero(), QTime(13, 4, 5)));
    return texts.join(QLatin1Char('|'));
}

struct Candidate {
    DateForm form;
    QString key;
};

// The first form added under a key stays and later forms with the same key are dropped, so the
// order of the calls decides which of two equal forms is kept.
void AddCandidate(std::vector<Candidate>& list, const DateForm& form)
{
    const QString key = ProbeKey(form);
    if (std::none_of(list.begin(), list.end(), [&key](const Candidate& c) { return c.key == key; }))
        list.push_back({form, key});
}

// The forms tried first, in the order they win a tie: ISO, the user's
// locale, then the ones catalogues are most often written in.
std::vector<Candidate> PreferredCandidates()
{
    std::vector<Candidate> list;
    AddCandidate(list, DateForm::Iso());
    AddCandidate(list, DateForm::OfLocale(QLocale()));
    for (const char* name : {"en_US", "en_GB", "de_DE", "fr_FR", "ja_JP"})
        AddCandidate(list, DateForm::OfLocale(QLocale(QLatin1String(name))));
    AddCandidate(list, DateForm::OfLocale(QLocale::c()));
    return list;
}

// Every other locale's form, once per process.
const std::vector<Candidate>& EveryLocaleCandidate()
{
    // A function static is initialised once even when several threads call at once; going over
    // every locale is costly, so the list is built only on the first call.
    static const std::vector<Candidate> every = [] {
        std::vector<Candidate> list;
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory))
            AddCandidate(list, DateForm::OfLocale(locale));
        return list;
    }();
    return every;
}

// The first two numbers of a text (at most four digits each), -1 where there is none.
std::pair<int, int> FirstNumbers(QStringView text)
{
    // "13.02.2003" gives (13, 2). Digits past the fourth are skipped but still consumed, so
    // "123456/7" gives (1234, 7).
    int numbers[2] = {-1, -1};
    int found = 0;
    qsizetype i = 0;
    while (i < text.size() && found < 2) {
        if (!IsAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        int value = 0, digits = 0;
        while (i < text.size() && IsAsciiDigit(text[i])) {
            if (++digits <= 4)
                value = value * 10 + (text[i].unicode() - '0');
            ++i;
        }
        numbers[found++] = value;
    }
    return {numbers[0], numbers[1]};
}

// How many of the most frequent shapes decide; the rest are read by the
// forms those chose.
constexpr int kShapesDecided = 64;
// A text longer than this, or with fewer than two numbers, is no date of
// any form; it decides nothing.
constexpr qsizetype kLongestDateShape = 48;
// How many shapes are counted at most: the first ones met.
constexpr qsizetype kShapesKept = 4096;

} // namespace

QString StoredTextShape(QStringView text)
{
    QString shape;
    shape.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit()) {
            if (!shape.endsWith(QLatin1Char('#')))
                shape += QLatin1Char('#');
        } else {
            shape += c.isLetter() ? c.toCaseFolded() : c;
        }
    }
    return shape;
}

// ---------------------------------------------------------------- CatalogueFormats

CatalogueFormats::CatalogueFormats() : CatalogueFormats(DateForm::Iso(), QLatin1Char('.')) {}

// The fallbacks are ISO and the user's locale form, kept only where they write the probe texts
// differently from the form in `dates`. readDate tries them last.
CatalogueFormats::CatalogueFormats(const DateForm& dates, QChar decimalMark) : forms_{dates}, mark_(decimalMark)
{
    const QString own = ProbeKey(dates);
    for (const DateForm& other : {DateForm::Iso(), DateForm::OfLocale(QLocale())})
        if (ProbeKey(other) != own)
            fallbacks_.push_back(other);
}

// Per shape, four samples are kept: the first text seen, the one with the largest first number,
// the one with the largest second number and the last seen. decide requires a form to take all of
// them, so a form that reads only days up to 12 as months loses the shape.
void CatalogueFormats::Decider::seeDate(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty() || text.size() > kLongestDateShape)
        return;
    const QString key = StoredTextShape(text);
    if (key.count(QLatin1Char('#')) < 2)
        return;
    // However many odd texts the columns hold, the shapes kept stay few.
    auto found = shapes_.find(key);
    if (found == shapes_.end()) {
        // Once kShapesKept shapes exist, new shapes are ignored, but texts of shapes already kept
        // are still counted.
        if (shapes_.size() >= kShapesKept)
            return;
        found = shapes_.insert(key, Shape());
    }
    Shape& shape = *found;
    ++shape.count;
    if (shape.samples[0].isEmpty())
        shape.samples[0] = text;
    const auto [first, second] = FirstNumbers(text);
    if (first > shape.largestFirst) {
        shape.largestFirst = first;
        shape.samples[1] = text;
    }
    if (second > shape.largestSecond) {
        shape.largestSecond = second;
        shape.samples[2] = text;
    }
    shape.samples[3] = text;
}

void CatalogueFormats::Decider::seePrice(const QString& stored)
{
    // Only "12.50" or "12,50" tells: digits on both sides of one mark.
    const QString text = stored.trimmed();
    const qsizetype point = text.indexOf(QLatin1Char('.')), comma = text.indexOf(QLatin1Char(','));
    const qsizetype mark = point >= 0 ? point : comma;
    // This skips texts holding both marks or neither ("1,234.50", "12") and a mark at either end
    // (".5", "12.").
    if ((point >= 0) == (comma >= 0) || mark == 0 || mark + 1 >= text.size())
        return;
    if (!IsAsciiDigit(text[mark - 1]) || !IsAsciiDigit(text[mark + 1]))
        return;
    ++(point >= 0 ? points_ : commas_);
}

// Rounds, tie order and the cover loop below decide; the first form chosen becomes the writer, and
// each shape maps to the index of the form that took it.
CatalogueFormats CatalogueFormats::Decider::decide() const
{
    struct Open {
        QString shape;
        const Shape* info;
    };
    std::vector<Open> open;
    for (auto it = shapes_.cbegin(); it != shapes_.cend(); ++it)
        open.push_back({it.key(), &it.value()});
    // The shape text breaks ties in count, so equal counts give the same order, and the same
    // choice, on every run.
    std::sort(open.begin(), open.end(), [](const Open& a, const Open& b) {
        return a.info->count != b.info->count ? a.info->count > b.info->count : a.shape < b.shape;
    });
    if (open.size() > kShapesDecided)
        open.resize(kShapesDecided);

    auto samplesOf = [](const Shape& shape) {
        QStringList samples;
        for (const QString& sample : shape.samples)
            if (!sample.isEmpty() && !samples.contains(sample))
                samples << sample;
        return samples;
    };
    // Stricter than reading: the form must read the text and write the value back to exactly the
    // same text.
    auto writesBack = [](const DateForm& form, const QString& text) {
        const std::optional<QDateTime> value = form.read(text);
        return value && form.write(*value) == text;
    };
    auto reads = [](const DateForm& form, const QString& text) { return form.read(text).has_value(); };

    std::vector<DateForm> forms;
    QStringList formKeys; // each form's ProbeKey, worked out once
    QHash<QString, int> formOfShape;
    // Rounds: forms that write a shape back exactly, then forms that read it.
    // In each, the form taking the most texts wins, then the next, and so on.
    for (const bool exact : {true, false}) {
        std::vector<const Open*> left;
        for (const Open& shape : open)
            if (!formOfShape.contains(shape.shape))
                left.push_back(&shape);
        if (left.empty())
            break;
        // Which of the shapes left each candidate takes, all of its samples;
        // every locale's forms are asked only for shapes no common one takes.
        std::vector<Candidate> candidates = PreferredCandidates();
        std::vector<std::vector<bool>> takes;
        // Appends one row per candidate from index `from`, so takes[c] stays aligned with
        // candidates[c]. On the later call, shapes a preferred form already takes are left false
        // and are not tested again.
        auto ask = [&](std::size_t from) {
            std::vector<bool> taken(left.size());
            for (std::size_t s = 0; s < left.size(); ++s)
                taken[s] = std::any_of(takes.begin(), takes.end(), [s](const std::vector<bool>& t) { return t[s]; });
            for (std::size_t c = from; c < candidates.size(); ++c) {
                std::vector<bool> row(left.size(), false);
                for (std::size_t s = 0; s < left.size(); ++s) {
                    if (from > 0 && taken[s])
                        continue;
                    const QStringList samples = samplesOf(*left[s]->info);
                    row[s] = std::all_of(samples.begin(), samples.end(), [&](const QString& text) {
                        return exact ? writesBack(candidates[c].form, text) : reads(candidates[c].form, text);
                    });
                }
                takes.push_back(std::move(row));
            }
        };
        ask(0);
        const bool allTaken = [&] {
            for (std::size_t s = 0; s < left.size(); ++s)
                if (std::none_of(takes.begin(), takes.end(), [s](const std::vector<bool>& t) { return t[s]; }))
                    return false;
            return true;
        }();
        // Only when some shape has no taker is every locale's form added (duplicates of forms
        // already listed are dropped by AddCandidate) and asked.
        if (!allTaken) {
            const std::size_t from = candidates.size();
            for (const Candidate& other : EveryLocaleCandidate())
                AddCandidate(candidates, other.form);
            ask(from);
        }
        std::vector<bool> done(left.size(), false);
        // Each pass picks the candidate whose shapes not yet done hold the most texts; strict >
        // lets the earlier candidate win a tie. Example: shape A (100 texts) is taken by
        // candidates 0 and 1, shape B (30) by 1 only; candidate 1 scores 130 and takes both.
        for (;;) {
            qint64 bestCount = 0;
            std::size_t best = 0;
            for (std::size_t c = 0; c < candidates.size(); ++c) {
                qint64 count = 0;
                for (std::size_t s = 0; s < left.size(); ++s)
                    if (!done[s] && takes[c][s])
                        count += left[s]->info->count;
                if (count > bestCount) {
                    bestCount = count;
                    best = c;
                }
            }
            if (bestCount == 0)
                break;
            // A form already picked in the exact round may win again in the read round; it keeps
            // its first index rather than being added twice.
            int index = static_cast<int>(formKeys.indexOf(candidates[best].key));
            if (index < 0) {
                forms.push_back(candidates[best].form);
                formKeys << candidates[best].key;
                index = static_cast<int>(forms.size()) - 1;
            }
            for (std::size_t s = 0; s < left.size(); ++s) {
                if (!done[s] && takes[best][s]) {
                    done[s] = true;
                    formOfShape.insert(left[s]->shape, index);
                }
            }
        }
    }

    // With no shape decided, ISO writes. More commas than points gives a comma; on a tie,
    // including no price seen, a comma only when the writer is a locale form whose decimal point
    // is a comma.
    const DateForm writer = forms.empty() ? DateForm::Iso() : forms.front();
    QChar mark = QLatin1Char('.');
    if (commas_ > points_)
        mark = QLatin1Char(',');
    else if (commas_ == points_ && !writer.isIso() && writer.locale().decimalPoint() == QLatin1String(","))
        mark = QLatin1Char(',');

    // The constructor compares its fallbacks with the writer alone; the loop below also drops any
    // fallback equal to another chosen form.
    CatalogueFormats result(writer, mark);
    for (std::size_t f = 1; f < forms.size(); ++f)
        result.forms_.push_back(forms[f]);
    // The fallbacks are those no form of the catalogue already is.
    std::vector<DateForm> fallbacks;
    for (const DateForm& fallback : result.fallbacks_)
        if (!formKeys.contains(ProbeKey(fallback)))
            fallbacks.push_back(fallback);
    result.fallbacks_ = fallbacks;
    result.formOfShape_ = formOfShape;
    return result;
}

// The trimmed text only chooses the shape; each form is handed the text as stored. The order is
// the shape's form, the other chosen forms in order, then the fallbacks.
std::optional<QDateTime> CatalogueFormats::readDate(const QString& stored) const
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    int tried = -1;
    // A CatalogueFormats not made by decide has no shape map, so the lookup is skipped and the
    // forms are tried in order.
    if (formOfShape_.size() > 0) {
        const auto found = formOfShape_.constFind(StoredTextShape(text));
        if (found != formOfShape_.constEnd()) {
            tried = *found;
            if (std::optional<QDateTime> value = forms_[static_cast<std::size_t>(tried)].read(stored))
                return value;
        }
    }
    for (std::size_t f = 0; f < forms_.size(); ++f)
        if (static_cast<int>(f) != tried)
            if (std::optional<QDateTime> value = forms_[f].read(stored))
                return value;
    for (const DateForm& fallback : fallbacks_)
        if (std::optional<QDateTime> value = fallback.read(stored))
            return value;
    return std::nullopt;
}

QString CatalogueFormats::description() const
{
    const DateForm& form = dateForm();
    const QString dates = form.isIso()
                              ? QStringLiteral("dates as yyyy-mm-dd hh:mm:ss")
                              : QStringLiteral("dates as %1 wrote them (%2 %3)")
                                    .arg(form.name(), ShortDateFormat(form.locale()), LongTimeFormat(form.locale()));
    return QStringLiteral("%1, prices with %2")
        .arg(dates, mark_ == QLatin1Char(',') ? QStringLiteral("a comma") : QStringLiteral("a point"));
}

// ---------------------------------------------------------------- the open catalogue

namespace {

// The path, device and inode identify the file whose texts decided `formats`; the mutex guards all
// four.
struct OpenCatalogue {
    QMutex mutex;
    CatalogueFormats formats;
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
};

OpenCatalogue& Open()
{
    static OpenCatalogue open;
    return open;
}

} // namespace

const CatalogueFormats& OpenCatalogueFormats()
{
    return Open().formats;
}

// Clearing the path means the next UseFormats call matches no file and scans again.
void SetOpenCatalogueFormats(const CatalogueFormats& formats)
{
    OpenCatalogue& open = Open();
    QMutexLocker lock(&open.mutex);
    open.formats = formats;
    open.path.clear();
}

namespace {

// Reads through `through`, or through the shared connection when none is given.
const CatalogueFormats& UseFormats(const QString& connectionString, Connection* through)
{
    // The device and inode are compared as well as the path, so a file replaced under the same
    // name is scanned again. When stat fails, nothing is stored as known and each call scans.
    OpenCatalogue& open = Open();
    const QString path = DatabasePathOf(ParseConnectionString(connectionString));
    struct stat file {};
    const bool known = ::stat(path.toLocal8Bit().constData(), &file) == 0;
    {
        QMutexLocker lock(&open.mutex);
        if (known && open.path == path && open.device == file.st_dev && open.inode == file.st_ino)
            return open.formats;
    }
    // The scan runs outside the lock, so two callers may scan at once; the last to take the lock
    // stores its result.
    CatalogueFormats::Decider decider;
    {
        // The inner braces destroy the statement, then the shared connection it reads through,
        // before the lock is taken again.
        std::shared_ptr<Connection> shared;
        if (!through)
            shared = SharedConnectionOf(connectionString);
        Statement rows(through ? *through : *shared,
                       QStringLiteral("select Book_PubDate, Book_BuyDate, Book_OnloanDate, "
                                      "Book_Price, Book_BuyPrice from Book"));
        while (rows.step()) {
            // Columns 0 to 2 are the three dates and 3 and 4 the prices, in the order of the
            // select.
            for (int column = 0; column < 5; ++column) {
                int length = 0;
                const char* text = rows.columnText(column, &length);
                // Null and empty fields give length 0 and decide nothing.
                if (length == 0)
                    continue;
                const QString value = StoredText(text, length);
                if (column < 3)
                    decider.seeDate(value);
                else
                    decider.seePrice(value);
            }
        }
    }
    // The reference returned is into the one static object, so a later SetOpenCatalogueFormats or
    // UseFormats call replaces what it refers to.
    QMutexLocker lock(&open.mutex);
    open.formats = decider.decide();
    open.path = known ? path : QString();
    open.device = file.st_dev;
    open.inode = file.st_ino;
    return open.formats;
}

} // namespace

const CatalogueFormats& UseFormatsOfCatalogue(const QString& connectionString)
{
    return UseFormats(connectionString, nullptr);
}

const CatalogueFormats& UseFormatsOfCatalogue(const QString& connectionString, Connection& connection)
{
    return UseFormats(connectionString, &connection);
}
