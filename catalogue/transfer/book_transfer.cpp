#include "transfer/book_transfer.h"

#include "database/catalogue_formats.h"
#include "database/category_links.h"
#include "database/connection.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/money.h"
#include "database/vocabularies.h"
#include "database/written_date.h"
#include "transfer/csv.h"
#include "transfer/isbn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringTokenizer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<Connection> ConnectionFor(const QString& connectionString, TransferConnection which)
{
    return which == TransferConnection::Own ? OwnConnectionOf(connectionString) : SharedConnectionOf(connectionString);
}

// ---------------------------------------------------------------- columns

// What a column holds, as far as the file's text and the stored text differ.
enum class Kind { Text, Title, Date, Price, Whole, Isbn, Loan, Rating, Reading, Memo };

Kind KindOf(const QString& column)
{
    static const QHash<QString, Kind> kinds{
        {QStringLiteral("Book_Title"), Kind::Title},     {QStringLiteral("Book_Price"), Kind::Price},
        {QStringLiteral("Book_BuyPrice"), Kind::Price},  {QStringLiteral("Book_PubDate"), Kind::Date},
        {QStringLiteral("Book_BuyDate"), Kind::Date},    {QStringLiteral("Book_OnloanDate"), Kind::Date},
        {QStringLiteral("Book_ISBN"), Kind::Isbn},       {QStringLiteral("Book_Pages"), Kind::Whole},
        {QStringLiteral("Book_Volume"), Kind::Whole},    {QStringLiteral("Book_Edition"), Kind::Whole},
        {QStringLiteral("Book_Onloan"), Kind::Loan},     {QStringLiteral("Book_Review"), Kind::Rating},
        {QStringLiteral("Book_IsReaded"), Kind::Reading}, {QStringLiteral("Book_Memo"), Kind::Memo},
    };
    return kinds.value(column, Kind::Text);
}

QString Latin(const char* text)
{
    return QString::fromLatin1(text);
}

// A count or a line number in the import's report, written the user's way
// (with the locale's group separator), as the import form writes its counts.
QString Number(qint64 n)
{
    return QLocale().toString(n);
}

bool SameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

int IndexOf(const QStringList& header, const QString& name)
{
    for (qsizetype i = 0; i < header.size(); ++i)
        if (SameName(header[i], name))
            return static_cast<int>(i);
    return -1;
}

QString Field(const QStringList& fields, int index)
{
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool AllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!IsAsciiDigit(c))
            return false;
    return true;
}

// ---------------------------------------------------------------- values out

// A stored date as the file writes it: the calendar date alone for a date
// picked in a form, the date and the time for any other time, the stored
// text itself when it is no date.
QString ExportedDate(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    const std::optional<QDateTime> value = TextToDateTime(stored);
    if (!value)
        return stored;
    // A time alone (a value on day zero) keeps its time, so that it is read
    // back as a time alone and not as a date picked in a form.
    const bool timeAlone = value->date() == DayZero() && DateTimeToText(*value) == stored.trimmed();
    if (value->time() == DatePickerTime() && !timeAlone)
        return value->date().toString(QStringLiteral("yyyy-MM-dd"));
    return value->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// "-12.50": digits, at most one point, a leading minus.
bool IsPlainDecimal(QStringView text)
{
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    int digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsAsciiDigit(text[i]))
            ++digits;
        else if (text[i] == QLatin1Char('.') && !point)
            point = true;
        else
            return false;
    }
    return digits > 0;
}

// A stored price with a "." as its decimal point and its digits as typed; the
// stored text itself when it is no price.
QString ExportedPrice(const QString& stored)
{
    if (stored.isEmpty())
        return stored;
    const std::optional<double> value = PriceValue(stored);
    if (!value)
        return stored;
    QString text = stored.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (IsPlainDecimal(text))
        return text;
    return QString::number(*value, 'g', QLocale::FloatingPointShortest);
}

// ---------------------------------------------------------------- values in

// Why a value was left out of a book.
using Warnings = std::vector<QString>;

QString LeftEmpty(const QString& column, const QString& value, const char* what)
{
    return QStringLiteral("%1 \"%2\" is %3; left empty").arg(ColumnHeader(column), value, Latin(what));
}

QString KeptAsItIs(const QString& column, const QString& value, const QString& what)
{
    return QStringLiteral("%1 \"%2\" is %3; kept as it is").arg(ColumnHeader(column), value, what);
}

// A value without control characters; true in `removed` when some were
// there. A memo keeps its line breaks and tabs; in any other field a line
// break or a tab becomes a blank, so that words stay apart.
bool IsControl(QChar c)
{
    const char16_t code = c.unicode();
    return code < 0x20 || (code >= 0x7f && code < 0xa0);
}

QString WithoutControlCharacters(const QString& value, bool memo, bool& removed)
{
    removed = false;
    // Nearly every value has none: it is passed on as it is.
    if (std::none_of(value.cbegin(), value.cend(), IsControl))
        return value;
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t code = value[i].unicode();
        if (!IsControl(value[i])) {
            out += value[i];
            continue;
        }
        const bool spacing = code == u'\n' || code == u'\r' || code == u'\t';
        if (memo && spacing) {
            out += value[i];
            continue;
        }
        removed = true;
        if (spacing && !(code == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n'))
            out += QLatin1Char(' ');
    }
    return removed ? out : value;
}

// A spreadsheet's word for a reading state: yes/no, true/false, 1/0, x,
// read/unread and the like; nothing for any other text.
std::optional<QString> ReadingStateOfWord(const QString& value)
{
    static const std::pair<const char*, const char*> kWords[] = {
        {"yes", "Readed"},      {"y", "Readed"},         {"true", "Readed"},
        {"1", "Readed"},        {"x", "Readed"},         {"read", "Readed"},
        {"readed", "Readed"},   {"done", "Readed"},      {"finished", "Readed"},
        {"no", "UnRead"},       {"n", "UnRead"},         {"false", "UnRead"},
        {"0", "UnRead"},        {"unread", "UnRead"},    {"not read", "UnRead"},
        {"to-read", "UnRead"},  {"to read", "UnRead"},   {"reading", "Reading"},
        {"currently-reading", "Reading"}, {"currently reading", "Reading"}, {"started", "Reading"},
    };
    const QString word = value.trimmed().toCaseFolded();
    for (const auto& [spelling, state] : kWords)
        if (word == QLatin1String(spelling))
            return Latin(state);
    return std::nullopt;
}

QString PickedDate(const QDate& date)
{
    return PickedDateToText(date, DatePickerTime());
}

// A file keeps one order of day and month in a column: it is decided once per
// column, from its values. What a column's values say of its order; the
// locale's order when they say nothing or both.
class DayOrderVote {
public:
    void see(const QString& value)
    {
        const std::optional<NumericDate> date = NumericDateOf(value.trimmed());
        if (!date || date->separator == QLatin1Char('.'))
            return;
        // Only a value that is a date in one order alone tells.
        const bool asDayFirst = QDate(date->year, date->second, date->first).isValid();
        const bool asMonthFirst = QDate(date->year, date->first, date->second).isValid();
        dayFirst_ = dayFirst_ || (asDayFirst && !asMonthFirst);
        monthFirst_ = monthFirst_ || (asMonthFirst && !asDayFirst);
    }
    DayOrder order() const
    {
        if (dayFirst_ != monthFirst_)
            return dayFirst_ ? DayOrder::DayFirst : DayOrder::MonthFirst;
        return LocaleDayOrder();
    }

private:
    bool dayFirst_ = false, monthFirst_ = false;
};

// A date of the file as the catalogue stores it; nothing when it is no date.
// `order` says how a column's "12/03/1995" is read.
std::optional<QString> ImportedDate(const QString& value, DayOrder order)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QString();
    bool namesNoDay = false;
    if (const std::optional<QDate> date = ReadWrittenDate(text, order, &namesNoDay))
        return PickedDate(*date);
    if (namesNoDay)
        return std::nullopt;
    if (text.size() == 19 && (text[10] == QLatin1Char('T') || text[10] == QLatin1Char(' '))) {
        if (const std::optional<QDate> date = YearMonthDay(QStringView(text).left(10), QLatin1Char('-'))) {
            const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
            if (time.isValid())
                return DateTimeToText(QDateTime(*date, time));
        }
    }
    if (const std::optional<QDateTime> stored = TextToDateTime(text)) {
        // A date typed without a time is a date as a form picks it.
        if (stored->time() == QTime(0, 0))
            return PickedDate(stored->date());
        return DateTimeToText(*stored);
    }
    return std::nullopt;
}

