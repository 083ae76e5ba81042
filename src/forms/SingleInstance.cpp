/*
 * Decides by a lock file whether this start becomes the running copy or passes its file to one
 * that already runs. Acquire tries the lock once; with it, Listen opens the local socket, without
 * it HandOver connects to that socket as a client. A message is one UTF-8 line holding the path,
 * answered by a fixed line, after which fileHanded is emitted in the receiving copy. Receiving
 * needs that copy's event loop to be running.
 */
#include "forms/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include "base/Paths.h"
#include "forms/QtPlatform.h"

namespace {

constexpr qint64 kMaxMessageBytes = 64 * 1024;
const QByteArray kAnswer = QByteArrayLiteral("OK\n");

} // namespace

SingleInstance::SingleInstance(QString folder)
    : folder_(std::move(folder)), lock_(QDir(folder_).filePath(QStringLiteral("orvalis.lock"))) {
    // Only a lock whose process has gone is stale, however old it is.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    // Released after the server is closed, so a start that obtains the lock next does not meet
    // this copy still listening.
    if (lock_.isLocked()) lock_.unlock();
}

QString SingleInstance::DefaultFolder() {
    const QString home = qEnvironmentVariable("ORVALIS_HOME");
    if (!home.isEmpty()) return QDir(home).filePath(QStringLiteral("run"));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(QStringLiteral("orvalis"));
    return QDir(PathToQt(ConfigFolder())).filePath(QStringLiteral("run"));
}

QString SingleInstance::SocketPath() const {
    return QDir(folder_).filePath(QStringLiteral("orvalis.socket"));
}

SingleInstance::Start SingleInstance::Acquire(const QString& file, int waitMilliseconds) {
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Does not wait; the waiting for a busy copy is done in HandOver.
    if (lock_.tryLock(0)) {
        Listen();
        return Start::First;
    }
    if (lock_.error() != QLockFile::LockFailedError) {
        // No lock can be made here (a read-only folder): run unguarded.
        Listen();
        return Start::First;
    }
    return HandOver(file, waitMilliseconds);
}

bool SingleInstance::Listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(SocketPath()); // a socket a crashed copy left
    if (!server_->listen(SocketPath())) return false;
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // A line may arrive in pieces. An incomplete one stays in the socket's buffer
                // until the next readyRead, and more than 64 KiB waiting there drops the
                // connection.
                if (socket->bytesAvailable() > kMaxMessageBytes || !socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxMessageBytes) socket->abort();
                    return;
                }
                // Takes off the line feed: "/a/b\n" gives "/a/b", and a bare "\n" gives the empty
                // name.
                const QString file = QString::fromUtf8(socket->readLine()).chopped(1);
                // Answered before the signal, so the other copy does not wait for whatever the
                // handlers do with the file.
                socket->write(kAnswer);
                socket->flush();
                socket->disconnectFromServer();
                emit fileHanded(file);
            });
        }
    });
    return true;
}

SingleInstance::Start SingleInstance::HandOver(const QString& file, int waitMilliseconds) {
    QDeadlineTimer deadline(waitMilliseconds);
    QByteArray message = file.toUtf8();
    // A line feed ends the message, so one inside the name is sent as a space.
    message.replace('\n', ' ');
    message += '\n';
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(500)) {
            socket.write(message);
            socket.waitForBytesWritten(2000);
            QByteArray answer;
            while (!answer.endsWith('\n') && socket.waitForReadyRead(5000))
                answer += socket.readAll();
            // No answer or a different one counts as a failed try, and the loop goes on.
            if (answer == kAnswer) return Start::HandedOver;
        }
        // The running copy may have ended meanwhile, leaving a stale lock.
        if (lock_.tryLock(0)) {
            Listen();
            return Start::First;
        }
        // Tested after a full try, so even a wait of 0 makes one attempt. The socket waits above
        // are not cut short by the deadline, and the call can take longer than `waitMilliseconds`.
        if (deadline.hasExpired()) return Start::Unreachable;
        QThread::msleep(100);
    }
}
