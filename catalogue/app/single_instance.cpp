#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
const QByteArray kRaiseAnswer = QByteArrayLiteral("raised\n");

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, QObject* parent)
    : QObject(parent), path_(socketPath(key))
{
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

QString SingleInstanceGuard::socketPath(const QString& key)
{
    // The runtime folder is the user's own (mode 0700); Qt falls back to a
    // private folder under the temporary folder when the session has none.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(key);
}

SingleInstanceGuard::Answer SingleInstanceGuard::askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(kAnswerTimeoutMs))
        return Answer::NobodyListens;
    socket.write(kRaiseRequest);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return Answer::Silent;
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return Answer::Silent;
        reply += socket.readAll();
    }
    return reply == kRaiseAnswer ? Answer::Raised : Answer::Silent;
}

bool SingleInstanceGuard::claim()
{
    switch (askRunningCopy()) {
    case Answer::Raised:
        return false;
    case Answer::Silent:
        // A copy listens but cannot answer yet (it is still starting, or busy
        // with a long step). This copy runs too, and the key stays with the
        // other one: later starts still reach it.
        return true;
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