bool IsCurrencySign(QChar c)
{
    return c == QLatin1Char('$') || c == QChar(0x20ac) || c == QChar(0x00a3) || c == QChar(0x00a5) ||
           c.isSpace();
}

// A price of the file ("12.50", "12,50", "$ 12.50") as the catalogue stores
// it: the catalogue's decimal mark, the digits as they are.
std::optional<QString> ImportedPrice(const QString& value)
{
    QString text = value;
    qsizetype start = 0, end = text.size();
    while (start < end && IsCurrencySign(text[start]))
        ++start;
    while (end > start && IsCurrencySign(text[end - 1]))
        --end;
    if (start == end)
        return value.trimmed().isEmpty() ? std::optional<QString>(QString()) : std::nullopt;
    text = text.mid(start, end - start);
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0 && !text.contains(QLatin1Char('.')) && text.count(QLatin1Char(',')) == 1 &&
        text.size() - comma - 1 >= 1 && text.size() - comma - 1 <= 2)
        text[comma] = QLatin1Char('.');
    if (!IsPlainDecimal(text))
        return std::nullopt;
    return StoredPrice(text);
}

// A count (pages, volume, edition): digits, nothing below 0.
std::optional<QString> ImportedWhole(const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QString();
    if (!AllDigits(text) || text.size() > 18)
        return std::nullopt;
    return QString::number(text.toLongLong());
}

// ="0140449136", as spreadsheets and a reading site protect a number, and
// ="=SUM(A1)" or ="say ""hi""", as the spreadsheet-safe export writes a text.
QString Unwrapped(const QString& value)
{
    if (value.size() < 3 || !value.startsWith(QLatin1String("=\"")) || !value.endsWith(QLatin1Char('"')))
        return value;
    // The quotes inside come in pairs, each standing for one quote; a text
    // with a lone one is no such formula and stays as it is.
    const QStringView inner = QStringView(value).mid(2, value.size() - 3);
    QString text;
    text.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == QLatin1Char('"')) {
            if (i + 1 >= inner.size() || inner[i + 1] != QLatin1Char('"'))
                return value;
            ++i;
        }
        text += inner[i];
    }
    return text;
}

// ---------------------------------------------------------------- categories

// The levels of a category path, blank ones passed over.
auto CategoryLevels(QStringView path)
{
    return qTokenize(path, QLatin1String(kCategoryPathSeparator), Qt::SkipEmptyParts);
}

qsizetype LevelCount(QStringView path)
{
    qsizetype levels = 0;
    for ([[maybe_unused]] const QStringView level : CategoryLevels(path))
        ++levels;
    return levels;
}

// Why a path is not laid out; nothing when it may be.
std::optional<QString> TooDeep(QStringView path)
{
    const qsizetype levels = LevelCount(path);
    if (levels <= kDeepestCategoryPath)
        return std::nullopt;
    return QStringLiteral("the category path has %1 levels, more than the %2 a path may have")
        .arg(Number(levels), Number(kDeepestCategoryPath));
}

// The category tree, loaded once: names, parents as the main window's tree
// links them, and the categories made during an import.
class CategoryTree {
public:
    explicit CategoryTree(Connection& connection) : connection_(connection)
    {
        // In key order, the order the main window's tree reads them in.
        Statement rows(connection, QStringLiteral("SELECT Category_ID, Category_Name, Category_PID FROM Category "
                                                  "ORDER BY Category_ID"));
        std::vector<CategoryLinks::Row> linkRows;
        std::vector<QString> names;
        while (rows.step()) {
            int length = 0;
            const qint64 id = rows.columnInt64(0);
            const char* name = rows.columnText(1, &length);
            names.push_back(StoredText(name, length));
            const char* parent = rows.columnText(2, &length);
            linkRows.push_back({id, CategoryKeyFromText(std::string_view(parent, static_cast<std::size_t>(length)))});
        }
        const CategoryLinks links(linkRows);
        for (std::size_t i = 0; i < linkRows.size(); ++i) {
            if (!links.isCategory(i))
                continue;
            const qint64 id = linkRows[i].key;
            const Node node{names[i], links.parentOf(id)};
            nodes_.insert(id, node);
            // Of two sisters with one name, the older is the one found.
            if (node.parent) {
                const auto key = std::make_pair(*node.parent, node.name);
                if (!children_.contains(key))
                    children_.insert(key, id);
            }
        }
    }

    bool contains(qint64 id) const { return nodes_.contains(id); }
    QString nameOf(qint64 id) const { return nodes_.value(id).name; }

    // The names from below the root down to the category; "" for the root
    // and for a key that names no category. One walk up the tree; the paths
    // asked for are kept up to a bound, as a tree made in the tree form may
    // be deep and every category of it asked for.
    QString pathOf(qint64 id)
    {
        const auto known = paths_.constFind(id);
        if (known != paths_.cend())
            return *known;
        QStringList names;
        // Up to a category at the top, which the links always reach.
        for (auto node = nodes_.constFind(id); node != nodes_.cend() && isBelowRoot(*node);
             node = nodes_.constFind(*node->parent))
            names.prepend(node->name);
        const QString path = names.join(QLatin1String(kCategoryPathSeparator));
        constexpr qsizetype kPathCharactersKept = 4 * 1024 * 1024;
        if (pathCharacters_ + path.size() > kPathCharactersKept) {
            paths_.clear();
            pathCharacters_ = 0;
        }
        paths_.insert(id, path);
        pathCharacters_ += path.size();
        return path;
    }

    // The category a path names below `parent`, each level found by its exact
    // name or made; the paths of the new ones go to `created`. The caller
    // keeps the path within kDeepestCategoryPath levels.
    qint64 walk(qint64 parent, QStringView path, QStringList& created)
    {
        qint64 at = parent;
        std::optional<QString> atPath; // known once a level is made
        for (const QStringView level : CategoryLevels(path)) {
            const QString name = level.toString();
            const auto found = children_.constFind(std::make_pair(at, name));
            if (found != children_.cend()) {
                at = *found;
                continue;
            }
            // Every level below a new one is new too: each path is its
            // parent's and one name more, the tree above walked once.
            if (!atPath)
                atPath = pathOf(at);
            const bool top = !isBelowRoot(nodes_.value(at));
            at = insert(at, name);
            atPath = top ? name : *atPath + QLatin1String(kCategoryPathSeparator) + name;
            created << *atPath;
        }
        return at;
    }

private:
    struct Node {
        QString name;
        std::optional<qint64> parent; // none at the top
    };

    static bool isBelowRoot(const Node& node) { return node.parent.has_value(); }

    qint64 insert(qint64 parent, const QString& name)
    {
        if (!insert_)
            insert_ = std::make_unique<Statement>(
                connection_, QStringLiteral("INSERT INTO Category (Category_Name, Category_PID) VALUES (?1, ?2)"));
        insert_->reset();
        insert_->bindText(1, name.toUtf8());
        insert_->bindText(2, QByteArray::number(parent));
        insert_->step();
        insert_->reset();
        Statement last(connection_, QStringLiteral("SELECT last_insert_rowid()"));
        last.step();
        const qint64 id = last.columnInt64(0);
        nodes_.insert(id, Node{name, parent});
        children_.insert(std::make_pair(parent, name), id);
        return id;
    }

    Connection& connection_;
    QHash<qint64, Node> nodes_;
    QHash<std::pair<qint64, QString>, qint64> children_;
    QHash<qint64, QString> paths_;
    qsizetype pathCharacters_ = 0;
    std::unique_ptr<Statement> insert_;
};

// ---------------------------------------------------------------- files read

