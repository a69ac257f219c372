#include "MediaTransfer.h"

#include "PartialFile.h"

#include "ServiceConfig.h"
#include "ThreadNetwork.h"
#include "Timing.h"
#include "VideoFileName.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <cerrno>

namespace {


// How many numbered names a fresh download tries before it gives up.
constexpr int MaxNumberedNames = 9999;

// Unbuffered: a write the disk refuses fails at once, in the call that made
// it, instead of vanishing in a buffer that is only written out at close.
constexpr QIODevice::OpenMode FileMode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;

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

// Errors that the same request will meet again however often it is sent.
bool IsLastingError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return true;
    default:
        return false;
    }
}

// The type without its parameters, in lower case.
QByteArray TypeEssence(const QByteArray &contentType)
{
    const int semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// Both known and different; an absent header proves nothing.
bool Differ(const QByteArray &known, const QByteArray &seen)
{
    return !known.isEmpty() && !seen.isEmpty() && known != seen;
}

}

MediaTransfer::MediaTransfer(QObject *parent)
    : QObject(parent)
    , m_stallTimer(new QTimer(this))
{
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &MediaTransfer::FailStalled);
}

MediaTransfer::~MediaTransfer()
{
    Release();
    if (!m_claimed.isEmpty())
        PartialFile::Unclaim(m_claimed);
}

// Held until this object takes another file or goes, so a paused download
// keeps its file too.
bool MediaTransfer::ClaimFile(const QString &path)
{
    if (path == m_claimed)
        return true;
    if (!PartialFile::Claim(path))
        return false;
    if (!m_claimed.isEmpty())
        PartialFile::Unclaim(m_claimed);
    m_claimed = path;
    return true;
}

qint64 MediaTransfer::FileSize() const
{
    return m_file.isOpen() ? m_file.size() : QFileInfo(m_file.fileName()).size();
}

bool MediaTransfer::Start(const QUrl &url, const QString &path, bool resume)
{
    Release();
    m_failure.clear();
    m_failureKind = RetryRule::Failure();
    const bool continuesOwnFile = m_created && path == m_file.fileName();
    if (resume && OpenExisting(path)) {
        m_created = continuesOwnFile;
    } else {
        ForgetValidator();
        // A partial file handed back whose record names another source
        // stays as it is; its target is still the name wanted.
        const QString target = PartialFile::IsPartial(path) ? PartialFile::TargetOf(path) : path;
        if (!CreateFree(target))
            return false;
    }
    m_url = url;
    m_offset = m_file.size();
    WriteRecord();
    SendRequest();
    return true;
}

bool MediaTransfer::OpenExisting(const QString &requested)
{
    QString path = requested;
    // A final name handed back whose download is not whole yet: its
    // partial file is continued.
    if (!PartialFile::IsPartial(path) && !QFileInfo::exists(path)) {
        const QString part = m_source.isEmpty() ? PartialFile::PartPath(path) : PartialFile::FindResumable(path, m_source);
        if (part.isEmpty())
            return false;
        path = part;
    }
    if (!QFileInfo(path).isFile())
        return false;
    QString part = path;
    PartialFile::Record record;
    const bool hasRecord = PartialFile::IsPartial(path) && PartialFile::ReadRecord(path, &record);
    if (hasRecord && !m_source.isEmpty() && !record.source.isEmpty() && record.source != m_source)
        return false;
    if (PartialFile::IsPartial(path)) {
        m_target = hasRecord && !record.target.isEmpty() ? record.target : PartialFile::TargetOf(path);
        if (m_known.isEmpty() && hasRecord)
            m_known = record.validator;
    } else {
        // A partial file of an older list carries the final name: marked
        // partial before another byte goes in, so a stop or a crash now
        // never leaves it looking whole.
        m_target = path;
        part.clear();
        for (int number = 1; number <= MaxNumberedNames && part.isEmpty(); ++number) {
            const QString candidate = PartialFile::PartPath(path, number);
            if (!QFileInfo::exists(candidate) && QFile::rename(path, candidate))
                part = candidate;
        }
        if (part.isEmpty())
            return false;
    }
    if (!ClaimFile(part)) {
        qDebug() << part << "is being written by another download; starting a file of its own";
        return false;
    }
    m_file.setFileName(part);
    return m_file.open(FileMode | QIODevice::ExistingOnly);
}

void MediaTransfer::WriteRecord()
{
    PartialFile::WriteRecord(m_file.fileName(), {m_source, m_target, m_known});
}

