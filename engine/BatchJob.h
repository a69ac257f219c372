#pragma once

#include "DownloadJob.h"

#include <QString>

// A batch download's table row: the programs' one job (DownloadJob: state,
// bytes, tries, why it failed), driven by the batch's reports, and what its
// cells show. Knows nothing of widgets; a page turns View() into cells.
class BatchJob : public DownloadJob
{
public:
    enum class Tone { Plain, Finished, Failed };

    struct View {
        QString status;
        QString size;
        QString speed;
        // How the page marks the status and title cells (it owns the colours).
        Tone tone = Tone::Plain;
    };

    // The batch's reports, in the words its signals use.
    void Queue() { DownloadJob::Queue(); }
    // A progress report of the whole file; equal counts mean the file is all there.
    void Progress(qint64 bytesRead, qint64 totalBytes) { Reported(bytesRead, totalBytes); }
    void Fail(const QString &text) { DownloadJob::Fail(text); }
    void Pause(bool paused) { Hold(paused); }
    void Retry(int tryNumber) { Retrying(tryNumber); }

    // `speedText` is what the page's meter shows for a running transfer.
    View view(const QString &speedText) const;

    static QString PercentText(qint64 bytesRead, qint64 totalBytes);
};
