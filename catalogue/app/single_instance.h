#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per user: a local socket named after the key, in the
// user's own runtime folder and open to that user alone. A second start asks
// the running copy to restore and raise its window, and is refused.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceGuard(const QString& key, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this copy is to run: no running copy answered (none, or one
    // still starting up or busy). When nobody listens under the key (none, or
    // a crashed copy's leftover), this copy takes the key; a copy that listens
    // but does not answer keeps it. False when a running copy answered and was
    // asked to come to the front.
    bool claim();
    // True while this copy listens under the key.
    bool holdsKey() const;

    // The socket's full path under the user's runtime folder.
    static QString socketPath(const QString& key);

    // How long a start waits for a running copy's answer.
    static constexpr int kAnswerTimeoutMs = 2000;

signals:
    // A later start asked this copy to restore and raise its window.
    void raiseRequested();

private:
    enum class Answer { Raised, Silent, NobodyListens };
    Answer askRunningCopy();
    void answer();

    QString path_;
    QLocalServer* server_ = nullptr;
};
