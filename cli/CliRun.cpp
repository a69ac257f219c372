/*
 * Carries out one command from start to finish: parses the arguments, signs in, collects rows from
 * an author crawl, a paged query or a list of links, writes the export if asked, and downloads.
 * Exec() chooses the path; several steps hand it an exit code, or -1 to go on. Crawls run on a
 * worker thread and downloads in the batch, while a local QEventLoop keeps the calling thread
 * handling events. Interrupt() works through shared flags and through m_crawl and m_batch, which
 * point to locals of QueryRows() and Download() and are set only while those run.
 */
#include "CliRun.h"

#include "AuthorCrawl.h"
#include "AuthorVideoColumns.h"
#include "BatchFiles.h"
#include "AccountRequests.h"
#include "CliQr.h"
#include "CliSignIn.h"
#include "MemberToken.h"
#include "Timing.h"
#include "CrawlLoop.h"
#include "FollowVideoQuery.h"
#include "SearchVideoColumns.h"
#include "SearchWords.h"
#include "ImportRows.h"
#include "ServiceClient.h"
#include "ServiceConfig.h"
#include "ExportFile.h"
#include "SheetReader.h"
#include "SplitLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {
// Rows a rule chosen by the user passed over: not a failure of the run.
bool IsSkipText(const QString &text)
{
    // These must match the batch's error texts exactly: Download() has only the text to tell a
    // skip from a failure, and any other wording counts as failed and leads to RowsFailed.
    static const QSet<QString> skips{QStringLiteral("视频已存在"), QStringLiteral("原创过滤"), QStringLiteral("超过大小限制")};
    return skips.contains(text);
}

constexpr int TickMs = 1000;
// Stopped tasks check their quit flag within a second; a transfer drops its
// connection at once. Past this the run ends anyway (partial files stay).
constexpr int StopWaitMs = 15000;
}

CliRun::CliRun(QObject *parent)
    : QObject(parent)
{
}

CliRun::~CliRun() = default;

// Sets the flags before it touches a running crawl or batch. Nothing in this class clears them, so
// a step that starts later still sees the interrupt. m_authorStop is separate because AuthorRows()
// also sets it once it has enough rows, which is no interruption.
void CliRun::Interrupt()
{
    m_interrupted = true;
    m_authorStop = true;
    if (m_crawl)
        m_crawl->Quit(true);
    if (m_batch)
        m_batch->StopAll();
}

int CliRun::Exec(const QStringList &arguments)
{
    const CliOptions options = CliOptions::Parse(arguments);
    CliReport report(options.json);
    // Usage errors and help are settled before the sign-in, so they need neither an account nor
    // the service.
    if (!options.error.isEmpty()) {
        report.Error(options.error);
        return BadUsage;
    }
    if (options.command == CliOptions::Command::Help) {
        std::fputs(CliOptions::HelpText().toUtf8().constData(), stdout);
        return Ok;
    }
    if (options.command == CliOptions::Command::Login)
        return Login(options, report);

    if (!SignInForRun(options, report))
        return SignInOrService;
    // SignInForRun() does not look at the flag, so an interrupt during the sign-in takes effect
    // here.
    if (m_interrupted)
        return Interrupted;
    QList<BatchDownload::Row> rows;
    if (options.command == CliOptions::Command::Author) {
        QList<QJsonObject> found;
        // Exit codes start at 0, so only -1 lets the run go on. The same holds for
        // ExportThenRows(), which returns Ok when no download was asked for.
        const int failed = AuthorRows(options, report, found);
        if (failed >= 0)
            return failed;
        const int exported = ExportThenRows(options, found, report, rows);
        if (exported >= 0)
            return exported;
    } else if (options.command == CliOptions::Command::Search || options.command == CliOptions::Command::Followed) {
        const bool followed = options.command == CliOptions::Command::Followed;
        std::function<QString(int)> address;
        if (followed) {
            FollowVideoQuery query;
            query.count = options.form.minPlays;
            query.commentsCount = options.form.minComments;
            query.search = SearchWords::SearchValue(options.form.words);
            // Without a valid start date the end date is not used either: both ends are sent as 0.
            const QPair<qint64, qint64> range = options.form.startDate.isValid()
                                                    ? SearchWords::DateRange(options.form.startDate, options.form.endDate)
                                                    : qMakePair<qint64, qint64>(0, 0);
            query.strTime = range.first;
            query.endTime = range.second;
            query.crawleNum = options.form.wanted;
            query.orderY = options.form.orderY;
            query.linkNum = options.minLikes;
            query.authorStr = options.authorId;
            query.platform = options.platformGiven ? QString::number(options.form.platformId) : QStringLiteral("0");
            // Filled by SignInForRun(), which must come first. After a QR sign-in it is the phone
            // number of the remembered session and may be empty.
            query.phone = m_account;
            // Captured by value: query ends with this block, and QueryRows() uses the function
            // after it.
            address = [query](int page) { return query.Url(page); };
        } else {
            const CatalogueQuery::Form form = options.form;
            address = [form](int page) { return CatalogueQuery::PageUrl(form, page); };
        }
        QList<QJsonObject> found;
        if (!QueryRows(address, options.form.wanted, report, found))
            return m_interrupted ? Interrupted : SignInOrService;
        // A stopped query can return true with the rows it had; they are dropped here rather than
        // exported as a full result.
        if (m_interrupted)
            return Interrupted;
        const int exported = ExportThenRows(options, found, report, rows);
        if (exported >= 0)
            return exported;
    } else if (!LinkRows(options, report, rows)) {
        return BadUsage;
    }
    return Download(options, report, rows);
}

