#include "LocalService.h"

#include "MemberToken.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

namespace {

const int kStartTimeoutMs = 10000;
const QByteArray kFirstLinePrefix = "listening on ";

} // namespace

LocalService::LocalService()
    : LocalService(Options())
{
}

LocalService::LocalService(const Options &options)
    : m_options(options)
{
    start();
}

bool LocalService::killAndRestart()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_baseUrl.clear();
    m_error.clear();
    start();
    return isReady();
}

void LocalService::start()
{
    const Options &options = m_options;
#ifndef BRINDLEX_SERVICE_BIN
    m_error = QStringLiteral("BRINDLEX_SERVICE_BIN is not defined: the service is not part of this build");
    Q_UNUSED(options)
#else
    if (!m_dataDir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary data folder");
        return;
    }
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo-size"), QStringLiteral("small"),
                          QStringLiteral("--data"), m_dataDir.path(), QStringLiteral("--quiet")};
    if (options.testMode)
        arguments << QStringLiteral("--test-mode");
    if (!options.announceVersion.isEmpty())
        arguments << QStringLiteral("--announce-version") << options.announceVersion;
    arguments << options.extraArguments;
    // The service's diagnostics go straight to the test's own stderr.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(BRINDLEX_SERVICE_BIN), arguments, QIODevice::ReadOnly);

    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    if (!m_process.canReadLine()) {
        m_error = QStringLiteral("brindlex-service did not start within %1 s (%2): %3")
                      .arg(kStartTimeoutMs / 1000)
                      .arg(QStringLiteral(BRINDLEX_SERVICE_BIN), m_process.errorString());
        return;
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith(kFirstLinePrefix)) {
        m_error = QStringLiteral("unexpected first line from brindlex-service: ") + QString::fromUtf8(line);
        return;
    }
    m_baseUrl = QString::fromUtf8(line.mid(kFirstLinePrefix.size()));
#endif
}

LocalService::~LocalService()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString LocalService::publicKeyFile() const
{
    return QDir(dataDir()).filePath(QStringLiteral("keys/publisher_ed25519.pub"));
}

QString LocalService::outboxFile() const
{
    return QDir(dataDir()).filePath(QStringLiteral("outbox/sms.log"));
}

QString LocalService::signInDemoMember() const
{
    if (!isReady())
        return QString();
    httplib::Client client(m_baseUrl.toStdString());
    client.set_read_timeout(60);
    const httplib::Result reply = client.Get("/user/login.php?username=13800138000&passwd=demo1234");
    const QString token = reply ? QJsonDocument::fromJson(QByteArray::fromStdString(reply->body))
                                      .object().value(QStringLiteral("datas")).toObject().value(QStringLiteral("token")).toString()
                                : QString();
    MemberToken::Set(token);
    return token;
}