// Exclusive creation, not a look followed by an open: two downloads of one
// title racing for a name, or a file the user keeps there, can never end up
// sharing one file.
bool MediaTransfer::CreateFree(const QString &path)
{
    m_created = false;
    m_target = path;
    int error = 0;
    for (int number = 1; number <= MaxNumberedNames; ++number) {
        const QString candidate = PartialFile::PartPath(path, number);
        m_file.setFileName(candidate);
        errno = 0;
        if (m_file.open(FileMode | QIODevice::NewOnly)) {
            m_created = true;
            ClaimFile(candidate);
            return true;
        }
        error = errno;
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink())
            break; // not a name clash: the folder is missing or not writable
    }
    qDebug() << "cannot create a file for" << path << m_file.errorString();
    const FailureReason reason = Failure::FromErrno(error);
    m_failureKind = {RetryRule::Cause::Permanent, 0,
                     reason == FailureReason::WriteFailed ? FailureReason::CannotCreate : reason};
    m_failure = m_file.errorString();
    return false;
}

void MediaTransfer::SendRequest()
{
    m_bodyWritten = 0;
    m_verdict = Verdict::Undecided;
    m_failure.clear();
    m_failureKind = RetryRule::Failure();

    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(ServiceConfig::httpGetTimeoutMs());
    // Every transfer on a connection of its own, never one left open by an
    // earlier request of this thread: on a reused connection the read buffer
    // cap sometimes came too late, and the whole body piled up in memory
    // (measured: 200-500 MB and 10x the time for 1 GiB, in about one run in six).
    request.setRawHeader("Connection", "close");
    if (m_offset > 0) {
        request.setRawHeader("Range", QStringLiteral("bytes=%1-").arg(m_offset).toLatin1());
        const QByteArray ifRange = m_known.ifRange();
        if (!ifRange.isEmpty())
            request.setRawHeader("If-Range", ifRange);
    }
    m_reply = ThreadNetwork::manager()->get(request);
    m_reply->setReadBufferSize(m_readBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &MediaTransfer::on_readyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &MediaTransfer::on_downloadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &MediaTransfer::on_finished);
    m_stallTimer->start(Timing::values().stallLimitMs);
}

void MediaTransfer::Stop()
{
    Release();
}

void MediaTransfer::Abandon()
{
    Release();
    if (!m_claimed.isEmpty())
        PartialFile::Unclaim(m_claimed);
    m_claimed.clear();
}

void MediaTransfer::Release()
{
    m_stallTimer->stop();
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
        if (!IsSameRemoteFile()) {
            RestartWhole();
            return m_verdict;
        }
        // A partial file whose validator was never kept (it came from an
        // older list) still gets one for the next resume.
        if (m_known.isEmpty()) {
            m_known.etag = m_reply->rawHeader("ETag").trimmed();
            m_known.lastModified = m_reply->rawHeader("Last-Modified").trimmed();
            m_known.size = RangeTotal(m_reply->rawHeader("Content-Range"));
            WriteRecord();
        }
        m_verdict = Verdict::Accepted;
        if (Exceeds(RangeTotal(m_reply->rawHeader("Content-Range")))) {
            Fail(RetryRule::Cause::Permanent, FailureReason::SizeLimit, QStringLiteral("announced beyond the limit"));
            return m_verdict;
        }
    } else if (code == 200) {
        // Looked at before anything is truncated: an error page answering a
        // resume must not cost the partial data.
        if (!IsMediaReply()) {
            Fail(RetryRule::Cause::Permanent, FailureReason::NotMedia,
                 QStringLiteral("not media: ") + QString::fromLatin1(m_reply->rawHeader("Content-Type")));
            return m_verdict;
        }
        // The server sent the whole file (Range ignored, or If-Range saw a
        // changed file): what is on disk no longer fits, start over.
        if (m_offset > 0 && !m_file.resize(0)) {
            FailFromErrno(QStringLiteral("cannot truncate ") + m_file.fileName(), errno);
            return m_verdict;
        }
        m_offset = 0;
        RememberValidator();
        m_verdict = Verdict::Accepted;
        if (Exceeds(m_known.size)) {
            Fail(RetryRule::Cause::Permanent, FailureReason::SizeLimit, QStringLiteral("announced %1 bytes").arg(m_known.size));
            return m_verdict;
        }
    } else {
        // Not aborted: the network layer ends an error reply by itself and
        // complains when it is cancelled on top. Its body is dropped below.
        m_verdict = Verdict::Rejected;
        m_failure = QStringLiteral("HTTP status %1").arg(code);
        m_failureKind = {RetryRule::Cause::Status, code, FailureReason::HttpStatus,
                         RetryRule::RetryAfterSeconds(m_reply->rawHeader("Retry-After"))};
    }
    return m_verdict;
}