QString SystemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file opened for reading only when it is a plain file. A pipe, a device
// or a folder under the name is not opened (opening some devices does
// something); should one take the name between the look and the opening,
// opening waits for nothing (a pipe without a writer, a terminal) and it is
// closed again unread.
class PlainFile {
public:
    explicit PlainFile(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (::stat(name.constData(), &status_) != 0) {
            error_ = errno;
            return;
        }
        if (!S_ISREG(status_.st_mode)) {
            notPlain_ = true;
            return;
        }
        fd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        if (::fstat(fd_, &status_) != 0) {
            error_ = errno;
            close();
            return;
        }
        if (!S_ISREG(status_.st_mode)) {
            notPlain_ = true;
            close();
            return;
        }
        // Reads of a plain file do not wait either way; cleared, the
        // descriptor is an ordinary one for whoever takes it.
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    ~PlainFile() { close(); }
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Nothing is under the name (nor a folder it would be in).
    bool missing() const { return error_ == ENOENT || error_ == ENOTDIR; }
    // Something other than a plain file is.
    bool notPlain() const { return notPlain_; }
    // Why the file is not open: the system's text, or that it is no plain file.
    QString whyNot() const { return notPlain_ ? QStringLiteral("it is no regular file") : SystemText(error_); }
    const struct stat& status() const { return status_; }
    int handle() const { return fd_; }
    // The descriptor becomes the caller's.
    int release() { return std::exchange(fd_, -1); }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    int error_ = 0;
    bool notPlain_ = false;
    struct stat status_ {};
};

// ---------------------------------------------------------------- cover folder

// An export works beside the covers' folder "<name>" under hidden names of
// its own: ".<name>-XXXXXXXX" (eight hex digits) is the stage the covers are
// written into, ".<name>-XXXXXXXX-old" the old folder put aside while the two
// change places where the file system cannot exchange them, and
// ".<name>-XXXXXXXX.lock" a file the export holds locked (flock) for as long
// as the others live. The lock is made before the stage and removed after
// it, so a stage whose lock can be taken, or that has none, is a leftover of
// an export that was killed or lost its disk.
struct StageNames {
    QString folder; // where they lie, with a trailing separator
    QString prefix; // ".<name>-"

    explicit StageNames(const QString& coverFolder)
    {
        const QFileInfo info(coverFolder);
        folder = info.absolutePath() + QLatin1Char('/');
        prefix = QLatin1Char('.') + info.fileName() + QLatin1Char('-');
    }
    QString stage(const QString& id) const { return folder + prefix + id; }
    QString old(const QString& id) const { return stage(id) + QStringLiteral("-old"); }
    QString lock(const QString& id) const { return stage(id) + QStringLiteral(".lock"); }

    // The stage of a name beside the folder, or nothing when it is none.
    std::optional<QString> idOf(const QString& name) const
    {
        constexpr qsizetype kDigits = 8;
        if (!name.startsWith(prefix) || name.size() < prefix.size() + kDigits)
            return std::nullopt;
        const QString id = name.mid(prefix.size(), kDigits);
        for (const QChar c : id)
            if (!IsAsciiDigit(c) && (c < QLatin1Char('a') || c > QLatin1Char('f')))
                return std::nullopt;
        const QStringView rest = QStringView(name).mid(prefix.size() + kDigits);
        if (!rest.isEmpty() && rest != QLatin1String("-old") && rest != QLatin1String(".lock"))
            return std::nullopt;
        return id;
    }
};

fs::path FsPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

bool SameFile(int fd, const QString& path)
{
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes what exports into `coverFolder` left behind when they did not end,
// and never what a running one is still filling. An old folder that lost its
// place (its export was killed between two renames) takes it again.
void RemoveStaleCoverStages(const QString& coverFolder)
{
    const QString target = ResolveLinks(coverFolder);
    const StageNames names(target);
    std::set<QString> ids;
    const QStringList entries = QDir(names.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                             QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (const std::optional<QString> id = names.idOf(entry))
            ids.insert(*id);
    for (const QString& id : ids) {
        const QString lock = names.lock(id);
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno != ENOENT)
            continue;
        // Locked by its export, or taken over since: not a leftover.
        if (fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, lock))) {
            ::close(fd);
            continue;
        }
        std::error_code ignored;
        const fs::path old = FsPath(names.old(id));
        if (!fs::exists(fs::symlink_status(FsPath(target), ignored)) &&
            fs::is_directory(fs::symlink_status(old, ignored)))
            fs::rename(old, FsPath(target), ignored);
        fs::remove_all(FsPath(names.stage(id)), ignored);
        fs::remove_all(old, ignored);
        if (fd >= 0) {
            ::unlink(QFile::encodeName(lock).constData());
            ::close(fd);
        }
    }
}

// The covers of an export, written into a stage beside the final folder that
// changes places with it at the end; removed when the export does not get
// there.
class CoverStage {
public:
    // Refuses a name held by something other than a folder before anything
    // is written.
    explicit CoverStage(const QString& folder) : final_(ResolveLinks(folder))
    {
        RefuseNoFolder(folder);
        RemoveStaleCoverStages(folder);
        const StageNames names(final_);
        for (int attempt = 0;; ++attempt) {
            const QString id =
                QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            if (create(names, id))
                break;
            if (attempt > 100)
                throw FileError(QStringLiteral("Cannot create the folder \"%1\": %2")
                                    .arg(names.stage(id), SystemText(EEXIST)));
        }
    }
    ~CoverStage()
    {
        if (placed_ != Placed::No && !kept_ && !putBack()) {
            // What is left holds the old covers; a later export takes it away.
            ::close(lockFd_);
            return;
        }
        std::error_code ignored;
        fs::remove_all(FsPath(stage_), ignored);
        fs::remove_all(FsPath(old_), ignored);
        ::unlink(QFile::encodeName(lock_).constData());
        ::close(lockFd_);
    }
    CoverStage(const CoverStage&) = delete;
    CoverStage& operator=(const CoverStage&) = delete;

    void write(qint64 key, const QByteArray& bytes)
    {
        const QString path = stage_ + QLatin1Char('/') + QString::number(key) + QStringLiteral(".jpg");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
    }

    // The stage, with the files of a folder there that this export did not
    // write, takes the final folder's place, in one step where the file
    // system can exchange two names. Until keep() the change is undone when
    // the stage goes.
    void place()
    {
        RefuseNoFolder(final_);
        const fs::path stage = FsPath(stage_);
        const fs::path target = FsPath(final_);
        std::error_code error;
        const bool exists = fs::exists(fs::symlink_status(target, error));
        if (exists) {
            // Linked, not moved: until the folders change places the old one
            // stays whole.
            for (auto it = fs::directory_iterator(target, error); !error && it != fs::directory_iterator();
                 it.increment(error)) {
                const fs::path from = it->path();
                const fs::path into = stage / from.filename();
                std::error_code ignored;
                if (fs::exists(fs::symlink_status(into, ignored)))
                    continue; // written by this export
                const fs::file_status kind = fs::symlink_status(from, error);
                if (error)
                    break;
                if (fs::is_regular_file(kind)) {
                    std::error_code linked;
                    fs::create_hard_link(from, into, linked);
                    if (!linked)
                        continue;
                }
                fs::copy(from, into, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
            }
            if (error)
                Fail(QStringLiteral("Cannot keep the files of \"%1\"").arg(final_), error);
            const fs::file_status folder = fs::status(target, error);
            if (!error)
                fs::permissions(stage, folder.permissions(), error);
        }
        SyncAll();
        if (!exists) {
            fs::rename(stage, target, error);
            if (error)
                Fail(QStringLiteral("Cannot create the folder \"%1\"").arg(final_), error);
            placed_ = Placed::Moved;
            return;
        }
        if (Exchange(stage_, final_) == 0) {
            placed_ = Placed::Exchanged;
            return;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            Fail(QStringLiteral("Cannot replace the folder \"%1\"").arg(final_),
                 std::error_code(errno, std::generic_category()));
        // A file system that cannot exchange names: the old folder is put
        // aside first, and nothing is under the final name for a moment.
        fs::rename(target, FsPath(old_), error);
        if (error)
            Fail(QStringLiteral("Cannot replace the folder \"%1\"").arg(final_), error);
        fs::rename(stage, target, error);
        if (error) {
            std::error_code back;
            fs::rename(FsPath(old_), target, back);
            Fail(QStringLiteral("Cannot replace the folder \"%1\"").arg(final_), error);
        }
        placed_ = Placed::PutAside;
    }

    // The export is through: the old folder goes with the stage.
    void keep() { kept_ = true; }

private:
    enum class Placed { No, Moved, Exchanged, PutAside };

    // Makes the lock, takes it, then makes the stage; false when the name is
    // taken.
    bool create(const StageNames& names, const QString& id)
    {
        lock_ = names.lock(id);
        lockFd_ = ::open(QFile::encodeName(lock_).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         0600);
        if (lockFd_ < 0) {
            if (errno == EEXIST)
                return false;
            throw FileError(QStringLiteral("Cannot create file \"%1\": %2").arg(lock_, SystemText(errno)));
        }
        // Another export may have taken the new lock for a leftover's and
        // removed it; then this one starts again under another name. Where
        // the file system has no such locks, stages are left to their
        // exports.
        const bool locked = ::flock(lockFd_, LOCK_EX) == 0;
        if (locked && !SameFile(lockFd_, lock_)) {
            ::close(lockFd_);
            return false;
        }
        stage_ = names.stage(id);
        old_ = names.old(id);
        if (::mkdir(QFile::encodeName(stage_).constData(), 0777) == 0)
            return true;
        const int error = errno;
        ::unlink(QFile::encodeName(lock_).constData());
        ::close(lockFd_);
        if (error == EEXIST)
            return false;
        throw FileError(QStringLiteral("Cannot create the folder \"%1\": %2").arg(stage_, SystemText(error)));
    }

    // Undoes place(); false when that failed.
    bool putBack()
    {
        std::error_code error;
        switch (placed_) {
        case Placed::No:
            break;
        case Placed::Moved:
            fs::rename(FsPath(final_), FsPath(stage_), error);
            break;
        case Placed::Exchanged:
            if (Exchange(stage_, final_) != 0)
                return false;
            break;
        case Placed::PutAside:
            fs::rename(FsPath(final_), FsPath(stage_), error);
            if (!error)
                fs::rename(FsPath(old_), FsPath(final_), error);
            break;
        }
        return !error;
    }

    // A name held by anything but a folder (a file, a pipe, a device, a link
    // to one) takes no covers.
    void RefuseNoFolder(const QString& shown) const
    {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(FsPath(final_), error);
        if (fs::exists(status) && !fs::is_directory(status))
            throw FileError(QStringLiteral("Cannot write the covers to \"%1\": it is no folder").arg(shown));
    }

    static int Exchange(const QString& a, const QString& b)
    {
        return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                           RENAME_EXCHANGE);
    }

    [[noreturn]] static void Fail(const QString& what, const std::error_code& error)
    {
        throw FileError(QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(error.message().c_str())));
    }

