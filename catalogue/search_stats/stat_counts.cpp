#include "search_stats/stat_counts.h"

#include "database/catalogue_formats.h"
#include "database/category_links.h"
#include "database/connection.h"
#include "database/date_text.h"
#include "database/money.h"
#include "database/vocabularies.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <numeric>

namespace {

using Context = BackgroundWork::Context;

// The categories a chart shows by name; the rest are lumped together.
constexpr std::size_t kChartedCategories = 15;

qint64 CountOf(Connection& connection, const QString& sql, const QString& value = QString())
{
    Statement count(connection, sql);
    if (!value.isNull())
        count.bindText(1, value.toUtf8());
    return count.step() ? count.columnInt64(0) : 0;
}

qint64 AllBooks(Connection& connection)
{
    return CountOf(connection, QStringLiteral("SELECT count(*) FROM Book"));
}

ChartValue CountValue(const QString& caption, qint64 count, bool rest = false)
{
    return {caption, static_cast<double>(count), QString::number(count), rest};
}

// The chart of one set of states: each named state, then "Other" for the
// books in none of them.
std::vector<ChartValue> StateChart(const std::vector<std::pair<QString, qint64>>& states, qint64 books)
{
    std::vector<ChartValue> chart;
    qint64 named = 0;
    for (const auto& [state, count] : states) {
        chart.push_back(CountValue(state, count));
        named += count;
    }
    if (books > named)
        chart.push_back(CountValue(QStringLiteral("Other"), books - named, true));
    return chart;
}

// The year a stored buy date names; nothing for a text that names no day
// (a time alone is no date of purchase).
class YearReader {
public:
    explicit YearReader(const CatalogueFormats& formats) : formats_(formats) {}

    std::optional<int> yearOf(const char* text, int length)
    {
        if (!text || length == 0)
            return std::nullopt;
        if (const std::optional<QDate> day = IsoDay(text, length))
            return Bought(*day);
        // Any other form by the catalogue's own reading; books bought on one
        // day share its text, so each text is read once.
        const QString stored = QString::fromUtf8(text, length);
        auto known = years_.constFind(stored);
        if (known == years_.constEnd()) {
            const std::optional<QDateTime> value = formats_.readDate(stored);
            known = years_.insert(stored, value ? Bought(value->date()).value_or(0) : 0);
        }
        return *known != 0 ? std::optional<int>(*known) : std::nullopt;
    }

private:
    static std::optional<int> Bought(const QDate& day)
    {
        if (!day.isValid() || day == DayZero())
            return std::nullopt;
        return day.year();
    }

    // "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss", the form of every catalogue
    // begun by this version, read from the stored bytes as they are: this
    // runs once a book, and YearMonthDay on a text made of them costs the
    // whole count about a twentieth more.
    static std::optional<QDate> IsoDay(const char* text, int length)
    {
        const auto digits = [text](int from, int count) {
            int value = 0;
            for (int i = from; i < from + count; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    return -1;
                value = value * 10 + (text[i] - '0');
            }
            return value;
        };
        if ((length != 10 && length != 19) || text[4] != '-' || text[7] != '-')
            return std::nullopt;
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        if (year < 0 || month < 0 || day < 0)
            return std::nullopt;
        if (length == 19) {
            if (text[10] != ' ' || text[13] != ':' || text[16] != ':')
                return std::nullopt;
            const int hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
            if (hour < 0 || minute < 0 || second < 0 || !QTime(hour, minute, second).isValid())
                return std::nullopt;
        }
        const QDate date(year, month, day);
        if (!date.isValid())
            return std::nullopt;
        return date;
    }

    const CatalogueFormats& formats_;
    QHash<QString, int> years_;
};

QString Books(qint64 count)
{
    return count == 1 ? QStringLiteral("1 book") : QString::number(count) + QStringLiteral(" books");
}

struct Spent {
    qint64 books = 0;
    PriceSum money;
};

} // namespace