// A server may honour Range but not If-Range: its 206 then carries the tail
// of whatever the file is now, which must not be glued to the old head.
bool MediaTransfer::IsSameRemoteFile() const
{
    const qint64 total = RangeTotal(m_reply->rawHeader("Content-Range"));
    return !Differ(m_known.etag, m_reply->rawHeader("ETag").trimmed())
           && !Differ(m_known.lastModified, m_reply->rawHeader("Last-Modified").trimmed())
           && !(m_known.size > 0 && total > 0 && total != m_known.size);
}

// Drops the current reply and asks for the whole file into an emptied file.
// Without a Range header the answer cannot be a 206 again, so this happens at
// most once per start.
void MediaTransfer::RestartWhole()
{
    qDebug() << "remote file changed since the partial download, starting over:" << m_url.toString();
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
    ForgetValidator();
    if (!m_file.resize(0)) {
        m_verdict = Verdict::Rejected;
        m_failure = QStringLiteral("cannot truncate ") + m_file.fileName();
        m_failureKind = {RetryRule::Cause::Permanent, 0, Failure::FromErrno(errno)};
        QMetaObject::invokeMethod(this, [this] { emit Send2Finished(false); }, Qt::QueuedConnection);
        return;
    }
    m_offset = 0;
    SendRequest();
}

void MediaTransfer::RememberValidator()
{
    m_known.etag = m_reply->rawHeader("ETag").trimmed();
    m_known.lastModified = m_reply->rawHeader("Last-Modified").trimmed();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_known.size = length.isValid() ? length.toLongLong() : -1;
    WriteRecord();
}

// Servers and gateways answer an expired or refused address with a page
// that says so, often with status 200: it is not the video, whatever its
// length. The type says it, or, where the type is vague, the first bytes do.
bool MediaTransfer::IsMediaReply() const
{
    static const QList<QByteArray> pageTypes = {"text/html", "application/xhtml+xml", "application/json",
                                                "text/json", "application/problem+json", "text/xml",
                                                "application/xml"};
    return !pageTypes.contains(TypeEssence(m_reply->rawHeader("Content-Type")));
}

// Markup or a JSON object at the very start: no video, picture or
// spreadsheet begins like that. Two marks are required, so random media
// bytes are not taken for a page.
bool MediaTransfer::LooksLikePage(const QByteArray &head) const
{
    QByteArray text = head.left(64);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.mid(3);
    text = text.trimmed().toLower();
    if (text.startsWith('{') || text.startsWith('[')) {
        const QByteArray rest = text.mid(1).trimmed();
        return rest.startsWith('"') || rest.startsWith('{') || (text.startsWith('{') && rest.startsWith('}'));
    }
    for (const char *mark : {"<!doctype html", "<html", "<?xml", "<head", "<body"}) {
        if (text.startsWith(mark))
            return true;
    }
    return false;
}

bool MediaTransfer::Exceeds(qint64 bytes) const
{
    return m_sizeLimit > 0 && bytes > m_sizeLimit;
}

// The bytes are all there and checked: the partial file takes the first free
// final name. An older list's file went back to the name it had.
bool MediaTransfer::TakeFinalName()
{
    // Set directly, not through Fail(): the reply has ended already.
    const auto reject = [this](RetryRule::Cause cause, FailureReason reason, const QString &detail) {
        m_verdict = Verdict::Rejected;
        m_failure = detail;
        m_failureKind = {cause, 0, reason};
        return false;
    };
    // Only a shortfall: after a redirect Qt may still hold the redirect's
    // own length, which a whole file can exceed.
    if (m_known.size > 0 && m_file.size() < m_known.size)
        return reject(RetryRule::Cause::Network, FailureReason::Network,
                      QStringLiteral("file has %1 of %2 bytes").arg(m_file.size()).arg(m_known.size));
    const QString part = m_file.fileName();
    if (!PartialFile::IsPartial(part))
        return true;
    const QString final = PartialFile::Complete(part, m_target.isEmpty() ? PartialFile::TargetOf(part) : m_target);
    if (final.isEmpty())
        return reject(RetryRule::Cause::Permanent, FailureReason::CannotCreate, QStringLiteral("cannot rename ") + part);
    m_file.setFileName(final);
    m_created = false;
    PartialFile::Unclaim(m_claimed);
    m_claimed.clear();
    return true;
}