    // The covers reach the disk before their folder takes the final name.
    void SyncAll() const
    {
        const int fd = ::open(QFile::encodeName(stage_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::syncfs(fd);
        ::close(fd);
    }

    QString final_;
    QString stage_, old_, lock_;
    int lockFd_ = -1;
    Placed placed_ = Placed::No;
    bool kept_ = false;
};

struct Cancelled {};

// What was written of a file reaches the disk.
void FlushToDisk(QIODevice& out, const QString& path)
{
    auto* file = qobject_cast<QFileDevice*>(&out);
    if (!file)
        return;
    if (!file->flush())
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, file->errorString()));
    if (::fsync(file->handle()) != 0)
        throw FileError(QStringLiteral("Cannot write file \"%1\": %2").arg(path, SystemText(errno)));
}

QString SelectList(bool covers)
{
    QStringList columns;
    for (const ExportColumn& column : ExportColumns())
        if (column.column)
            columns << Latin(column.column);
    if (covers)
        columns << QStringLiteral("Book_Image");
    return columns.join(QLatin1String(", "));
}

} // namespace

// ---------------------------------------------------------------- export

const std::vector<ExportColumn>& ExportColumns()
{
    static const std::vector<ExportColumn> columns{
        {"Book_ID", "Book Key"},
        {"Book_Title", "Title"},
        {"Book_Category_ID", "Category Key"},
        {"Book_Category_Name", "Category"},
        {"Book_Author", "Author"},
        {"Book_Publisher", "Publisher"},
        {"Book_Language", "Language"},
        {"Book_Price", "Price"},
        {"Book_BuyPrice", "Buy Price"},
        {"Book_PubDate", "Pub Date"},
        {"Book_BuyDate", "Buy Date"},
        {"Book_OnloanDate", "Loan Date"},
        {"Book_ISBN", "ISBN"},
        {"Book_Pages", "Pages"},
        {"Book_Volume", "Volume"},
        {"Book_Edition", "Edition"},
        {"Book_BuyAddress", "Buy Address"},
        {"Book_IsReaded", "Reading State"},
        {"Book_Review", "Rating"},
        {"Book_Onloan", "Loan State"},
        {"Book_Friend", "Friend"},
        {"Book_Memo", "Memo"},
        {nullptr, "Category Path"},
    };
    return columns;
}

QString CoverFolderFor(const QString& csvPath)
{
    const QFileInfo info(csvPath);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(" covers");
}

QString SpreadsheetSafeCell(const QString& text, bool always)
{
    if (text.isEmpty())
        return text;
    const QChar first = text.front();
    const bool formula = first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('-') ||
                         first == QLatin1Char('@') || first == QLatin1Char('\t') || first == QLatin1Char('\r');
    // "-3.25" is a number to a spreadsheet, not a formula.
    bool number = false;
    if (formula && first != QLatin1Char('=') && first != QLatin1Char('@'))
        QLocale::c().toDouble(text, &number);
    if (!always && (!formula || number))
        return text;
    QString inner = text;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QStringLiteral("=\"") + inner + QLatin1Char('"');
}

ExportResult ExportBooks(const QString& connectionString, const ExportRequest& request,
                         const TransferProgress& progress, TransferConnection which)
{
    const std::shared_ptr<Connection> connection = ConnectionFor(connectionString, which);
    UseFormatsOfCatalogue(connectionString, *connection);
    CategoryTree tree(*connection);

    qint64 total = static_cast<qint64>(request.bookIds.size());
    if (request.wholeCatalogue) {
        Statement count(*connection, QStringLiteral("SELECT count(*) FROM Book"));
        count.step();
        total = count.columnInt64(0);
    }

    std::optional<CoverStage> covers;
    if (request.covers)
        covers.emplace(CoverFolderFor(request.csvPath));
    else
        RemoveStaleCoverStages(CoverFolderFor(request.csvPath));

    const std::vector<ExportColumn>& columns = ExportColumns();
    std::vector<Kind> kinds;
    QStringList header;
    for (const ExportColumn& column : columns) {
        kinds.push_back(column.column ? KindOf(Latin(column.column)) : Kind::Text);
        header << Latin(column.header);
    }
    const int categoryColumn = [] {
        const std::vector<ExportColumn>& all = ExportColumns();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].column && qstrcmp(all[i].column, "Book_Category_ID") == 0)
                return static_cast<int>(i);
        return -1;
    }();
    const int imageColumn = static_cast<int>(columns.size()) - 1; // after the table's columns
    const qsizetype isbnColumn = [] {
        const std::vector<ExportColumn>& all = ExportColumns();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].column && qstrcmp(all[i].column, "Book_ISBN") == 0)
                return static_cast<qsizetype>(i);
        return qsizetype(-1);
    }();

    // Reading a stored date is slow (the locale's formats are tried one by
    // one) and books share dates: what was read is kept, up to a bound.
    QHash<QString, QString> dates;
    constexpr qsizetype kDatesKept = 50000;
    auto exportedDate = [&dates](const QString& stored) {
        const auto known = dates.constFind(stored);
        if (known != dates.cend())
            return *known;
        if (dates.size() >= kDatesKept)
            dates.clear();
        const QString text = ExportedDate(stored);
        dates.insert(stored, text);
        return text;
    };

    ExportResult result;
    try {
        WriteWholeFileWith(request.csvPath, [&](QIODevice& out) {
            Csv::Writer writer(&out);
            writer.writeRecord(header);
            QStringList fields;
            auto writeBook = [&](const Statement& row) {
                fields.clear();
                int length = 0;
                for (int c = 0; c < imageColumn; ++c) {
                    const char* text = row.columnText(c, &length);
                    const QString value = StoredText(text, length);
                    switch (kinds[static_cast<std::size_t>(c)]) {
                    case Kind::Date:
                        fields << exportedDate(value);
                        break;
                    case Kind::Price:
                        fields << ExportedPrice(value);
                        break;
                    default:
                        fields << value;
                    }
                }
                bool ok = false;
                const qint64 category = fields[categoryColumn].trimmed().toLongLong(&ok);
                fields << (ok ? tree.pathOf(category) : QString());
                if (request.spreadsheetSafe)
                    for (qsizetype f = 0; f < fields.size(); ++f)
                        fields[f] = SpreadsheetSafeCell(fields[f], f == isbnColumn);
                writer.writeRecord(fields);
                if (covers) {
                    const QByteArray picture = row.columnBytes(imageColumn);
                    if (!picture.isEmpty()) {
                        covers->write(row.columnInt64(0), picture);
                        ++result.covers;
                    }
                }
                if (++result.books % 100 == 0 && progress && !progress(result.books, total))
                    throw Cancelled{};
            };
            const QString select = QStringLiteral("SELECT %1 FROM Book").arg(SelectList(request.covers));
            if (request.wholeCatalogue) {
                Statement rows(*connection, select + QStringLiteral(" ORDER BY Book_ID"));
                while (rows.step())
                    writeBook(rows);
            } else {
                Statement row(*connection, select + QStringLiteral(" WHERE Book_ID=?1"));
                for (const qint64 id : request.bookIds) {
                    row.reset();
                    row.bindInt64(1, id);
                    if (row.step())
                        writeBook(row);
                }
            }
            if (progress && !progress(result.books, total))
                throw Cancelled{};
            if (covers) {
                // The covers take their place as the last step before the
                // file takes its name, both already on the disk; should the
                // file fail to, the covers' stage puts the old ones back. So
                // a failure the export sees leaves both as they were, and
                // only an end of the program between the two leaves new
                // covers beside the old file. (Placing the covers after the
                // file instead would leave a new file beside old covers
                // whenever placing failed, with no way back to the old file.)
                FlushToDisk(out, request.csvPath);
                covers->place();
            }
        });
        if (covers)
            covers->keep();
    } catch (const Cancelled&) {
        ExportResult cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    return result;
}

