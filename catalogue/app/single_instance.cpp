#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
const QByteArray kRaiseAnswer = QByteArrayLiteral("raised\n");

int& PatienceSetting()
{
    static int patience = SingleInstanceGuard::kDefaultPatienceMs;
    return patience;
}

// A folder that only this user may enter and write: owned by the user, no
// access for group or others.
bool IsPrivateFolder(const QString& folder)
{
    struct stat info {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, QObject* parent) : QObject(parent), path_(socketPath(key))
{
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

int SingleInstanceGuard::Patience()
{
    return PatienceSetting();
}

void SingleInstanceGuard::SetPatience(int milliseconds)
{
    PatienceSetting() = milliseconds;
}

QString SingleInstanceGuard::socketPath(const QString& key)
{
    // Qt's runtime folder is the session's (XDG_RUNTIME_DIR), or one it makes
    // for the user under the temporary folder; either must be the user's own.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!IsPrivateFolder(folder))
        return QString();
    return QDir(folder).filePath(key);
}

SingleInstanceGuard::Answer SingleInstanceGuard::askRunningCopy()
{
    const QDeadlineTimer deadline(Patience());
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path_);
        if (!socket.waitForConnected(qMax(1, int(deadline.remainingTime()))))
            return socket.error() == QLocalSocket::SocketTimeoutError ? Answer::Silent : Answer::NobodyListens;
        socket.write(kRaiseRequest);
        QByteArray reply;
        if (socket.waitForBytesWritten(qMax(1, int(deadline.remainingTime())))) {
            while (!reply.contains('\n') && socket.waitForReadyRead(qMax(1, int(deadline.remainingTime()))))
                reply += socket.readAll();
        }
        reply += socket.readAll();
        if (reply.contains('\n'))
            return reply == kRaiseAnswer ? Answer::Raised : Answer::Silent;
        if (deadline.hasExpired())
            return Answer::Silent;
        // The copy hung up without an answer (it is closing): ask again, and
        // take the key once nobody listens any more.
        QThread::msleep(50);
    }
}

bool SingleInstanceGuard::claim()
{
    if (path_.isEmpty()) {
        std::fputs("Tomekeep: no runtime folder of this user's own; running without the single-instance guard\n",
                   stderr);
        return true;
    }
    // Two copies started in the same instant must not both find nobody and
    // both take the key: asking and taking happen under a lock beside the key.
    const int lock = ::open(QFile::encodeName(path_ + QStringLiteral(".lock")).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock >= 0) {
        const QDeadlineTimer deadline(2 * Patience());
        while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            if (deadline.hasExpired()) {
                ::close(lock);
                std::fputs("Tomekeep: another copy is starting; not starting a second one\n", stderr);
                return false;
            }
            QThread::msleep(20);
        }
    }
    const bool claimed = claimUnderLock();
    if (lock >= 0)
        ::close(lock); // releases it
    return claimed;
}

bool SingleInstanceGuard::claimUnderLock()
{
    switch (askRunningCopy()) {
    case Answer::Raised:
        return false;
    case Answer::Silent:
        // A copy listens but has not answered (still starting, or busy with a
        // long step): it is running all the same, and the key stays its own.
        std::fputs("Tomekeep: a running copy does not answer; not starting a second one\n", stderr);
        return false;
    case Answer::NobodyListens:
        break;
    }
    // Whatever is left under the name is stale (a crashed copy): this copy takes it.
    QLocalServer::removeServer(path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::answer);
    server_->listen(path_); // a copy that cannot listen still runs
    return true;
}

bool SingleInstanceGuard::holdsKey() const
{
    return server_ != nullptr && server_->isListening();
}

void SingleInstanceGuard::answer()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            if (request != kRaiseRequest) {
                socket->disconnectFromServer();
                return;
            }
            emit raiseRequested();
            socket->write(kRaiseAnswer);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}
