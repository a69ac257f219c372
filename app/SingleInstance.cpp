#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

const QByteArray ShowRequest = QByteArrayLiteral("show\n");
const QByteArray ShowAnswer = QByteArrayLiteral("shown\n");
// A request is one short line; a client that says nothing is dropped after
// this long, so a stray connection holds no socket.
constexpr int RequestWaitMs = 2000;

QString LockFileIn(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("BrindlexVideo.lock"));
}

}

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_lockPath(LockFileIn(folder))
    , m_serverName(ServerNameFor(folder))
    , m_lock(LockFileIn(folder))
{
    // Held for the whole run: a lock never goes stale by age, only when the
    // process that holds it is gone.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    m_lock.unlock();
}

QString SingleInstance::ServerNameFor(const QString &folder)
{
    QFileInfo info(folder);
    const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("brindlex-video-%1").arg(QString::fromLatin1(digest));
}

bool SingleInstance::Acquire()
{
    QDir().mkpath(QFileInfo(m_lockPath).absolutePath());
    // Takes over the lock of a copy that is gone (killed, crashed): its
    // process no longer runs.
    if (m_lock.tryLock(0))
        return true;
    // A lock file without its owner's details (a copy killed between making
    // the file and writing into it) names no process that could still run.
    qint64 pid = 0;
    QString host;
    QString application;
    if (m_lock.error() == QLockFile::LockFailedError && !m_lock.getLockInfo(&pid, &host, &application)
        && m_lock.removeStaleLockFile())
        return m_lock.tryLock(0);
    return false;
}

bool SingleInstance::AskRunningCopyToShow(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == ShowAnswer;
}

bool SingleInstance::Listen()
{
    if (m_server)
        return true;
    m_server = new QLocalServer(this);
    // Only this user's processes may ask; the lock says no other copy of ours
    // listens here, so a socket file left by a killed copy can go.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qWarning() << "The running copy cannot be reached by a later start:" << m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::Serve);
    return true;
}

void SingleInstance::Serve()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                // Nothing but the one short request is expected.
                if (socket->bytesAvailable() > ShowRequest.size())
                    socket->abort();
                return;
            }
            const bool isShow = socket->readLine() == ShowRequest;
            if (isShow) {
                emit Send2ShowWindow();
                socket->write(ShowAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
        QTimer::singleShot(RequestWaitMs, socket, [socket] { socket->abort(); });
    }
}