// ---------------------------------------------------------------- import

QStringList ImportableColumns()
{
    QStringList columns;
    for (const ExportColumn& column : ExportColumns()) {
        if (!column.column)
            continue;
        const QString name = Latin(column.column);
        if (name != QLatin1String("Book_ID") && name != QLatin1String("Book_Category_ID") &&
            name != QLatin1String("Book_Category_Name"))
            columns << name;
    }
    return columns;
}

QString ColumnHeader(const QString& column)
{
    for (const ExportColumn& known : ExportColumns())
        if (known.column && column.compare(Latin(known.column), Qt::CaseInsensitive) == 0)
            return Latin(known.header);
    return column;
}

namespace {

ImportPreset PresetOf(const QStringList& header)
{
    if (header.size() >= 3 && SameName(header[0], QStringLiteral("Book Id")) &&
        SameName(header[1], QStringLiteral("Title")) && SameName(header[2], QStringLiteral("Author")) &&
        IndexOf(header, QStringLiteral("Exclusive Shelf")) >= 0)
        return ImportPreset::Goodreads;
    for (const ExportColumn& column : ExportColumns())
        if (IndexOf(header, Latin(column.header)) < 0)
            return ImportPreset::Generic;
    return ImportPreset::Tomekeep;
}

// Csv::Reader over a plain file, with its first record as the header.
struct OpenCsv {
    QString path;
    QFile file;
    struct stat opened {}; // the file as it was when opened
    std::optional<Csv::Reader> reader;
    QStringList header;

    OpenCsv(const QString& name, std::optional<char> separator) : path(name)
    {
        PlainFile plain(path);
        if (!plain.isOpen())
            throw FileError(QStringLiteral("Cannot %1 file \"%2\": %3")
                                .arg(plain.notPlain() ? QStringLiteral("read") : QStringLiteral("open"), path,
                                     plain.whyNot()));
        opened = plain.status();
        if (!file.open(plain.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            throw FileError(QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()));
        char chosen = separator.value_or(',');
        if (!separator) {
            chosen = Csv::DetectSeparator(file.read(256 * 1024));
            if (!file.seek(0))
                throw FileError(QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString()));
        }
        reader.emplace(&file, chosen);
        Csv::Record record;
        switch (reader->next(record)) {
        case Csv::Reader::Status::Record:
            header = record.fields;
            break;
        case Csv::Reader::Status::Broken:
            throw FileError(QStringLiteral("The header of \"%1\" (line %2) cannot be read: %3")
                                .arg(path)
                                .arg(record.firstLine)
                                .arg(reader->error()));
        case Csv::Reader::Status::End:
            throw FileError(QStringLiteral("\"%1\" holds no header row").arg(path));
        }
        separatorUsed = chosen;
    }
    char separatorUsed = ',';

    qint64 size() const { return opened.st_size; }

    // Throws unless the file is still as it was opened: read to its end
    // (`atEnd`) or not past it, of the same size and time, and the file the
    // name gives.
    void checkUnchanged(bool atEnd) const
    {
        const qint64 position = reader->position();
        struct stat now {}, named {};
        const bool same = (atEnd ? position == size() : position <= size()) &&
                          (!atEnd || (::fstat(file.handle(), &now) == 0 && now.st_size == opened.st_size &&
                                      now.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
                                      now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec &&
                                      ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
                                      named.st_dev == opened.st_dev && named.st_ino == opened.st_ino));
        if (!same)
            throw FileError(QStringLiteral("\"%1\" changed while it was read; nothing was imported").arg(path));
    }
};

// Common names of the book fields in other spreadsheets, best first.
const std::vector<std::pair<const char*, std::vector<const char*>>>& CommonNames()
{
    static const std::vector<std::pair<const char*, std::vector<const char*>>> names{
        {"Book_Title", {"Title", "Book Title", "Book", "Name"}},
        {"Book_Author", {"Author", "Authors", "Author Name", "Writer", "Author l-f"}},
        {"Book_Publisher", {"Publisher", "Publishers", "Publisher Name"}},
        {"Book_Language", {"Language", "Lang"}},
        {"Book_Price", {"Price", "List Price", "Retail Price", "Cover Price"}},
        {"Book_BuyPrice", {"Buy Price", "Purchase Price", "Price Paid", "Paid"}},
        {"Book_PubDate",
         {"Pub Date", "Date Published", "Publication Date", "Published", "Publication Year", "Year Published",
          "Year"}},
        {"Book_BuyDate", {"Buy Date", "Purchase Date", "Date Purchased", "Date Bought", "Date Acquired", "Acquired"}},
        {"Book_OnloanDate", {"Loan Date", "Date Lent", "Lent On"}},
        {"Book_ISBN", {"ISBN", "ISBN13", "ISBN-13", "ISBN 13", "ISBN10", "ISBN-10", "ISBN 10", "EAN"}},
        {"Book_Pages", {"Pages", "Number of Pages", "Page Count", "Num Pages", "Pagecount"}},
        {"Book_Volume", {"Volume", "Vol", "Vol."}},
        {"Book_Edition", {"Edition"}},
        {"Book_BuyAddress", {"Buy Address", "Bought At", "Where Bought", "Purchase Place", "Shop", "Store"}},
        {"Book_IsReaded", {"Reading State", "Read Status", "Reading Status", "Status", "Read"}},
        {"Book_Review", {"Rating", "My Rating", "Stars", "Review"}},
        {"Book_Onloan", {"Loan State", "Loan", "On Loan", "Loaned"}},
        {"Book_Friend", {"Friend", "Lent To", "Borrowed From", "Loaned To"}},
        {"Book_Memo", {"Memo", "Notes", "Note", "Comments", "Comment", "Private Notes", "My Review", "Description"}},
    };
    return names;
}

} // namespace

CsvPreview ReadCsvPreview(const QString& csvPath, int rows)
{
    OpenCsv csv(csvPath, std::nullopt);
    CsvPreview preview;
    preview.separator = csv.separatorUsed;
    preview.header = csv.header;
    preview.preset = PresetOf(csv.header);
    Csv::Record record;
    while (static_cast<int>(preview.rows.size()) < rows) {
        const Csv::Reader::Status status = csv.reader->next(record);
        if (status == Csv::Reader::Status::End)
            break;
        if (status == Csv::Reader::Status::Record)
            preview.rows.push_back(record.fields);
    }
    return preview;
}