int CliRun::ExportThenRows(const CliOptions &options, const QList<QJsonObject> &found, CliReport &report,
                           QList<BatchDownload::Row> &rows)
{
    // The export does not depend on a download, and if it fails nothing is downloaded.
    if (!options.exportFile.isEmpty() && !Export(options.exportFile, options.command, found, report))
        return ExportFailed;
    if (options.downloadFolder.isEmpty())
        return Ok;
    // toVariant().toString() also turns a numeric title into text, where QJsonValue::toString()
    // would give an empty string. The order of found is kept, so the report's row numbers follow
    // the exported lines.
    for (const QJsonObject &row : found)
        rows.append({row.value(QStringLiteral("title")).toVariant().toString(), row.value(QStringLiteral("url")).toString(), {}, {}});
    return -1;
}

int CliRun::Login(const CliOptions &options, CliReport &report)
{
    if (options.qr)
        return LoginQr(report);
    QString account = options.account.isEmpty() ? CliSignIn::RememberedAccount() : options.account;
    if (account.isEmpty()) {
        report.Error(QStringLiteral("请用 --account 指定登录账号"));
        return BadUsage;
    }
    const QString password = CliSignIn::ReadPassword(!options.passwordStdin);
    if (password.isEmpty()) {
        report.Error(QStringLiteral("密码为空"));
        return BadUsage;
    }
    const CliSignIn::Result result = CliSignIn::SignIn(account, password);
    if (!result.ok) {
        report.Error(QStringLiteral("登录失败：%1").arg(result.message));
        return SignInOrService;
    }
    // SignInForRun() prefers a remembered QR session, so the old one has to go or later commands
    // would keep using it. This waits for a successful sign-in, so a failed attempt leaves that
    // session in place.
    CliSignIn::ForgetQr();
    // A password that cannot be stored does not fail the login; later runs then have to supply it
    // through --password-stdin.
    if (CliSignIn::Remember(account, password)) {
        report.Message(QStringLiteral("登录成功，已记住账号 %1").arg(account));
    } else {
        report.Message(QStringLiteral("登录成功，已记住账号 %1。没有可用的系统密钥库，密码没有保存；"
                                      "以后运行其他命令时请加 --password-stdin 并从标准输入提供密码").arg(account));
    }
    return Ok;
}