std::vector<ChartValue> CategoryChart(const std::vector<std::pair<QString, qint64>>& categories, qint64 books)
{
    std::vector<std::size_t> order(categories.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The largest first; of equal ones, the first listed.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return categories[a].second > categories[b].second; });
    std::vector<ChartValue> chart;
    qint64 charted = 0, rest = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& [name, count] = categories[order[i]];
        if (count <= 0)
            break;
        if (i < kChartedCategories)
            chart.push_back(CountValue(name, count));
        else
            rest += count;
        charted += count;
    }
    if (rest > 0)
        chart.push_back(CountValue(QStringLiteral("Others"), rest, true));
    // Books filed under a category that is no longer there.
    if (books > charted)
        chart.push_back(CountValue(QStringLiteral("No category"), books - charted, true));
    return chart;
}

void CountHowMany(Connection& connection, Context& work, StatCount& count, bool charts)
{
    std::vector<std::pair<QString, QString>> categories; // name, key as stored text
    {
        Statement category(connection,
                           QStringLiteral("SELECT Category_Name, Category_ID FROM Category ORDER BY rowid"));
        while (category.step())
            categories.emplace_back(category.columnString(0), category.columnString(1));
    }
    const auto total = static_cast<qint64>(categories.size());
    std::vector<std::pair<QString, qint64>> counted;
    counted.reserve(categories.size());
    work.progress(0, total);
    for (qint64 i = 0; i < total; ++i) {
        if (work.cancelRequested())
            return;
        // Only the books filed in the category itself, not in its sub-categories.
        const auto& [name, key] = categories[static_cast<std::size_t>(i)];
        const qint64 books =
            CountOf(connection, QStringLiteral("SELECT count(*) FROM Book WHERE ") + BookFiledUnderSql(1), key);
        count.rows.emplace_back(name, QString::number(books));
        counted.emplace_back(name, books);
        work.progress(i + 1, total);
    }
    const qint64 books = AllBooks(connection);
    count.rows.emplace_back(QStringLiteral("Total Number"), QString::number(books));
    if (charts) {
        count.chart = CategoryChart(counted, books);
        count.charted = true;
    }
}

