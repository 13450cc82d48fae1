#pragma once

// What the parts of the books' transfer (values, presets, covers, export,
// import) share among themselves; not for use outside catalogue/transfer/.

#include "transfer/book_transfer.h"

#include "database/category_links.h"
#include "database/clean_text.h"
#include "database/connection.h"
#include "database/date_text.h"
#include "database/errors.h"
#include "database/file_ops.h"
#include "database/written_date.h"
#include "transfer/csv.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStringTokenizer>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace TransferInternals {

namespace fs = std::filesystem;

// The connection a transfer goes through.
std::shared_ptr<Connection> ConnectionFor(const QString& connectionString, TransferConnection which);

// ---------------------------------------------------------------- columns

// What a column holds, as far as the file's text and the stored text differ.
enum class Kind { Text, Title, Date, Price, Whole, Isbn, Loan, Rating, Reading, Memo };

Kind KindOf(const QString& column);
QString Latin(const char* text);
// A count or a line number in the import's report, written the user's way
// (with the locale's group separator), as the import form writes its counts.
QString Number(qint64 n);
bool SameName(const QString& a, const QString& b);
int IndexOf(const QStringList& header, const QString& name);
QString Field(const QStringList& fields, int index);
bool IsAsciiDigit(QChar c);
bool AllDigits(QStringView text);

// ---------------------------------------------------------------- values out

// A stored date as the file writes it: the calendar date alone for a date
// picked in a form, the date and the time for any other time, the stored
// text itself when it is no date.
QString ExportedDate(const QString& stored);
// A stored price with a "." as its decimal point and its digits as typed; the
// stored text itself when it is no price.
QString ExportedPrice(const QString& stored);

// ---------------------------------------------------------------- values in

// Why a value was left out of a book.
using Warnings = std::vector<QString>;

QString LeftEmpty(const QString& column, const QString& value, const char* what);
QString KeptAsItIs(const QString& column, const QString& value, const QString& what);
// A spreadsheet's word for a reading state: yes/no, true/false, 1/0, x,
// read/unread and the like; nothing for any other text.
std::optional<QString> ReadingStateOfWord(const QString& value);
QString PickedDate(const QDate& date);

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
std::optional<QString> ImportedDate(const QString& value, DayOrder order);
// How a file writes its prices: as the user's locale writes an amount
// (TypedPriceDecimal: a spreadsheet's "1.234,56" under German), or as this
// program's own export writes them (a point, no groups, "1.234" is 1.234).
enum class PriceWriting { Locale, PlainDecimal };
// A price of the file ("12.50", "1.234,56", "$ 12.50") as the catalogue
// stores it: the catalogue's decimal mark, the digits as they are; nothing
// when it is no price.
std::optional<QString> ImportedPrice(const QString& value, PriceWriting writing);
// A count (pages, volume, edition): digits, nothing below 0.
std::optional<QString> ImportedWhole(const QString& value);
// ="0140449136", as spreadsheets and a reading site protect a number, and
// ="=SUM(A1)" or ="say ""hi""", as the spreadsheet-safe export writes a text.
QString Unwrapped(const QString& value);

// ---------------------------------------------------------------- categories

// The levels of a category path, blank ones passed over.
inline auto CategoryLevels(QStringView path)
{
    return qTokenize(path, QLatin1String(kCategoryPathSeparator), Qt::SkipEmptyParts);
}

// Why a path is not laid out; nothing when it may be.
std::optional<QString> TooDeep(QStringView path);

// The category tree, loaded once: names, parents as the main window's tree
// links them, and the categories made during an import.
class CategoryPathTree {
public:
    explicit CategoryPathTree(Connection& connection) : connection_(connection)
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
    // The keys of the categories made, parents before their children.
    const std::vector<qint64>& made() const { return made_; }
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
        const qint64 id = connection_.lastInsertedKey();
        made_.push_back(id);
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
    std::vector<qint64> made_;
};

// ---------------------------------------------------------------- files read

QString SystemText(int error);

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
            throw FileError(
                QStringLiteral("Cannot %1 file \"%2\": %3")
                    .arg(plain.notPlain() ? QStringLiteral("read") : QStringLiteral("open"), path, plain.whyNot()));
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
        struct stat now {
        }, named{};
        const bool same =
            (atEnd ? position == size() : position <= size()) &&
            (!atEnd || (::fstat(file.handle(), &now) == 0 && now.st_size == opened.st_size &&
                        now.st_mtim.tv_sec == opened.st_mtim.tv_sec && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec &&
                        ::stat(QFile::encodeName(path).constData(), &named) == 0 && named.st_dev == opened.st_dev &&
                        named.st_ino == opened.st_ino));
        if (!same)
            throw FileError(QStringLiteral("\"%1\" changed while it was read; nothing was imported").arg(path));
    }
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

fs::path FsPath(const QString& path);
bool SameFile(int fd, const QString& path);
// Removes what exports into `coverFolder` left behind when they did not end,
// and never what a running one is still filling. An old folder that lost its
// place (its export was killed between two renames) takes it again.
void RemoveStaleCoverStages(const QString& coverFolder);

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
                throw FileError(
                    QStringLiteral("Cannot create the folder \"%1\": %2").arg(names.stage(id), SystemText(EEXIST)));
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
        lockFd_ =
            ::open(QFile::encodeName(lock_).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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

} // namespace TransferInternals