// Gets a uuid and a picture address, draws the code, then asks for the state of that uuid after
// each pause. State 0 goes on waiting, 1 signs in, and any other value ends the wait with the
// service's text.
int CliRun::LoginQr(CliReport &report)
{
    const ServiceClient client;
    const QJsonObject reply = client.ParseReplyObject(client.HttpGet(AccountRequests::QrCodeUrl()));
    const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    const int uuid = datas.value(QStringLiteral("uuid")).toInt();
    // Missing fields read as 0, so a reply without a state or a uuid ends here too.
    if (reply.value(QStringLiteral("state")).toInt() != 1 || uuid <= 0) {
        const QString mess = reply.value(QStringLiteral("mess")).toString();
        report.Error(QStringLiteral("无法获取登录二维码：%1").arg(mess.isEmpty() ? QStringLiteral("网络错误") : mess));
        return SignInOrService;
    }
    const QString picture = datas.value(QStringLiteral("image")).toString();
    const QUrl pictureUrl(picture);
    const bool webAddress = pictureUrl.scheme() == QLatin1String("http") || pictureUrl.scheme() == QLatin1String("https");
    const QString scan = webAddress ? CliQr::Decode(client.HttpGet(picture)) : QString();
    const QString drawing = CliQr::TerminalText(scan);
    if (drawing.isEmpty()) {
        report.Error(QStringLiteral("无法显示登录二维码：服务返回的二维码图片无法识别"));
        return SignInOrService;
    }
    report.Qr(scan, drawing);

    const int pollIntervalMs = ServiceConfig::qrPollIntervalMs();
    int unanswered = 0;
    for (;;) {
        // A local event loop rather than a sleep, so Interrupt() can arrive as a queued call
        // during the wait. The pause still runs to its end before the flag is looked at.
        QEventLoop pause;
        QTimer::singleShot(pollIntervalMs, &pause, &QEventLoop::quit);
        pause.exec();
        if (m_interrupted)
            return Interrupted;
        const QByteArray body = client.HttpGet(AccountRequests::CheckLoginUrl(uuid));
        const QJsonObject state = client.ParseReplyObject(body);
        if (body.isEmpty() || !state.contains(QStringLiteral("state"))) {
            // A service away for a moment is asked again; one that stays
            // away ends the wait with the reason.
            if (++unanswered >= MaxUnansweredPolls) {
                report.Error(QStringLiteral("登录失败：网络错误"));
                return SignInOrService;
            }
            continue;
        }
        // Only polls in a row count: with a limit of 5, four without an answer are passed over and
        // the fifth ends the wait, but one answer in between starts the count again.
        unanswered = 0;
        const int value = state.value(QStringLiteral("state")).toInt();
        if (value == 0)
            continue;
        if (value != 1) {
            const QString mess = state.value(QStringLiteral("mess")).toString();
            report.Error(QStringLiteral("登录失败：%1，请重新运行 brindlex-cli login --qr")
                             .arg(mess.isEmpty() ? QStringLiteral("二维码已失效") : mess));
            return SignInOrService;
        }
        const QJsonObject user = state.value(QStringLiteral("datas")).toObject();
        // Takes a field sent as a number or as text: 3 and "3" both become "3". For vipNum,
        // toInt() then gives 0 when the text is no number.
        const auto text = [&user](const char *key) { return user.value(QLatin1String(key)).toVariant().toString(); };
        CliSignIn::QrSession session;
        session.token = text("token");
        session.member = {text("phone"), text("vipNum").toInt(nullptr, 10)};
        session.name = text("w_name");
        MemberToken::Set(session.token);
        if (session.token.isEmpty()) {
            report.Error(QStringLiteral("登录失败：服务没有返回登录凭据"));
            return SignInOrService;
        }
        if (!CliSignIn::RememberQr(session)) {
            report.Message(QStringLiteral("扫码登录成功（%1），但没有可用的系统密钥库，无法记住这次登录；"
                                          "请改用账号登录：brindlex-cli login --account 账号 --password-stdin").arg(session.name));
            return Ok;
        }
        report.Message(QStringLiteral("扫码登录成功（%1），已记住这次登录").arg(session.name));
        if (session.member.phone.isEmpty())
            report.Message(QStringLiteral("这个微信帐号还没有绑定手机号：请先在 BrindlexVideo 中绑定，关注作者等功能才能使用"));
        return Ok;
    }
}

