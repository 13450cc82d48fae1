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

    // True when this copy is to run: no copy listens under the key (none, or
    // a crashed copy's leftover), and this copy now holds the key. False when
    // a copy listens: it answered and was asked to come to the front, or it
    // did not answer within the patience (still starting, or busy with a long
    // step); a copy that listens counts as running either way.
    //
    // Without a runtime folder of the user's own the guard cannot keep the
    // key private; the copy then runs without it and says so on stderr.
    bool claim();
    // True while this copy listens under the key.
    bool holdsKey() const;

    // The socket's full path in the user's own runtime folder; empty when
    // there is no such folder (unset, or one that others may enter or that
    // belongs to someone else).
    static QString socketPath(const QString& key);

    // How long a start waits for a running copy's answer before it gives up
    // and exits (tests shorten it).
    static int Patience();
    static void SetPatience(int milliseconds);
    static constexpr int kDefaultPatienceMs = 10000;

signals:
    // A later start asked this copy to restore and raise its window.
    void raiseRequested();

private:
    enum class Answer { Raised, Silent, NobodyListens };
    Answer askRunningCopy();
    bool claimUnderLock();
    void answer();

    QString path_;
    QLocalServer* server_ = nullptr;
};
