#include "database/journal_check.h"

#include "database/catalogue_lock.h"
#include "database/catalogue_replace.h"
#include "database/connection.h"
#include "database/errors.h"
#include "database/file_ops.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The engine's rollback journal: segments, each a header padded to a sector
// (8 bytes of magic, the number of page records, a checksum seed, the file's
// size in pages, the sector size and the page size, each four bytes big-end
// first) and its page records (the page number, the page as saved, a checksum).
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr int kHeaderBytes = 28;
// The first bytes of an encrypted catalogue's first page: its random salt.
constexpr int kSaltBytes = 16;

quint32 BigEndian(const unsigned char* bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

bool ReadAt(int fd, qint64 offset, void* into, std::size_t size)
{
    return ::pread(fd, into, size, offset) == static_cast<ssize_t>(size);
}

bool IsPowerOfTwoIn(quint32 value, quint32 low, quint32 high)
{
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

enum class Owner {
    None,    // nothing in it would be replayed
    This,    // its first page carries this catalogue's salt
    Other,   // its first page carries another salt
    Unknown, // it holds pages, but not the first
};

// Whose journal it is, by the salt of the first page it saved; only the
// records the engine would replay are looked at.
Owner OwnerBySalt(int journal, qint64 size, const unsigned char* salt)
{
    bool replays = false;
    qint64 at = 0;
    unsigned char header[kHeaderBytes];
    while (at + kHeaderBytes <= size && ReadAt(journal, at, header, sizeof header) &&
           std::memcmp(header, kJournalMagic, sizeof kJournalMagic) == 0) {
        const quint32 count = BigEndian(header + 8);
        const quint32 sector = BigEndian(header + 20);
        const quint32 page = BigEndian(header + 24);
        if (!IsPowerOfTwoIn(sector, 32, 65536) || !IsPowerOfTwoIn(page, 512, 65536))
            break;
        const qint64 record = 4 + qint64(page) + 4;
        qint64 position = at + sector;
        const qint64 records = count == 0xffffffffu ? (size - position) / record : qint64(count);
        for (qint64 i = 0; i < records && position + record <= size; ++i, position += record) {
            unsigned char start[4 + kSaltBytes];
            if (!ReadAt(journal, position, start, sizeof start))
                return Owner::Unknown;
            replays = true;
            if (BigEndian(start) == 1)
                return std::memcmp(start + 4, salt, kSaltBytes) == 0 ? Owner::This : Owner::Other;
        }
        // The next segment starts at the next sector boundary.
        at = (position + sector - 1) / sector * sector;
    }
    return replays ? Owner::Unknown : Owner::None;
}

void RemoveQuietly(const QString& path)
{
    ::unlink(path.toLocal8Bit().constData());
}

// Opens a catalogue (replaying a journal beside it) and checks it through.
bool IsSound(const QString& path, const QString& password)
{
    try {
        Connection connection(path, password);
        Statement check(connection, QStringLiteral("PRAGMA quick_check"));
        return check.step() && check.columnBytes(0) == "ok";
    } catch (const DatabaseError&) {
        return false;
    }
}

// Whose journal it is, by trial: a copy of the catalogue is checked as it
// is, then with a copy of the journal beside it, which replays into it. A
// journal that damages a sound catalogue is another's; one after which the
// catalogue is sound is its own. Unknown when the copies cannot be made (a
// full disk) or the catalogue is unsound either way.
Owner OwnerByTrial(const QString& database, const QString& journal, const QString& password)
{
    int fd = -1;
    QString copy;
    try {
        copy = MakeTempBeside(database, kCheckSuffix, &fd);
    } catch (const FileError&) {
        return Owner::Unknown;
    }
    const QString copyJournal = copy + QStringLiteral("-journal");
    Owner owner = Owner::Unknown;
    try {
        CopyFileInto(database, fd, copy);
        const bool soundAlone = IsSound(copy, password);
        RemoveQuietly(copyJournal); // the engine's own, if it left one
        const int journalFd =
            ::open(copyJournal.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (journalFd < 0)
            throw FileError(copyJournal);
        CopyFileInto(journal, journalFd, copyJournal);
        if (IsSound(copy, password))
            owner = Owner::This;
        else if (soundAlone)
            owner = Owner::Other;
    } catch (const FileError&) {
        owner = Owner::Unknown;
    }
    RemoveQuietly(copyJournal);
    RemoveQuietly(copy);
    return owner;
}

} // namespace

QString SetAsideForeignJournal(const QString& databaseName, const QString& password)
{
    const QString database = ResolveLinks(databaseName);
    const QString journal = database + QStringLiteral("-journal");
    struct stat info {};
    if (::lstat(journal.toLocal8Bit().constData(), &info) != 0)
        return QString();
    if (S_ISLNK(info.st_mode)) {
        // The engine makes its journal a plain file: a link under the name is
        // none of its, and the next write would put the catalogue's pages
        // into whatever the link leads to. The link goes; what it leads to
        // is never opened.
        CatalogueLock lock(database, CatalogueLock::Kind::Exclusive);
        if (lock.acquired() && ::unlink(journal.toLocal8Bit().constData()) != 0 && errno != ENOENT)
            throw FileError(QStringLiteral("A symbolic link lies under the name of the catalogue's journal \"%1\", "
                                           "and it cannot be removed: %2. Remove it, then start again")
                                .arg(journal, QString::fromLocal8Bit(std::strerror(errno))));
        return QString();
    }
    if (!S_ISREG(info.st_mode))
        return QString();
    CatalogueLock lock(database, CatalogueLock::Kind::Exclusive);
    if (!lock.acquired())
        return QString(); // in use: the journal may be a write in flight

    unsigned char salt[kSaltBytes];
    const int catalogue = ::open(database.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (catalogue < 0)
        return QString();
    const bool hasSalt = ReadAt(catalogue, 0, salt, sizeof salt);
    ::close(catalogue);
    if (!hasSalt)
        return QString();

    Owner owner = Owner::Unknown;
    {
        const int fd = ::open(journal.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return QString();
        owner = OwnerBySalt(fd, info.st_size, salt);
        ::close(fd);
    }
    if (owner == Owner::Unknown)
        owner = OwnerByTrial(database, journal, password);
    if (owner != Owner::Other)
        return QString();

    QString aside = journal + QStringLiteral(".other-catalogue");
    for (int number = 2; ::lstat(aside.toLocal8Bit().constData(), &info) == 0; ++number)
        aside = journal + QStringLiteral(".other-catalogue.%1").arg(number);
    if (::rename(journal.toLocal8Bit().constData(), aside.toLocal8Bit().constData()) != 0)
        throw FileError(QStringLiteral("The journal file \"%1\" belongs to another catalogue, and opening this one "
                                       "would replay it and damage it; it cannot be moved aside: %2. Move it "
                                       "away, then start again")
                            .arg(journal, QString::fromLocal8Bit(std::strerror(errno))));
    SyncToDisk(FolderOf(database));
    return aside;
}

QString ForeignJournalNote(const QString& database, const QString& aside)
{
    return QStringLiteral("The journal file beside the catalogue \"%1\" belongs to another catalogue; replayed, it "
                          "would have damaged this one. It was moved to \"%2\", and the catalogue was opened as it is.")
        .arg(database, aside);
}