ImportMapping SuggestedMapping(const CsvPreview& preview)
{
    ImportMapping mapping;
    mapping.preset = preview.preset;
    mapping.separator = preview.separator;
    const QStringList& header = preview.header;
    switch (preview.preset) {
    case ImportPreset::Tomekeep:
        for (const QString& column : ImportableColumns())
            mapping.fields[column] = IndexOf(header, ColumnHeader(column));
        mapping.categoryColumn = IndexOf(header, QStringLiteral("Category Path"));
        mapping.covers = true;
        break;
    case ImportPreset::Goodreads: {
        // What the preset reads, for a form to show; the import reads these
        // columns by their names whatever the map says.
        const std::pair<const char*, const char*> shown[] = {
            {"Book_Title", "Title"},          {"Book_Author", "Author"},
            {"Book_Publisher", "Publisher"},  {"Book_ISBN", "ISBN13"},
            {"Book_Pages", "Number of Pages"}, {"Book_PubDate", "Year Published"},
            {"Book_BuyDate", "Date Added"},   {"Book_IsReaded", "Exclusive Shelf"},
            {"Book_Review", "My Rating"},     {"Book_Memo", "My Review"},
        };
        for (const auto& [column, name] : shown) {
            const int index = IndexOf(header, Latin(name));
            if (index >= 0)
                mapping.fields[Latin(column)] = index;
        }
        mapping.categoryColumn = IndexOf(header, QStringLiteral("Bookshelves"));
        mapping.covers = false;
        break;
    }
    case ImportPreset::Generic: {
        QSet<int> used;
        for (const auto& [column, names] : CommonNames()) {
            QStringList candidates{ColumnHeader(Latin(column)), Latin(column)};
            for (const char* name : names)
                candidates << Latin(name);
            for (const QString& name : candidates) {
                const int index = IndexOf(header, name);
                if (index >= 0 && !used.contains(index)) {
                    mapping.fields[Latin(column)] = index;
                    used.insert(index);
                    break;
                }
            }
        }
        mapping.covers = false;
        break;
    }
    }
    return mapping;
}

