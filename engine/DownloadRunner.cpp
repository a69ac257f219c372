#include "DownloadRunner.h"

#include "AnalysisVideo.h"
#include "FailureReason.h"
#include "RetryingTransfer.h"
#include "ServiceClient.h"
#include "VideoFileName.h"
#include "httpfile.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QUrl>

namespace {

// As the size probe has always tried: ten attempts and one more.
constexpr int ProbeTries = 10;

AnalysisVideo::Result ReadAnalysis(const QByteArray &body)
{
    return AnalysisVideo::ReadReply(ServiceClient().ParseReplyObject(body));
}

}

DownloadRunner::DownloadRunner(QObject *parent)
    : QObject(parent)
    , m_transfer(new RetryingTransfer(this))
    , m_probe(new SizeProbe(this))
{
    connect(m_transfer, &RetryingTransfer::Send2Progress, this, &DownloadRunner::OnProgress);
    connect(m_transfer, &RetryingTransfer::Send2Finished, this, &DownloadRunner::OnTransferFinished);
    connect(m_transfer, &RetryingTransfer::Send2Retrying, this, [this](int tryNumber) {
        m_job.Retrying(tryNumber);
        emit Send2Retrying(tryNumber);
    });
    connect(m_probe, &SizeProbe::Send2Size, this, &DownloadRunner::OnSize);
    // The address the last analysis gave may have expired by the next try:
    // every retry asks the service again.
    m_transfer->SetAddressFetcher([this](RetryingTransfer::AddressReply done) { FetchAddress(std::move(done)); });
}

DownloadRunner::~DownloadRunner()
{
    CancelAnalysis();
}

int DownloadRunner::RetryTry() const
{
    return m_transfer->RetryTry();
}

void DownloadRunner::CancelAnalysis()
{
    ServiceClient::Cancel(m_analysis);
    m_analysis = nullptr;
}

void DownloadRunner::Start()
{
    if (!m_job.Begin())
        return;
    emit Send2Began();
    if (m_job.link().isEmpty()) {
        Fail(QStringLiteral("视频地址为空"));
        return;
    }
    CancelAnalysis();
    m_analysis = ServiceClient().HttpGetAsync(AnalysisVideo().RequestUrl(m_job.link()), this,
                                              [this](const QByteArray &body) { OnAnalysis(body); });
}

void DownloadRunner::OnAnalysis(const QByteArray &body)
{
    m_analysis = nullptr;
    if (!m_job.isPreparing())
        return;
    const AnalysisVideo::Result analysis = ReadAnalysis(body);
    const QString title = analysis.value(QStringLiteral("newFileTitle"));
    m_job.Analysed(analysis.value(QStringLiteral("newFileUrl")), title);
    emit Send2Analysed(title);
    if (m_job.mediaUrl().isEmpty()) {
        Fail(QStringLiteral("解析失败"));
        return;
    }
    emit Send2JobChanged();
    m_probe->Start(m_job.mediaUrl(), ProbeTries);
}

void DownloadRunner::OnSize(qint64 size)
{
    if (!m_job.isPreparing())
        return;
    m_job.setSizeText(size > 0 ? httpfile::SizeText(size) : QString());
    BeginTransfer();
}

void DownloadRunner::BeginTransfer()
{
    emit Send2Transferring();
    if (m_job.folder().isEmpty()) {
        Fail(QStringLiteral("请设置下载目录"));
        return;
    }
    // Once the job has a file it keeps continuing that one; a first start
    // gets a name of its own and never touches a file already there.
    const bool resume = !m_job.filePath().isEmpty();
    const QString path =
        resume ? m_job.filePath() : VideoFileName::TargetPath(m_job.folder(), m_job.title(), m_job.mediaUrl());
    if (resume)
        m_transfer->SetValidator(m_job.validator());
    m_transfer->SetSource(m_job.link());
    if (!m_transfer->Start(QUrl(m_job.mediaUrl(), QUrl::TolerantMode), path, resume)) {
        const FailureReason reason = m_transfer->LastFailure().reason;
        const bool named = reason == FailureReason::DiskFull || reason == FailureReason::NoPermission;
        Fail(named ? reason : FailureReason::CannotCreate,
             named ? Failure::Text(reason) : QStringLiteral("创建文件打开错误"));
        return;
    }
    m_job.Transferring(m_transfer->FilePath());
    emit Send2JobChanged();
}

void DownloadRunner::FetchAddress(std::function<void(const QUrl &)> done)
{
    CancelAnalysis();
    m_analysis = ServiceClient().HttpGetAsync(AnalysisVideo().RequestUrl(m_job.link()), this,
                                              [this, done](const QByteArray &body) {
                                                  m_analysis = nullptr;
                                                  const QString fresh =
                                                      ReadAnalysis(body).value(QStringLiteral("newFileUrl"));
                                                  if (!fresh.isEmpty())
                                                      m_job.Analysed(fresh, QString());
                                                  done(QUrl(m_job.mediaUrl(), QUrl::TolerantMode));
                                              });
}

void DownloadRunner::Stop()
{
    const bool wasOnItsWay = IsOnItsWay();
    CancelAnalysis();
    m_probe->Cancel();
    m_transfer->Stop();
    KeepValidator();
    // The job's own file, also when this run has not opened it yet (a
    // restored entry paused while it was being analysed).
    m_job.Pause(m_job.filePath().isEmpty() ? -1 : QFileInfo(m_job.filePath()).size());
    if (!wasOnItsWay)
        return;
    emit Send2Paused();
    emit Send2JobChanged();
}

// The transfer learns the remote file's identity from its first reply; the
// job keeps it so a resume, even after a restart, asks for the same file.
bool DownloadRunner::KeepValidator()
{
    const MediaValidator known = m_transfer->Validator();
    if (known.isEmpty() || known == m_job.validator())
        return false;
    m_job.setValidator(known);
    return true;
}

void DownloadRunner::OnProgress(qint64 received, qint64 total)
{
    // Late reports of a stopped transfer must not move the job on.
    if (!m_job.isDownloading())
        return;
    m_job.Progress(received, total);
    // The transfer knows the size better than the probe: it followed every
    // redirect and asked the server that actually sends the file.
    if (total > 0)
        m_job.setSizeText(httpfile::SizeText(total));
    if (KeepValidator())
        emit Send2JobChanged();
    emit Send2Progress(received, total);
}

void DownloadRunner::OnTransferFinished(bool ok)
{
    if (!m_job.isDownloading())
        return;
    KeepValidator();
    m_job.Pause(QFileInfo(m_transfer->FilePath()).size());
    // The partial file kept for a resume, or the final name it got.
    m_job.setFilePath(m_transfer->FilePath());
    if (!ok) {
        const RetryRule::Failure failure = m_transfer->LastFailure();
        Fail(failure.reason, Failure::Text(failure.reason, failure.status));
        return;
    }
    m_job.Finish(m_transfer->FileSize());
    emit Send2JobChanged();
    emit Send2Finished();
}

void DownloadRunner::Fail(const QString &text)
{
    Fail(Failure::FromText(text), text);
}

void DownloadRunner::Fail(FailureReason reason, const QString &text)
{
    CancelAnalysis();
    m_probe->Cancel();
    m_job.Fail(reason, text);
    emit Send2Failed(text);
    emit Send2JobChanged();
}
