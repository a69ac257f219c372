#pragma once
#include "BatchDownload.h"
#include "CliOptions.h"
#include "CliReport.h"
#include "MemberIdentity.h"
#include <QJsonObject>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class CrawlLoop;

// One run of the command-line program: signs in, gathers the rows (a
// catalogue search or a link file) and downloads them through the engine's
// batch. Interrupt() (Ctrl-C) stops every task; partial files stay for the
// next run.
class CliRun : public QObject
{
    Q_OBJECT
public:
    // Polls of a QR sign-in the service may leave unanswered in a row.
    static constexpr int MaxUnansweredPolls = 5;
    enum ExitCode { Ok = 0, RowsFailed = 1, BadUsage = 2, SignInOrService = 3, ExportFailed = 4, Interrupted = 130 };

    explicit CliRun(QObject *parent = nullptr);
    ~CliRun() override;
    int Exec(const QStringList &arguments);
    // The headings and cells of the export file of the page the command
    // stands for: the author page's for an author crawl, the search page's
    // (the followed page's with its platform column) for a query.
    static void ExportTable(CliOptions::Command command, const QList<QJsonObject> &found, QStringList &header,
                            QList<QStringList> &rows);

public slots:
    void Interrupt();

private:
    int Login(const CliOptions &options, CliReport &report);
    // The WeChat QR sign-in: the code in the terminal, polled until the
    // service says signed in or expired.
    int LoginQr(CliReport &report);
    // Signs in from the remembered account; false (reported) on failure.
    bool SignInForRun(const CliOptions &options, CliReport &report);
    // The search's rows; false (reported) when the service failed.
    // The rows of a paged query (catalogue search or followed authors);
    // false (reported) when the service failed.
    bool QueryRows(const std::function<QString(int)> &address, int wanted, CliReport &report, QList<QJsonObject> &found);
    // Writes ExportTable's file; false (reported) when it cannot be written.
    static bool Export(const QString &path, CliOptions::Command command, const QList<QJsonObject> &found, CliReport &report);
    // The export asked for, then the rows to download: the exit code when
    // the run ends here (export failed, or nothing to download), else -1.
    static int ExportThenRows(const CliOptions &options, const QList<QJsonObject> &found, CliReport &report,
                              QList<BatchDownload::Row> &rows);
    bool LinkRows(const CliOptions &options, CliReport &report, QList<BatchDownload::Row> &rows);
    int Download(const CliOptions &options, CliReport &report, const QList<BatchDownload::Row> &rows);
    // Every video of one author; the exit code when the crawl failed, else -1.
    int AuthorRows(const CliOptions &options, CliReport &report, QList<QJsonObject> &found);

    QString m_account; // the signed-in account of this run
    MemberIdentity m_member;
    std::atomic_bool m_interrupted{false};
    CrawlLoop *m_crawl = nullptr;
    std::atomic_bool m_authorStop{false};
    BatchDownload *m_batch = nullptr;
};