bool CliRun::SignInForRun(const CliOptions &options, CliReport &report)
{
    // A remembered QR sign-in, unless the line names an account or a password.
    if (options.account.isEmpty() && !options.passwordStdin) {
        // The stored token is used without a SignIn() call. The member data comes from the same
        // record: followed queries need m_account, author crawls m_member.
        const CliSignIn::QrSession qr = CliSignIn::RememberedQr();
        if (!qr.token.isEmpty()) {
            MemberToken::Set(qr.token);
            m_account = qr.member.phone;
            m_member = qr.member;
            return true;
        }
    }
    // With --password-stdin alone the account is still the remembered one; only the password comes
    // from standard input.
    const QString account = options.account.isEmpty() ? CliSignIn::RememberedAccount() : options.account;
    if (account.isEmpty()) {
        report.Error(QStringLiteral("尚未登录：请先运行 brindlex-cli login --account 账号"));
        return false;
    }
    QString password = options.passwordStdin ? CliSignIn::ReadPassword(false) : CliSignIn::RememberedPassword();
    if (password.isEmpty()) {
        report.Error(QStringLiteral("没有保存的密码（系统密钥库不可用或尚未登录）：请加 --password-stdin 从标准输入提供密码，"
                                    "或先运行 brindlex-cli login"));
        return false;
    }
    const CliSignIn::Result result = CliSignIn::SignIn(account, password);
    if (!result.ok) {
        report.Error(QStringLiteral("登录失败：%1").arg(result.message));
        return false;
    }
    m_account = account;
    m_member = result.member;
    return true;
}

// Runs the crawl on its own thread and waits in an event loop. The hooks capture locals by
// reference, so the thread has to end before this method returns; the mutex guards what they
// write.
bool CliRun::QueryRows(const std::function<QString(int)> &address, int wanted, CliReport &report, QList<QJsonObject> &found)
{
    CrawlLoop loop(wanted);
    QMutex mutex;
    QString failure;
    bool serviceFailed = false;

    CrawlLoop::Hooks hooks;
    hooks.address = address;
    hooks.get = [&](const QString &url) {
        const QByteArray body = ServiceClient().HttpGet(url);
        // An empty body is a service that did not answer, never "no rows".
        if (body.isEmpty()) {
            QMutexLocker lock(&mutex);
            serviceFailed = true;
            // The first page without an answer ends the whole query, and the method then returns
            // false even if rows were found.
            loop.Quit(true);
        }
        return body;
    };
    hooks.row = [&](const QJsonObject &row) {
        QMutexLocker lock(&mutex);
        // Rows may still come after Quit(), so the size is checked before the append as well. With
        // 20 wanted and a page of 30, rows 21 to 30 are dropped.
        if (found.size() < wanted)
            found.append(row);
        if (found.size() >= wanted)
            loop.Quit(true);
    };
    hooks.error = [&](const QString &text) {
        QMutexLocker lock(&mutex);
        failure = text;
    };
    hooks.done = [] {};

    report.Message(QStringLiteral("正在查询……"));
    QThread *thread = QThread::create([&loop, &hooks] { loop.Run(hooks); });
    m_crawl = &loop;
    QEventLoop wait;
    // Connected before start(): a thread that ends at once could otherwise finish with no one
    // listening, and exec() would not return.
    connect(thread, &QThread::finished, &wait, &QEventLoop::quit);
    thread->start();
    wait.exec();
    // The finished signal comes shortly before the thread is really gone. After wait() it can be
    // deleted, and found and the flags can be read without the lock.
    thread->wait();
    delete thread;
    // Cleared while loop still exists, so a later Interrupt() does not call into a destroyed
    // object.
    m_crawl = nullptr;

    if (serviceFailed) {
        report.Error(QStringLiteral("服务没有响应，查询失败"));
        return false;
    }
    // An error text from the loop is only passed on: the rows found until then are kept and the
    // query counts as answered.
    if (!failure.isEmpty())
        report.Message(failure);
    return true;
}

