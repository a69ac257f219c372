#pragma once

#include "DownloadJob.h"
#include "FailureReason.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;
class RetryingTransfer;
class SizeProbe;

// Runs one DownloadJob of the link list: asks the analysis service for the
// media address, probes the size, then transfers into the chosen folder
// through RetryingTransfer (each retry analyses the link again). Every step
// waits on signals, never in an event loop of its own, so the thread that
// owns it (the GUI thread for the list) keeps running and a stop or a delete
// at any moment is safe. Tells what happened by signals and keeps the job's
// state; showing it is the owner's.
class DownloadRunner : public QObject
{
    Q_OBJECT
public:
    explicit DownloadRunner(QObject *parent = nullptr);
    ~DownloadRunner() override;

    const DownloadJob &Job() const { return m_job; }
    DownloadJob &Job() { return m_job; }
    void SetJob(const DownloadJob &job) { m_job = job; }

    // An activation: analysis, probe, transfer (resuming the job's partial
    // file). No effect on a finished job or one already on its way.
    void Start();
    // Stops whatever step runs; a transfer keeps its partial file.
    void Stop();
    // Analysing or probing, before the transfer.
    bool IsPreparing() const { return m_job.isPreparing(); }
    bool IsOnItsWay() const { return m_job.isPreparing() || m_job.isDownloading(); }
    // The try being waited for or running once the first one failed, 0 otherwise.
    int RetryTry() const;
    RetryingTransfer *Transfer() const { return m_transfer; }

signals:
    // The activation began (the job is preparing).
    void Send2Began();
    // The analysis answered; `title` is empty when it gave none.
    void Send2Analysed(const QString &title);
    // The transfer starts; the job's size text holds the probe's answer.
    void Send2Transferring();
    void Send2Progress(qint64 received, qint64 total);
    void Send2Retrying(int tryNumber);
    // Stopped on request; the job is paused.
    void Send2Paused();
    void Send2Finished();
    // The job failed; `text` says why, as the entry shows it.
    void Send2Failed(const QString &text);
    // Worth keeping: analysed, transferring, paused, finished, failed, a new
    // validator learnt.
    void Send2JobChanged();

private:
    void OnAnalysis(const QByteArray &body);
    void OnSize(qint64 size);
    void BeginTransfer();
    void OnTransferFinished(bool ok);
    void OnProgress(qint64 received, qint64 total);
    bool KeepValidator();
    void Fail(const QString &text);
    void Fail(FailureReason reason, const QString &text);
    void FetchAddress(std::function<void(const QUrl &)> done);
    void CancelAnalysis();

    DownloadJob m_job;
    RetryingTransfer *m_transfer = nullptr;
    SizeProbe *m_probe = nullptr;
    QPointer<QNetworkReply> m_analysis;
};