void CountHowMuch(Connection& connection, Context& work, StatCount& count, const CatalogueFormats* formats)
{
    // Sums exact to the cent: a large collection keeps its cents.
    PriceSum price;
    PriceSum buyPrice;
    const qint64 books = AllBooks(connection);
    work.progress(0, books);
    count.rows.emplace_back(QStringLiteral("Book Count"), QString::number(books));
    count.rows.emplace_back(QString(), QString());

    // The chart's measures: what was spent in each year, what was spent on
    // a day that cannot be read, and the books with no price to add.
    std::optional<YearReader> years;
    if (formats)
        years.emplace(*formats);
    std::map<int, Spent> spent;
    Spent undated;
    qint64 unpriced = 0;
    // A price the list cannot read ends the list's count; the chart goes on.
    std::exception_ptr failure;

    Statement book(connection, formats ? QStringLiteral("SELECT Book_Price, Book_BuyPrice, Book_BuyDate FROM Book "
                                                        "ORDER BY rowid")
                                       : QStringLiteral("SELECT Book_Price, Book_BuyPrice FROM Book ORDER BY rowid"));
    for (qint64 i = 0; i < books && book.step(); ++i) {
        if (!failure) {
            try {
                // An empty price adds nothing, but its book still counts in the averages.
                price.add(book.columnString(0));
                if (!years)
                    buyPrice.add(book.columnString(1));
            } catch (...) {
                failure = std::current_exception();
                if (!years)
                    break;
            }
        }
        if (years) {
            // One reading of the buy price for both the list and the chart.
            const QString paid = book.columnString(1);
            const std::optional<qint64> hundredths = paid.isEmpty() ? std::nullopt : PriceHundredths(paid);
            const std::optional<double> amount =
                hundredths || paid.isEmpty() ? std::optional<double>() : PriceValue(paid);
            if (!failure) {
                try {
                    if (hundredths)
                        buyPrice.addHundredths(*hundredths);
                    else if (amount)
                        buyPrice.addValue(*amount);
                    else
                        buyPrice.add(paid); // nothing for an empty price; throws for one that is no number
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            if (!hundredths && !amount) {
                ++unpriced;
            } else {
                int length = 0;
                const char* bought = book.columnText(2, &length);
                const std::optional<int> year = years->yearOf(bought, length);
                Spent& into = year ? spent[*year] : undated;
                ++into.books;
                if (hundredths)
                    into.money.addHundredths(*hundredths);
                else
                    into.money.addValue(*amount);
            }
        }
        if (i % 1000 == 999) {
            if (work.cancelRequested())
                return;
            work.progress(i + 1, books);
        }
    }

    if (years) {
        for (const auto& [year, in] : spent) {
            const QString caption = QString::number(year);
            count.chart.push_back({caption, in.money.value(), in.money.total()});
            count.moreRows.push_back({caption, QString::number(in.books), in.money.total()});
        }
        QStringList apart;
        if (undated.books > 0) {
            count.moreRows.push_back(
                {QStringLiteral("No readable date"), QString::number(undated.books), undated.money.total()});
            apart << Books(undated.books) +
                         QStringLiteral(" with no readable buy date (%1 spent)").arg(undated.money.total());
        }
        if (unpriced > 0) {
            count.moreRows.push_back({QStringLiteral("No buy price"), QString::number(unpriced), QString()});
            apart << Books(unpriced) + QStringLiteral(" with no buy price");
        }
        if (!apart.isEmpty())
            count.apart = QStringLiteral("Not in the chart: ") + apart.join(QStringLiteral("; ")) + QLatin1Char('.');
        count.charted = true;
    }
    if (failure)
        std::rethrow_exception(failure);

    const QString none = QStringLiteral("NAN");
    count.rows.emplace_back(QStringLiteral("Cost    (Price)"), price.total());
    count.rows.emplace_back(QStringLiteral("Average (Price)"), books < 1 ? none : price.average(books));
    count.rows.emplace_back(QString(), QString());
    count.rows.emplace_back(QStringLiteral("Cost    (Buy Price)"), buyPrice.total());
    count.rows.emplace_back(QStringLiteral("Average (Buy Price)"), books < 1 ? none : buyPrice.average(books));
}

void CountOnloan(Connection& connection, Context& work, StatCount& count, bool charts)
{
    // The books in each loan state, then all of them.
    const char* const loanStates[] = {kLoanNone, kLoanIn, kLoanOut};
    std::vector<std::pair<QString, qint64>> loans;
    for (const char* state : loanStates) {
        if (work.cancelRequested())
            return;
        const qint64 n =
            CountOf(connection, QStringLiteral("SELECT count(*) FROM Book WHERE Book_Onloan=?1"), QLatin1String(state));
        count.rows.emplace_back(QLatin1String(state), QString::number(n));
        loans.emplace_back(QLatin1String(state), n);
    }
    const qint64 books = AllBooks(connection);
    count.rows.emplace_back(QStringLiteral("Total Number"), QString::number(books));
    if (!charts || work.cancelRequested())
        return;
    count.chart = StateChart(loans, books);

    // The reading states, in one pass over the books: a state counts only
    // when written exactly as the pick list writes it, as the loan states do.
    const QStringList readingStates = ReadingStateValues();
    std::vector<QByteArray> written;
    for (const QString& state : readingStates)
        written.push_back(state.toUtf8());
    std::vector<qint64> readings(written.size());
    qint64 scanned = 0;
    Statement reading(connection, QStringLiteral("SELECT Book_IsReaded FROM Book"));
    while (reading.step()) {
        int length = 0;
        const char* text = reading.columnText(0, &length);
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (text && length == written[i].size() &&
                std::memcmp(text, written[i].constData(), written[i].size()) == 0) {
                ++readings[i];
                break;
            }
        }
        if (++scanned % 4096 == 0 && work.cancelRequested())
            return;
    }
    std::vector<std::pair<QString, qint64>> readingChart;
    for (std::size_t i = 0; i < written.size(); ++i)
        readingChart.emplace_back(readingStates[static_cast<qsizetype>(i)], readings[i]);
    count.secondChart = StateChart(readingChart, scanned);
    for (const ChartValue& value : count.secondChart)
        count.moreRows.push_back({value.caption, value.text});
    count.moreRows.push_back({QStringLiteral("Total Number"), QString::number(scanned)});
    count.charted = true;
}
