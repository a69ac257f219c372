#pragma once

#include "FailureReason.h"
#include "MediaValidator.h"

#include <QDateTime>
#include <QString>

// One download as data: what it is, where it goes and how far it got, why it
// failed, and the partial file it fills. The one job of the programs: a link
// of the download list is one (the list saves it, brings it back after a
// restart and retries it; VideoItem only shows it), and so is a row of a
// batch download (BatchJob adds what its cells show). Needs no widget.
//
// An activation (a click, a menu start, the scheduler) is Begin(); every
// transfer started for it is Transferring(), which counts `tries`. A retry
// after a dropped transfer calls Transferring() again without a new Begin(),
// so tries() is 2 on the second attempt of one activation.
class DownloadJob
{
public:
    // Saved by number in the list file: new states go at the end.
    enum class State { Waiting, Preparing, Downloading, Paused, Finished, Failed };
    // The list an entry is shown in: waiting or downloading, or "已完成"
    // (finished, or deleted from its menu).
    enum class Section { Downloading, Done };

    // Activation: from anything but a finished job or one already preparing.
    // Clears an earlier error and the try count. False when refused.
    bool Begin();
    // What the analysis gave; empty values keep the earlier ones.
    void Analysed(const QString &mediaUrl, const QString &title);
    // A transfer into `filePath` starts (a first one or a retry).
    void Transferring(const QString &filePath);
    void Progress(qint64 bytes, qint64 total);
    // A transfer, or the preparation for one, stops with `fileSize` bytes on
    // disk. No effect on a job that is not on its way.
    void Pause(qint64 fileSize);
    void Finish(qint64 fileSize);
    // Failed with the text rows and entries show; the reason is the one that
    // text stands for (Interrupted for a text of no reason).
    void Fail(const QString &error);
    void Fail(FailureReason reason, const QString &text);
    // The try a transfer waits for or runs after a failed one; 0 when none.
    void Retrying(int tryNumber);

    // A batch row's life: queued at the start of a run, then reports of the
    // whole file (equal counts: the file is all there), the batch's pause.
    void Queue();
    void Reported(qint64 bytes, qint64 total);
    void Hold(bool paused);
    // Back after a restart: nothing runs yet, so a job that was on its way
    // continues from its partial file (`fileSize` bytes, -1 when gone).
    void Restored(qint64 fileSize);
    // Into "已完成" at `when`.
    void MoveToDone(const QDateTime &when);

    State state() const { return m_state; }
    Section section() const { return m_section; }
    bool isWaiting() const { return m_state == State::Waiting; }
    bool isPreparing() const { return m_state == State::Preparing; }
    bool isDownloading() const { return m_state == State::Downloading; }
    bool isPaused() const { return m_state == State::Paused; }
    bool isFinished() const { return m_state == State::Finished; }
    bool isFailed() const { return m_state == State::Failed; }
    // Finished or failed: the list's "finished" flag of an entry.
    bool isSettled() const { return isFinished() || isFailed(); }

    qint64 key() const { return m_key; }
    void setKey(qint64 key) { m_key = key; }
    QString link() const { return m_link; }
    void setLink(const QString &link) { m_link = link; }
    // The folder as chosen, without a trailing "/".
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }
    QString picture() const { return m_picture; }
    void setPicture(const QString &picture) { m_picture = picture; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString mediaUrl() const { return m_mediaUrl; }
    MediaValidator validator() const { return m_validator; }
    void setValidator(const MediaValidator &validator) { m_validator = validator; }
    // The file this job downloads into, once it has one.
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }
    QString sizeText() const { return m_sizeText; }
    void setSizeText(const QString &text) { m_sizeText = text; }
    qint64 bytes() const { return m_bytes; }
    qint64 total() const { return m_total; }
    QString error() const { return m_error; }
    // Why it failed or was skipped (None while it has not).
    FailureReason reason() const { return m_reason; }
    // Failed by a rule the user chose (size limit, repeat or original
    // filter): counted as skipped, not failed, and not retried.
    bool isSkipped() const { return isFailed() && Failure::IsSkip(m_reason); }
    int retryTry() const { return m_retryTry; }
    int tries() const { return m_tries; }
    QDateTime addedAt() const { return m_addedAt; }
    void setAddedAt(const QDateTime &when) { m_addedAt = when; }
    QDateTime doneAt() const { return m_doneAt; }

    // Everything at once, for a job read back from a saved list.
    void setProgressState(State state, Section section, qint64 bytes, qint64 total, const QString &error, int tries,
                          const QDateTime &doneAt);
    void setMediaUrl(const QString &url) { m_mediaUrl = url; }

private:
    qint64 m_key = 0;
    QString m_link;
    QString m_folder;
    QString m_picture;
    QString m_title;
    QString m_mediaUrl;
    MediaValidator m_validator;
    QString m_filePath;
    QString m_sizeText;
    qint64 m_bytes = 0;
    qint64 m_total = 0;
    State m_state = State::Waiting;
    Section m_section = Section::Downloading;
    QString m_error;
    FailureReason m_reason = FailureReason::None;
    int m_tries = 0;
    int m_retryTry = 0;
    QDateTime m_addedAt;
    QDateTime m_doneAt;
};
