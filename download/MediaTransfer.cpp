#include "MediaTransfer.h"

#include "ServiceConfig.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Without a cap Qt keeps the whole body in memory and runs several times
// slower than a plain client; 1 MiB measured fastest on loopback.
constexpr qint64 ReadBufferBytes = 1 << 20;

int StatusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// First byte position of "bytes F-L/N", -1 when unreadable.
qint64 RangeStart(const QByteArray &contentRange)
{
    const QByteArray rangeText = contentRange.trimmed();
    if (!rangeText.startsWith("bytes "))
        return -1;
    const int dash = rangeText.indexOf('-');
    bool ok = false;
    const qint64 first = rangeText.mid(6, dash - 6).toLongLong(&ok);
    return dash > 6 && ok ? first : -1;
}

// Whole-file size of "bytes */N" or "bytes F-L/N", -1 when unknown.
qint64 RangeTotal(const QByteArray &contentRange)
{
    const int slash = contentRange.lastIndexOf('/');
    bool ok = false;
    const qint64 total = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
    return slash >= 0 && ok ? total : -1;
}

}

MediaTransfer::MediaTransfer(QObject *parent)
    : QObject(parent)
{
}

MediaTransfer::~MediaTransfer()
{
    Release();
}

qint64 MediaTransfer::FileSize() const
{
    return m_file.isOpen() ? m_file.size() : QFileInfo(m_file.fileName()).size();
}

bool MediaTransfer::Start(const QUrl &url, const QString &path, bool resume)
{
    Release();
    m_file.setFileName(path);
    if (!resume) {
        m_validator.clear();
        if (m_file.exists())
            m_file.remove();
    }
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    m_offset = m_file.size();
    m_bodyWritten = 0;
    m_verdict = Verdict::Undecided;
    m_failure.clear();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(ServiceConfig::httpGetTimeoutMs());
    if (m_offset > 0) {
        request.setRawHeader("Range", QStringLiteral("bytes=%1-").arg(m_offset).toLatin1());
        if (!m_validator.isEmpty())
            request.setRawHeader("If-Range", m_validator);
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(ReadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &MediaTransfer::on_readyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &MediaTransfer::on_downloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &MediaTransfer::on_finished);
    return true;
}

void MediaTransfer::Stop()
{
    Release();
}

void MediaTransfer::Release()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_file.close();
}

MediaTransfer::Verdict MediaTransfer::JudgeReply()
{
    if (m_verdict != Verdict::Undecided)
        return m_verdict;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return Verdict::Undecided;
    const int code = status.toInt();
    if (code == 206 && m_offset > 0 && RangeStart(m_reply->rawHeader("Content-Range")) == m_offset) {
        m_verdict = Verdict::Accepted;
    } else if (code == 200) {
        // The server sent the whole file (Range ignored, or If-Range saw a
        // changed file): what is on disk no longer fits, start over.
        if (m_offset > 0 && !m_file.resize(0)) {
            Fail(QStringLiteral("cannot truncate ") + m_file.fileName());
            return m_verdict;
        }
        m_offset = 0;
        RememberValidator();
        m_verdict = Verdict::Accepted;
    } else {
        // Not aborted: the network layer ends an error reply by itself and
        // complains when it is cancelled on top. Its body is dropped below.
        m_verdict = Verdict::Rejected;
        m_failure = QStringLiteral("HTTP status %1").arg(code);
    }
    return m_verdict;
}

void MediaTransfer::RememberValidator()
{
    // Weak tags may not be used in If-Range; a date still works there.
    const QByteArray etag = m_reply->rawHeader("ETag").trimmed();
    m_validator = !etag.isEmpty() && !etag.startsWith("W/") ? etag : m_reply->rawHeader("Last-Modified").trimmed();
}

// A resume of a file that already has every byte is answered 416.
bool MediaTransfer::IsCompleteAlready() const
{
    return m_offset > 0 && StatusOf(m_reply) == 416
           && RangeTotal(m_reply->rawHeader("Content-Range")) == m_offset;
}

void MediaTransfer::Fail(const QString &reason)
{
    if (m_verdict == Verdict::Rejected)
        return;
    m_verdict = Verdict::Rejected;
    m_failure = reason;
    if (m_reply)
        m_reply->abort();
}

void MediaTransfer::on_readyRead()
{
    const QByteArray data = m_reply->readAll();
    if (JudgeReply() != Verdict::Accepted)
        return;
    if (m_file.write(data) != data.size()) {
        Fail(QStringLiteral("cannot write ") + m_file.fileName() + QStringLiteral(": ") + m_file.errorString());
        return;
    }
    m_bodyWritten += data.size();
}

void MediaTransfer::on_downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (JudgeReply() != Verdict::Accepted)
        return;
    emit Send2Progress(m_offset + bytesReceived, bytesTotal > 0 ? m_offset + bytesTotal : -1);
}

void MediaTransfer::on_finished()
{
    if (m_verdict != Verdict::Rejected && m_reply->bytesAvailable() > 0)
        on_readyRead();
    const bool complete = IsCompleteAlready();
    if (!complete) {
        if (m_reply->error() != QNetworkReply::NoError)
            Fail(m_reply->errorString());
        else if (JudgeReply() == Verdict::Accepted) {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() != m_bodyWritten)
                Fail(QStringLiteral("short body: %1 of %2 bytes").arg(m_bodyWritten).arg(length.toLongLong()));
        }
    }
    const bool ok = complete || m_verdict == Verdict::Accepted;
    if (!ok)
        qDebug() << "download failed:" << m_reply->url().toString() << m_failure;
    Release();
    emit Send2Finished(ok);
}