void MediaTransfer::ForgetValidator()
{
    m_known = MediaValidator();
}

// A resume of a file that already has every byte is answered 416.
bool MediaTransfer::IsCompleteAlready() const
{
    return m_offset > 0 && StatusOf(m_reply) == 416
           && RangeTotal(m_reply->rawHeader("Content-Range")) == m_offset;
}

bool MediaTransfer::CloseFile()
{
    if (!m_file.isOpen())
        return true;
    m_file.close();
    if (m_file.error() == QFileDevice::NoError)
        return true;
    m_failure = QStringLiteral("cannot close ") + m_file.fileName() + QStringLiteral(": ") + m_file.errorString();
    m_failureKind = {RetryRule::Cause::Permanent, 0, FailureReason::WriteFailed};
    return false;
}

void MediaTransfer::Fail(RetryRule::Cause cause, FailureReason reason, const QString &detail)
{
    if (m_verdict == Verdict::Rejected)
        return;
    m_verdict = Verdict::Rejected;
    m_failure = detail;
    m_failureKind = {cause, 0, reason};
    if (m_reply)
        m_reply->abort();
}

void MediaTransfer::FailFromErrno(const QString &detail, int error)
{
    Fail(RetryRule::Cause::Permanent, Failure::FromErrno(error), detail + QStringLiteral(": ") + m_file.errorString());
}

void MediaTransfer::FailStalled()
{
    if (m_reply)
        Fail(RetryRule::Cause::Stall, FailureReason::Stalled, QStringLiteral("no data for %1 ms").arg(Timing::values().stallLimitMs));
}

void MediaTransfer::on_readyRead()
{
    QNetworkReply *const reply = m_reply;
    m_stallTimer->start(Timing::values().stallLimitMs);
    const QByteArray data = reply->readAll();
    if (JudgeReply() != Verdict::Accepted || reply != m_reply)
        return;
    if (m_offset == 0 && m_bodyWritten == 0 && LooksLikePage(data)) {
        Fail(RetryRule::Cause::Permanent, FailureReason::NotMedia, QStringLiteral("the body is a page, not media"));
        return;
    }
    if (Exceeds(m_offset + m_bodyWritten + data.size())) {
        Fail(RetryRule::Cause::Permanent, FailureReason::SizeLimit, QStringLiteral("more than %1 bytes").arg(m_sizeLimit));
        return;
    }
    errno = 0;
    if (m_file.write(data) != data.size()) {
        FailFromErrno(QStringLiteral("cannot write ") + m_file.fileName(), errno);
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
    QNetworkReply *const reply = m_reply;
    if (m_verdict != Verdict::Rejected && reply->bytesAvailable() > 0)
        on_readyRead();
    if (reply != m_reply)
        return; // started over with a new request
    const bool complete = IsCompleteAlready();
    if (!complete) {
        const QNetworkReply::NetworkError error = m_reply->error();
        // Our own aborts are rejected before they get here; a cancelled
        // reply now is Qt's transfer timeout, a stall by another name.
        if (error == QNetworkReply::OperationCanceledError)
            Fail(RetryRule::Cause::Stall, FailureReason::Stalled, m_reply->errorString());
        else if (error != QNetworkReply::NoError)
            Fail(IsLastingError(error) ? RetryRule::Cause::Permanent : RetryRule::Cause::Network, FailureReason::Network,
                 m_reply->errorString());
        else if (JudgeReply() == Verdict::Accepted) {
            // Only a shortfall counts: after a redirect Qt may still hold the
            // redirect's own Content-Length (0) for the body that followed.
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > m_bodyWritten)
                Fail(RetryRule::Cause::Network, FailureReason::Network,
                     QStringLiteral("short body: %1 of %2 bytes").arg(m_bodyWritten).arg(length.toLongLong()));
        }
        if (reply != m_reply)
            return;
    }
    const bool closed = CloseFile();
    const bool ok = closed && (complete || m_verdict == Verdict::Accepted) && TakeFinalName();
    if (!ok) {
        qDebug() << "download failed:" << m_reply->url().toString() << m_failure;
        // A file this transfer created and never wrote to would only block
        // the name for the next download of the same title; a file over the
        // size limit is not wanted at all.
        if (m_failureKind.reason == FailureReason::SizeLimit) {
            PartialFile::Remove(m_file.fileName());
            m_created = false;
        } else if (m_created && QFileInfo(m_file.fileName()).size() == 0) {
            PartialFile::Remove(m_file.fileName());
            m_created = false;
        }
    }
    Release();
    emit Send2Finished(ok);
}