// Uses the thread and event loop as QueryRows() does, but stops through m_authorStop. Afterwards
// the causes are checked in this order: interrupted, platform login needed, ended without the
// finished event, finished with an error.
int CliRun::AuthorRows(const CliOptions &options, CliReport &report, QList<QJsonObject> &found)
{
    QMutex mutex;
    QString failure;
    QString loginPage;
    bool ended = false;
    const int wanted = options.countGiven ? options.form.wanted : std::numeric_limits<int>::max();
    // The pause flag of the page; nothing pauses a crawl here.
    const std::atomic_bool paused{false};

    AuthorCrawl::Events events;
    events.row = [&](const QJsonObject &row) {
        QMutexLocker lock(&mutex);
        if (found.size() < wanted)
            found.append(row);
        if (found.size() >= wanted)
            m_authorStop = true;
    };
    events.error = [&](const QString &text) {
        QMutexLocker lock(&mutex);
        failure = text;
    };
    events.finished = [&] {
        QMutexLocker lock(&mutex);
        ended = true;
    };
    events.webLogin = [&](const QString &address) {
        QMutexLocker lock(&mutex);
        loginPage = address;
    };

    report.Message(QStringLiteral("正在抓取作者的视频……"));
    // The stored platform cookie is used when the service asks for one and
    // kept as it is; there is no window here to sign in with.
    AuthorCrawl crawl(options.authorLink, AuthorCrawl::Mode::StoredCookie, m_member, paused, m_authorStop, std::move(events));
    crawl.SetRowPacing(false);
    QThread *thread = QThread::create([&crawl] { crawl.Run(); });
    QEventLoop wait;
    connect(thread, &QThread::finished, &wait, &QEventLoop::quit);
    thread->start();
    wait.exec();
    thread->wait();
    delete thread;

    const bool enough = found.size() >= wanted;
    // The wanted count and Ctrl-C both set m_authorStop, so m_interrupted and the number of rows
    // decide which one ended the crawl.
    if (m_interrupted && !enough)
        return Interrupted;
    if (!loginPage.isEmpty()) {
        report.Error(QStringLiteral("该作者所在的平台需要登录：请先在 BrindlexVideo 的作者批量页抓取一次并在弹出的窗口中登录该平台，"
                                    "再运行此命令"));
        return SignInOrService;
    }
    if (!enough && !ended) {
        // The first reply failed, or the service refused the crawl.
        report.Error(QStringLiteral("抓取失败：%1").arg(failure.isEmpty() ? QStringLiteral("网络错误") : failure));
        return SignInOrService;
    }
    if (!failure.isEmpty() && !enough) {
        // A later page failed: the rows found so far are kept, the reason said.
        report.Error(QStringLiteral("抓取未完成：%1").arg(failure));
        // With 40 rows found before the error the run goes on with them and returns -1; with none
        // there is nothing to go on with.
        if (found.isEmpty())
            return SignInOrService;
    }
    report.Message(QStringLiteral("抓取已完成，共%1条").arg(found.size()));
    return -1;
}

void CliRun::ExportTable(CliOptions::Command command, const QList<QJsonObject> &found, QStringList &header,
                         QList<QStringList> &rows)
{
    rows.reserve(found.size());
    if (command == CliOptions::Command::Author) {
        // The author page's own file: an author crawl stands for that page.
        header = AuthorVideoColumns::ExportHeader();
        for (const QJsonObject &row : found) {
            const QStringList cells = AuthorVideoColumns::Cells(row);
            // ExportLine() asks for cells by column number, so it and Cells() must agree on the
            // numbering: at() requires an index within the list.
            rows.append(AuthorVideoColumns::ExportLine([&cells](int column) { return cells.at(column); }));
        }
        return;
    }
    // A query stands for the search page, or for the followed page with its platform column.
    const auto table = command == CliOptions::Command::Followed ? SearchVideoColumns::Table::Followed
                                                                 : SearchVideoColumns::Table::Search;
    header = SearchVideoColumns::ExportHeader(table);
    for (const QJsonObject &row : found) {
        const QStringList cells = SearchVideoColumns::Cells(table, row);
        rows.append(SearchVideoColumns::ExportLine([&cells](int column) { return cells.at(column); }));
    }
}

