#pragma once
// One running copy of the program per user. The first copy holds a lock file
// and listens on a local socket in a folder only the user may enter; a later
// start hands its command-line file (or nothing) to that copy and ends. A lock
// left behind by a copy that crashed does not block the next start.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,      // this copy runs; handed files arrive through fileHanded
        HandedOver, // the running copy took the file: this copy ends
        Unreachable // a copy runs but does not answer
    };

    // `folder` holds the lock file and the socket.
    explicit SingleInstance(QString folder = DefaultFolder());
    ~SingleInstance() override;

    // `file`: the absolute path to hand over (may be empty). `waitMilliseconds`:
    // how long a later copy keeps trying while the first one starts up.
    Start Acquire(const QString& file, int waitMilliseconds = 10000);

    // $ORVALIS_HOME/run (tests), else $XDG_RUNTIME_DIR/orvalis, else the
    // configuration folder's "run".
    static QString DefaultFolder();
    QString SocketPath() const;

signals:
    // A later start handed this file (empty: it only asked to be shown).
    void fileHanded(const QString& file);

private:
    bool Listen();
    Start HandOver(const QString& file, int waitMilliseconds);

    QString folder_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
};