namespace {

// The fields an import writes, in the order of the insert statement.
enum ImportField : int {
    FTitle, FAuthor, FPublisher, FLanguage, FPrice, FBuyPrice, FPubDate, FBuyDate, FOnloanDate, FIsbn, FPages,
    FVolume, FEdition, FBuyAddress, FIsReaded, FReview, FOnloan, FFriend, FMemo, FCount
};

using BookValues = std::array<QString, FCount>;

// The statement's columns: the importable ones (in ImportableColumns()
// order, which ImportField follows), then the category and the picture.
QString InsertSql()
{
    QStringList columns = ImportableColumns();
    columns << QStringLiteral("Book_Category_ID") << QStringLiteral("Book_Category_Name")
            << QStringLiteral("Book_Image");
    QStringList marks;
    for (qsizetype i = 1; i <= columns.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    return QStringLiteral("INSERT INTO Book (%1) VALUES (%2)")
        .arg(columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

// How one row of the file becomes the values of a book.
class RowReader {
public:
    RowReader(const ImportMapping& mapping, const QStringList& header) : preset_(mapping.preset)
    {
        const QStringList importable = ImportableColumns();
        Q_ASSERT(importable.size() == FCount);
        for (int f = 0; f < FCount; ++f) {
            columns_[f] = importable[f];
            kinds_[f] = KindOf(importable[f]);
            const auto found = mapping.fields.find(importable[f]);
            index_[f] = found != mapping.fields.end() && found->second >= 0 && found->second < header.size()
                            ? found->second
                            : -1;
        }
        if (preset_ == ImportPreset::Goodreads) {
            header_ = header;
            auto at = [&header](const char* name) { return IndexOf(header, Latin(name)); };
            title_ = at("Title");
            author_ = at("Author");
            isbn_ = at("ISBN");
            isbn13_ = at("ISBN13");
            rating_ = at("My Rating");
            publisher_ = at("Publisher");
            pages_ = at("Number of Pages");
            year_ = at("Year Published");
            originalYear_ = at("Original Publication Year");
            dateRead_ = at("Date Read");
            dateAdded_ = at("Date Added");
            shelves_ = at("Bookshelves");
            exclusiveShelf_ = at("Exclusive Shelf");
            review_ = at("My Review");
            notes_ = at("Private Notes");
        }
    }

    // The book's values; what could not be read is left empty and said in
    // `warnings`.
    void read(const QStringList& fields, BookValues& book, Warnings& warnings) const
    {
        if (preset_ == ImportPreset::Goodreads) {
            readReadingSite(fields, book, warnings);
            return;
        }
        for (int f = 0; f < FCount; ++f) {
            bool removed = false;
            const QString value = WithoutControlCharacters(Field(fields, index_[f]), kinds_[f] == Kind::Memo, removed);
            if (removed)
                warnings.push_back(QStringLiteral("%1: control characters removed").arg(ColumnHeader(columns_[f])));
            book[f] = convert(f, value, warnings);
        }
    }

    static std::array<DayOrder, FCount> MakeOrders()
    {
        std::array<DayOrder, FCount> orders{};
        orders.fill(LocaleDayOrder());
        return orders;
    }

    // The date columns of a spreadsheet, each with the file's column it reads.
    std::vector<std::pair<int, int>> dateColumns() const
    {
        std::vector<std::pair<int, int>> dates;
        if (preset_ != ImportPreset::Generic)
            return dates;
        for (int f = 0; f < FCount; ++f)
            if (kinds_[f] == Kind::Date && index_[f] >= 0)
                dates.emplace_back(f, index_[f]);
        return dates;
    }
    void setDayOrder(int f, DayOrder order) { orders_[f] = order; }

    // The reading site's shelves of a row other than its three reading states.
    static QStringList CustomShelves(const QString& shelves)
    {
        QStringList custom;
        for (const QString& shelf : shelves.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString name = shelf.trimmed();
            if (!name.isEmpty() && !ReadingStateOfShelf(name))
                custom << name;
        }
        return custom;
    }

private:
    static std::optional<QString> ReadingStateOfShelf(const QString& shelf)
    {
        if (shelf == QLatin1String("read"))
            return QStringLiteral("Readed");
        if (shelf == QLatin1String("currently-reading"))
            return QStringLiteral("Reading");
        if (shelf == QLatin1String("to-read"))
            return QStringLiteral("UnRead");
        return std::nullopt;
    }

    QString convert(int f, const QString& value, Warnings& warnings) const
    {
        std::optional<QString> converted;
        const char* what = "";
        switch (kinds_[f]) {
        case Kind::Title:
            return StoredTitle(value);
        case Kind::Date:
            converted = ImportedDate(value, orders_[f]);
            what = "no date";
            break;
        case Kind::Price:
            converted = ImportedPrice(value);
            what = "no price";
            break;
        case Kind::Whole:
            converted = ImportedWhole(value);
            what = value.trimmed().startsWith(QLatin1Char('-')) ? "below 0" : "no whole number";
            break;
        case Kind::Isbn: {
            // This program's own export has the text as it was typed.
            if (preset_ == ImportPreset::Tomekeep)
                return value;
            const QString isbn = Isbn::WithoutLabel(Unwrapped(value));
            ListWrongCheckDigit(columns_[f], isbn, warnings);
            return isbn;
        }
        case Kind::Loan:
            if (value.isEmpty())
                return Latin(kLoanNone);
            if (preset_ == ImportPreset::Generic && !loanStates_.contains(value))
                warnings.push_back(KeptAsItIs(columns_[f], value, QStringLiteral("no loan state of the list")));
            return value;
        case Kind::Rating:
            // A spreadsheet's rating of one to five stars.
            if (preset_ == ImportPreset::Generic) {
                const QString text = value.trimmed();
                if (text.size() == 1 && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('5'))
                    return QStringLiteral("%1 Star").arg(text);
                if (text == QLatin1String("0"))
                    return QString();
                if (!text.isEmpty() && !ratings_.contains(value))
                    warnings.push_back(KeptAsItIs(columns_[f], value, QStringLiteral("no rating of 1 Star to 5 Star")));
            }
            return value;
        case Kind::Reading:
            if (preset_ == ImportPreset::Generic && !value.trimmed().isEmpty() && !readingStates_.contains(value)) {
                if (const std::optional<QString> state = ReadingStateOfWord(value))
                    return *state;
                warnings.push_back(KeptAsItIs(columns_[f], value, QStringLiteral("no reading state of the list")));
            }
            return value;
        case Kind::Text:
        case Kind::Memo:
            return value;
        }
        if (converted)
            return *converted;
        warnings.push_back(LeftEmpty(columns_[f], value, what));
        return QString();
    }

    // An ISBN kept with its wrong check digit is said.
    static void ListWrongCheckDigit(const QString& column, const QString& isbn, Warnings& warnings)
    {
        const Isbn::Check check = Isbn::Validate(isbn);
        if (check.verdict == Isbn::Verdict::WrongCheckDigit)
            warnings.push_back(KeptAsItIs(column, isbn,
                                          QStringLiteral("an ISBN with a wrong check digit (%1 would be right)")
                                              .arg(check.expected)));
    }

    void readReadingSite(const QStringList& row, BookValues& book, Warnings& warnings) const
    {
        for (QString& value : book)
            value.clear();
        // Control characters go from every field (the review and the notes
        // keep their line breaks), and are said by the file's column name.
        QStringList fields = row;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            bool removed = false;
            fields[i] = WithoutControlCharacters(fields[i], i == review_ || i == notes_, removed);
            if (removed)
                warnings.push_back(QStringLiteral("%1: control characters removed")
                                       .arg(i < header_.size() ? header_[i] : Number(i + 1)));
        }
        book[FTitle] = StoredTitle(Field(fields, title_));
        book[FAuthor] = Field(fields, author_);
        book[FPublisher] = Field(fields, publisher_);
        const QString isbn13 = Unwrapped(Field(fields, isbn13_)).trimmed();
        const QString isbn10 = Unwrapped(Field(fields, isbn_)).trimmed();
        book[FIsbn] = Isbn::IsValid(isbn13) || isbn10.isEmpty() ? isbn13 : isbn10;
        ListWrongCheckDigit(columns_[FIsbn], book[FIsbn], warnings);
        book[FPages] = convert(FPages, Field(fields, pages_), warnings);

        QString year = Field(fields, year_).trimmed();
        if (year.isEmpty())
            year = Field(fields, originalYear_).trimmed();
        bool yearOk = false;
        const int yearNumber = year.toInt(&yearOk);
        if (yearOk && QDate(yearNumber, 1, 1).isValid())
            book[FPubDate] = PickedDate(QDate(yearNumber, 1, 1));
        else if (!year.isEmpty())
            warnings.push_back(LeftEmpty(columns_[FPubDate], year, "no year"));
        book[FBuyDate] = convert(FBuyDate, Field(fields, dateAdded_), warnings);

        const QString rating = Field(fields, rating_).trimmed();
        if (rating.size() == 1 && rating[0] >= QLatin1Char('1') && rating[0] <= QLatin1Char('5'))
            book[FReview] = QStringLiteral("%1 Star").arg(rating);
        else if (!rating.isEmpty() && rating != QLatin1String("0"))
            warnings.push_back(LeftEmpty(columns_[FReview], rating, "no rating of 0 to 5"));

        book[FIsReaded] = ReadingStateOfShelf(Field(fields, exclusiveShelf_).trimmed()).value_or(QString());
        book[FOnloan] = Latin(kLoanNone);

        QStringList memo;
        for (const int column : {review_, notes_}) {
            const QString text = Field(fields, column);
            if (!text.trimmed().isEmpty())
                memo << text;
        }
        const QString dateRead = Field(fields, dateRead_).trimmed();
        if (!dateRead.isEmpty()) {
            const std::optional<QDate> date = YearMonthDay(dateRead, QLatin1Char('/'));
            memo << QStringLiteral("Date read: %1")
                        .arg(date ? date->toString(QStringLiteral("yyyy-MM-dd")) : dateRead);
        }
        const QStringList shelves = CustomShelves(Field(fields, shelves_));
        if (!shelves.isEmpty())
            memo << QStringLiteral("Shelves: %1").arg(shelves.join(QLatin1String(", ")));
        book[FMemo] = memo.join(QLatin1Char('\n'));
    }

    ImportPreset preset_;
    QStringList header_; // the reading site's, for what is said of its fields
    std::array<QString, FCount> columns_;
    std::array<Kind, FCount> kinds_{};
    std::array<int, FCount> index_{};
    std::array<DayOrder, FCount> orders_ = MakeOrders();
    // The lists a spreadsheet's values are checked against, read once.
    const QStringList ratings_ = RatingValues(), readingStates_ = ReadingStateValues(),
                      loanStates_ = LoanStateValues();
    int title_ = -1, author_ = -1, isbn_ = -1, isbn13_ = -1, rating_ = -1, publisher_ = -1, pages_ = -1,
        year_ = -1, originalYear_ = -1, dateRead_ = -1, dateAdded_ = -1, shelves_ = -1, exclusiveShelf_ = -1,
        review_ = -1, notes_ = -1;
};

// What makes two books the same: the ISBN (its ten- and thirteen-digit forms
// alike), or, without one, the title and the author.
QString DuplicateKey(const QString& isbn, const QString& title, const QString& author)
{
    const QString key = Isbn::ComparisonKey(isbn);
    if (!key.isEmpty())
        return key;
    return title.toCaseFolded().simplified() + QChar(0x1f) + author.toCaseFolded().simplified();
}

QString NameKey(const QString& name)
{
    return name.trimmed().toCaseFolded();
}

// One of the name lists (authors, publishers): names compared without regard
// to case and blanks around them, a new one added once.
class NameList {
public:
    NameList(Connection& connection, const QString& table)
        : insert_(connection, QStringLiteral("INSERT INTO %1 (%1_Name, %1_Memo) VALUES (?1, '')").arg(table))
    {
        Statement names(connection, QStringLiteral("SELECT %1_Name FROM %1").arg(table));
        while (names.step()) {
            int length = 0;
            const char* text = names.columnText(0, &length);
            known_.insert(NameKey(StoredText(text, length)));
        }
    }

    void add(const QString& name, QStringList& added)
    {
        const QString key = NameKey(name);
        if (key.isEmpty() || known_.contains(key))
            return;
        insert_.reset();
        insert_.bindText(1, name.trimmed().toUtf8());
        insert_.step();
        insert_.reset();
        known_.insert(key);
        added << name.trimmed();
    }

private:
    Statement insert_;
    QSet<QString> known_;
};

constexpr qint64 kLargestCover = 16ll * 1024 * 1024;

// The cover of a row from its file: a plain file of at most kLargestCover
// bytes (read no further, should it grow meanwhile) that is a JPEG picture.
// Nothing when there is no file; what else is left out is said in `warnings`.
QByteArray ReadCover(const QString& path, Warnings& warnings)
{
    const QString name = QFileInfo(path).fileName();
    const auto leftOut = [&](const QString& why) {
        warnings.push_back(QStringLiteral("the cover \"%1\" %2; left out").arg(name, why));
        return QByteArray();
    };
    const auto tooLarge = [&] {
        return leftOut(QStringLiteral("is larger than %1 MB").arg(Number(kLargestCover / (1024 * 1024))));
    };
    PlainFile file(path);
    if (file.missing())
        return {};
    if (file.notPlain())
        return leftOut(QStringLiteral("is no regular file"));
    if (!file.isOpen())
        return leftOut(QStringLiteral("cannot be read: %1").arg(file.whyNot()));
    if (file.status().st_size > kLargestCover)
        return tooLarge();
    QByteArray bytes(static_cast<qsizetype>(file.status().st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > kLargestCover)
                return tooLarge();
            bytes.resize(std::min<qsizetype>(got * 2 + 4096, kLargestCover + 1));
        }
        const ssize_t read = ::read(file.handle(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return leftOut(QStringLiteral("cannot be read: %1").arg(SystemText(errno)));
        if (read == 0)
            break;
        got += read;
    }
    bytes.truncate(got);
    if (!bytes.startsWith("\xFF\xD8"))
        return leftOut(QStringLiteral("is no JPEG picture"));
    return bytes;
}

} // namespace

ImportResult ImportBooks(const QString& connectionString, const QString& csvPath, const ImportMapping& mapping,
                         const TransferProgress& progress, TransferConnection which)
{
    if (std::optional<QString> tooDeep = TooDeep(mapping.categoryPath)) {
        (*tooDeep)[0] = tooDeep->at(0).toUpper();
        throw DatabaseError(*tooDeep + QStringLiteral("; nothing was imported"));
    }
    OpenCsv csv(csvPath, mapping.separator);
    const qint64 size = csv.size();
    const QStringList& header = csv.header;
    RowReader rows(mapping, header);
    // The order of "12/03/1995" in each date column, decided once from all
    // its values: a first reading of the file.
    if (const auto dates = rows.dateColumns(); !dates.empty()) {
        OpenCsv again(csvPath, csv.separatorUsed);
        std::vector<DayOrderVote> votes(dates.size());
        Csv::Record record;
        for (Csv::Reader::Status status; (status = again.reader->next(record)) != Csv::Reader::Status::End;) {
            if (status != Csv::Reader::Status::Record)
                continue;
            for (std::size_t d = 0; d < dates.size(); ++d)
                votes[d].see(Field(record.fields, dates[d].second));
        }
        for (std::size_t d = 0; d < dates.size(); ++d)
            rows.setDayOrder(dates[d].first, votes[d].order());
    }
    const int categoryColumn =
        mapping.categoryColumn >= 0 && mapping.categoryColumn < header.size() ? mapping.categoryColumn : -1;
    const int keyColumn = mapping.preset == ImportPreset::Tomekeep && mapping.covers
                              ? IndexOf(header, ColumnHeader(QStringLiteral("Book_ID")))
                              : -1;
    const QString coverFolder = CoverFolderFor(csvPath);

    const std::shared_ptr<Connection> connection = ConnectionFor(connectionString, which);
    // The catalogue's own forms, before anything is written in them.
    UseFormatsOfCatalogue(connectionString, *connection);
    Transaction transaction(connection);
    // Declared after the transaction: the statements go before its rollback.
    ImportResult result;
    CategoryTree tree(*connection);
    if (!tree.contains(mapping.categoryId))
        throw DatabaseError(QStringLiteral("The category %1 is not in the catalogue").arg(mapping.categoryId));
    const qint64 target = tree.walk(mapping.categoryId, mapping.categoryPath, result.newCategories);
    NameList authors(*connection, QStringLiteral("Author"));
    NameList publishers(*connection, QStringLiteral("Publisher"));

    const bool skipDuplicates = mapping.duplicates == ImportMapping::Duplicates::Skip;
    QSet<QString> present;
    if (skipDuplicates) {
        Statement books(*connection, QStringLiteral("SELECT Book_ISBN, Book_Title, Book_Author FROM Book"));
        auto text = [&books](int column) {
            int length = 0;
            const char* utf8 = books.columnText(column, &length);
            return StoredText(utf8, length);
        };
        while (books.step())
            present.insert(DuplicateKey(text(0), text(1), text(2)));
    }

    Statement insert(*connection, InsertSql());
    constexpr int kCategoryParameter = FCount + 1, kImageParameter = FCount + 3;

    Csv::Record record;
    BookValues book;
    Warnings warnings;
    qint64 rowCount = 0;
    for (;;) {
        const Csv::Reader::Status status = csv.reader->next(record);
        csv.checkUnchanged(status == Csv::Reader::Status::End);
        if (status == Csv::Reader::Status::End)
            break;
        if (++rowCount % 100 == 0 && progress && !progress(csv.reader->position(), size)) {
            ImportResult cancelled;
            cancelled.cancelled = true;
            return cancelled;
        }
        if (status == Csv::Reader::Status::Broken) {
            result.skipped.push_back({record.firstLine, csv.reader->error()});
            continue;
        }
        // This program's spreadsheet-safe export writes some cells as ="text".
        if (mapping.preset == ImportPreset::Tomekeep)
            for (QString& field : record.fields)
                field = Unwrapped(field);
        const QStringList& fields = record.fields;
        if (fields.size() != header.size()) {
            result.skipped.push_back({record.firstLine, QStringLiteral("has %1 %2, the header has %3")
                                                            .arg(Number(fields.size()),
                                                                 fields.size() == 1 ? QStringLiteral("field")
                                                                                    : QStringLiteral("fields"),
                                                                 Number(header.size()))});
            continue;
        }
        warnings.clear();
        rows.read(fields, book, warnings);
        if (book[FTitle].isEmpty()) {
            result.skipped.push_back({record.firstLine, QStringLiteral("no title")});
            continue;
        }
        // The category path the row names, if any.
        std::optional<QString> path;
        if (categoryColumn >= 0) {
            const QString& value = fields[categoryColumn];
            if (mapping.preset != ImportPreset::Goodreads) {
                path = value;
            } else if (const QStringList shelves = RowReader::CustomShelves(value); !shelves.isEmpty()) {
                path = shelves.first();
            }
        }
        if (path) {
            if (std::optional<QString> tooDeep = TooDeep(*path)) {
                result.skipped.push_back({record.firstLine, *tooDeep});
                continue;
            }
        }
        if (skipDuplicates) {
            const QString key = DuplicateKey(book[FIsbn], book[FTitle], book[FAuthor]);
            if (present.contains(key)) {
                ++result.duplicates;
                continue;
            }
            present.insert(key);
        }

        const qint64 category = path ? tree.walk(target, *path, result.newCategories) : target;

        QByteArray cover;
        if (keyColumn >= 0) {
            const QString key = fields[keyColumn].trimmed();
            if (AllDigits(key) && key.size() <= 18)
                cover = ReadCover(coverFolder + QLatin1Char('/') + key + QStringLiteral(".jpg"), warnings);
        }

        authors.add(book[FAuthor], result.newAuthors);
        publishers.add(book[FPublisher], result.newPublishers);

        insert.reset();
        for (int f = 0; f < FCount; ++f)
            insert.bindText(f + 1, book[f].toUtf8());
        insert.bindText(kCategoryParameter, QByteArray::number(category));
        insert.bindText(kCategoryParameter + 1, tree.nameOf(category).toUtf8());
        if (cover.isEmpty())
            insert.bindNull(kImageParameter);
        else
            insert.bindBlob(kImageParameter, cover);
        insert.step();
        ++result.imported;
        for (QString& text : warnings)
            result.warnings.push_back({record.firstLine, std::move(text)});
    }
    transaction.commit();
    if (progress)
        progress(size, size);
    return result;
}

QString ImportSummary(const ImportResult& result)
{
    if (result.cancelled)
        return QStringLiteral("The import was cancelled; the catalogue is as it was.");
    // Every number of the report as the form's headline writes it.
    auto count = [](qint64 n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(Number(n), Latin(n == 1 ? one : many));
    };
    auto names = [](const QStringList& list) {
        constexpr qsizetype kShown = 20;
        QString text = list.mid(0, kShown).join(QLatin1String(", "));
        if (list.size() > kShown)
            text += QStringLiteral(" and %1 more").arg(Number(list.size() - kShown));
        return text;
    };
    QStringList lines;
    lines << count(result.imported, "book imported.", "books imported.");
    if (result.duplicates > 0)
        lines << count(result.duplicates, "row skipped: the book is already in the catalogue.",
                       "rows skipped: the books are already in the catalogue.");
    if (!result.newCategories.isEmpty())
        lines << QStringLiteral("New categories: %1").arg(names(result.newCategories));
    if (!result.newAuthors.isEmpty())
        lines << QStringLiteral("New authors: %1").arg(names(result.newAuthors));
    if (!result.newPublishers.isEmpty())
        lines << QStringLiteral("New publishers: %1").arg(names(result.newPublishers));
    if (!result.skipped.empty()) {
        lines << count(static_cast<qint64>(result.skipped.size()), "row not imported:", "rows not imported:");
        for (const ImportResult::Note& note : result.skipped)
            lines << QStringLiteral("  line %1: %2").arg(Number(note.line), note.text);
    }
    if (!result.warnings.empty()) {
        lines << QStringLiteral("Imported without some values:");
        for (const ImportResult::Note& note : result.warnings)
            lines << QStringLiteral("  line %1: %2").arg(Number(note.line), note.text);
    }
    return lines.join(QLatin1Char('\n'));
}