bool CliRun::Export(const QString &path, CliOptions::Command command, const QList<QJsonObject> &found, CliReport &report)
{
    QStringList header;
    QList<QStringList> rows;
    ExportTable(command, found, header, rows);
    QString error;
    if (!ExportFile::Write(path, ExportFile::FormatOf(path), header, rows, &error)) {
        report.Error(QStringLiteral("导出失败，文件无法写入：%1").arg(error));
        return false;
    }
    report.Message(QStringLiteral("导出已完成：%1（%2 行）").arg(path).arg(rows.size()));
    return true;
}

// Returns false only when the source cannot be read. A bad entry is reported and passed over, and
// an empty list is left to Download(), which ends with Ok.
bool CliRun::LinkRows(const CliOptions &options, CliReport &report, QList<BatchDownload::Row> &rows)
{
    QList<ImportRows::Row> links;
    if (options.linkSource == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            report.Error(QStringLiteral("无法读取标准输入"));
            return false;
        }
        for (const QString &line : SplitLinks(QString::fromUtf8(in.readAll())))
            links.append({line.trimmed(), QString()});
    } else {
        const SheetContent content = SheetReader::Create()->Read(options.linkSource);
        if (content.error != SheetError::None) {
            report.Error(QStringLiteral("%1：%2").arg(options.linkSource, ImportRows::FailureText(content.error)));
            return false;
        }
        links = ImportRows::LinkRows(content.rows);
    }
    int line = 0;
    for (const ImportRows::Row &link : qAsConst(links)) {
        // Counts refused entries too: with the second of three refused, the message says 2. The
        // report numbers only accepted rows, so the third entry is row 2 there.
        ++line;
        if (!ImportRows::IsWebLink(link.link)) {
            report.Message(QStringLiteral("跳过第 %1 行：不是 http/https 链接").arg(line));
            continue;
        }
        BatchDownload::Row row{link.link, link.link, {}, {}};
        if (!link.folder.trimmed().isEmpty())
            row.folder = BatchFiles::SubFolder(options.downloadFolder, link.folder.trimmed());
        rows.append(row);
    }
    return true;
}

int CliRun::Download(const CliOptions &options, CliReport &report, const QList<BatchDownload::Row> &rows)
{
    report.Rows(rows.size());
    // Nothing to do is a success and creates no folder; the summary is still sent, so a JSON
    // reader gets its closing event.
    if (rows.isEmpty()) {
        report.Summary(0, 0, 0, 0);
        return Ok;
    }
    if (!QDir().mkpath(options.downloadFolder)) {
        report.Error(QStringLiteral("无法创建保存目录：%1").arg(options.downloadFolder));
        return BadUsage;
    }
    const QString folder = QDir(options.downloadFolder).absolutePath();

    BatchDownload::Settings settings;
    settings.saveFolder = folder;
    settings.threads = options.threads;
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    settings.downloadOptions = {{QStringLiteral("FileSize"), options.sizeLimitMb},
                                {QStringLiteral("filterRepeat"), flag(options.skipExisting)},
                                {QStringLiteral("filterOriginal"), QStringLiteral("0")},
                                {QStringLiteral("filterImage"), flag(options.covers)}};
    QList<BatchDownload::Row> batchRows = rows;
    for (BatchDownload::Row &row : batchRows)
        if (!row.folder.isEmpty())
            QDir().mkpath(row.folder);

    BatchDownload batch;
    m_batch = &batch;
    BatchProgress *progress = batch.Progress();
    QVector<bool> reported(rows.size(), false);
    int finished = 0, skipped = 0, failed = 0;

    // Reports a settled row and adds it to one of the three counts. It runs on each RowChanged and
    // again for every row after the loop, so reported keeps a row from being counted twice.
    const auto settle = [&](int row) {
        if (row < 0 || row >= rows.size() || reported[row])
            return;
        const BatchJob &job = progress->Job(row);
        if (!job.isSettled())
            return;
        reported[row] = true;
        if (job.isFinished()) {
            ++finished;
            report.RowEnded(row, rows[row].title, CliReport::Outcome::Finished, QString(), job.bytes());
        } else if (IsSkipText(job.error())) {
            ++skipped;
            report.RowEnded(row, rows[row].title, CliReport::Outcome::Skipped, job.error(), job.bytes());
        } else {
            ++failed;
            report.RowEnded(row, rows[row].title, CliReport::Outcome::Failed, job.error(), job.bytes());
        }
    };
    // Settled rows add their bytes but nothing pending; an unsettled row without a known total
    // counts as unstarted. With 10 MB settled, 4 of 10 MB running and one row without a total,
    // bytes is 14 MB, pending 6 MB and unstarted 1; CliReport then guesses (14 + 6) / 2 = 10 MB
    // for the last.
    const auto tick = [&] {
        qint64 bytes = 0, pending = 0;
        int unstarted = 0;
        for (int row = 0; row < rows.size(); ++row) {
            const BatchJob &job = progress->Job(row);
            bytes += job.bytes();
            if (job.isSettled())
                continue;
            // A job with more bytes than its total would give a negative rest, which qMax() holds
            // at 0.
            if (job.total() > 0)
                pending += qMax<qint64>(0, job.total() - job.bytes());
            else
                ++unstarted;
        }
        report.Progress(finished + skipped + failed, rows.size(), bytes, pending, unstarted);
    };

    QEventLoop wait;
    // wait is the context object of these connections. It is declared after the batch, the
    // counters and the lambdas, so it is destroyed before them and takes the connections along.
    connect(progress, &BatchProgress::RowChanged, &wait, settle);
    connect(&batch, &BatchDownload::Send2BatchDone, &wait, &QEventLoop::quit);
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, &wait, tick);
    // After Ctrl-C: the run ends once every task has let go of its files.
    QTimer stopWatch;
    QElapsedTimer stopClock;
    connect(&stopWatch, &QTimer::timeout, &wait, [&] {
        if (QThreadPool::globalInstance()->activeThreadCount() == 0 || stopClock.elapsed() > StopWaitMs)
            wait.quit();
    });
    ticker.start(TickMs);

    batch.Start(batchRows, settings);
    // An Interrupt() from before Start() found no batch, or one with nothing to stop yet, so the
    // stop is repeated here.
    if (m_interrupted)
        batch.StopAll();
    // Ctrl-C reaches Interrupt(); watch for the tasks to end from then on.
    QTimer interruptWatch;
    connect(&interruptWatch, &QTimer::timeout, &wait, [&] {
        // isActive() allows one start only: without it each 50 ms tick would restart stopClock,
        // and the limit of 15000 ms would not be reached.
        if (m_interrupted && !stopWatch.isActive()) {
            stopClock.start();
            stopWatch.start(100);
        }
    });
    interruptWatch.start(50);
    wait.exec();
    ticker.stop();

    // Tasks may still be running when the loop ends, so they get up to 15 s more. processEvents()
    // then delivers the signals they queued, and the pass over all rows picks up those settled
    // without one.
    QThreadPool::globalInstance()->waitForDone(StopWaitMs);
    QCoreApplication::processEvents();
    for (int row = 0; row < rows.size(); ++row)
        settle(row);
    tick();
    int interrupted = 0;
    for (int row = 0; row < rows.size(); ++row) {
        // Whatever is still unsettled after both waits counts as interrupted, and its partial size
        // is reported.
        if (!reported[row]) {
            ++interrupted;
            report.RowEnded(row, rows[row].title, CliReport::Outcome::Interrupted, QString(), progress->Job(row).bytes());
        }
    }
    // Cleared before batch is destroyed at the end of this method, since Interrupt() calls through
    // the pointer.
    m_batch = nullptr;
    report.Summary(finished, skipped, failed, interrupted);
    // An interrupt outranks failed rows, so the exit code is 130 even when some failed. Skipped
    // rows alone leave it at Ok.
    if (m_interrupted)
        return Interrupted;
    return failed > 0 || interrupted > 0 ? RowsFailed : Ok;
}
