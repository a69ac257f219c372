/*
 * Starts the built command-line program as a child process and checks its exit code, its output
 * and the files it leaves against what the service answers when asked directly. One LocalService
 * runs for the whole class, while init gives each test a new sandbox whose settings point at it.
 * Run covers the ordinary case of input in, wait, collect; the two tests that must act while the
 * program is still running start their own QProcess. Where the session has no secret store, tests
 * that need a remembered login skip or accept the program's request for a password.
 */
#include "BatchFiles.h"
#include "CatalogueQuery.h"
#include "FixtureServer.h"
#include "LocalService.h"
#include "PlatformLogin.h"
#include "ProtectedValue.h"
#include "SandboxDir.h"
#include "ServiceClient.h"
#include "SheetExport.h"
#include "SheetReader.h"
#include "Version.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTextCodec>
#include <QtTest>

#include <httplib.h>
#include <memory>
#include <signal.h>

namespace {
// The service must know this account from the start. The form body in
// authorOnALoginPlatformUsesTheStoredCookie spells the same two values out by hand.
const QString DemoAccount = QStringLiteral("13800138000");
const QString DemoPassword = QStringLiteral("demo1234");

struct CliResult {
    // Stays -1 when the program does not start, is killed after the timeout or crashes. No test
    // expects -1, so such a run fails the exit code check.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QList<QJsonObject> events; // with --json
};

// Reads one JSON object per line. The newline at the end of the output leaves an empty last piece,
// which is passed over. A line that is not a JSON object still adds an empty object, so stray text
// after the last event makes the checks on events.last() fail.
QList<QJsonObject> Events(const QByteArray &out)
{
    QList<QJsonObject> events;
    for (const QByteArray &line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            events.append(QJsonDocument::fromJson(line).object());
    return events;
}

// Gets an address without going through the program, to have something to compare with. No reply
// and any status but 200 both give empty bytes, so a caller that compares contents should first
// check that the result is not empty. The address must name its port, because QUrl gives -1 for
// one that is left out.
QByteArray Fetch(const QString &url)
{
    const QUrl address(url);
    httplib::Client client(address.host().toStdString(), address.port());
    client.set_read_timeout(60);
    // The client is built from host and port alone, so path and query are put together again here,
    // still encoded: path "/a b" with query "x=1" is requested as "/a%20b?x=1".
    const QString target = address.path(QUrl::FullyEncoded) + (address.hasQuery() ? "?" + address.query(QUrl::FullyEncoded) : QString());
    const httplib::Result reply = client.Get(target.toStdString());
    return reply && reply->status == 200 ? QByteArray::fromStdString(reply->body) : QByteArray();
}
}

// brindlex-cli as a user runs it: the built program in a working directory
// of its own, against the real service.
class TestCliEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void exitCodes_data();
    void exitCodes();
    void loginRemembersForTheNextRun();
    void searchDownloadsTheServiceMediaByteForByte();
    void linkFileAndStandardInput();
    void exportWritesThePagesSpreadsheet();
    void exportTypeComesFromTheName_data();
    void exportTypeComesFromTheName();
    void followedAuthorsVideosDownloadAndExport();
    void stoppedServiceIsASignInOrServiceFailure();
    void authorVideosDownloadAndExport();
    void qrLoginIsRememberedForTheNextRun();
    void qrLoginThatCannotFinishSaysWhy_data();
    void qrLoginThatCannotFinishSaysWhy();
    void authorOnALoginPlatformUsesTheStoredCookie();
    void interruptThenTheSameCommandGivesEveryFileWhole();

private:
    CliResult Run(const QStringList &args, const QByteArray &input = QByteArray(), int timeoutMs = 120000);
    // The analysed title and media address of every catalogue link.
    QMap<QString, QString> MediaByTitle(const QStringList &links) const;
    // The first links of the catalogue's first page, asked of the service directly.
    static QStringList FirstCatalogueLinks(int count);
    // Only names the folder and does not create it; VideoFiles gives an empty list while it is
    // absent.
    QString SaveDir() const { return m_sandbox->filePath(QStringLiteral("videos")); }
    QStringList VideoFiles() const;

    // Shared by all tests in the class, so a fault switched on in one would reach the next if it
    // were not reset.
    std::unique_ptr<LocalService> m_service;
    // Replaced for each test and each data row, so settings and downloaded files do not carry
    // over.
    std::unique_ptr<SandboxDir> m_sandbox;
};

void TestCliEndToEnd::initTestCase()
{
    LocalService::Options options;
    options.testMode = true;
    // Two dozen runs sign in by password: cheap hashes (test mode only) spare
    // a real hash's cost each time; no test here counts tries.
    options.extraArguments = QStringList{"--hash-iterations", "1000"};
    m_service = std::make_unique<LocalService>(options);
    // A failure here makes Qt Test skip the test functions, instead of letting each fail against a
    // service that is not there.
    QVERIFY2(m_service->isReady(), qPrintable(m_service->errorString()));
}

void TestCliEndToEnd::init()
{
    m_sandbox = std::make_unique<SandboxDir>();
    // Copied before the service address and the poll interval are set, since a later copy could
    // put shipped values back over them.
    m_sandbox->copyShippedConfig();
    m_sandbox->useService(m_service->baseUrl());
    // The QR sign-in asks every 100 ms instead of every second: five
    // unanswered polls end a wait in half a second.
    ServiceClient::SetConfigValue(m_sandbox->settingsFile(), QStringLiteral("/Service/QrPollIntervalMs"), QStringLiteral("100"));
    ServiceClient().HttpGet(m_service->url(QStringLiteral("/test/faults?reset=1")));
}

void TestCliEndToEnd::cleanup()
{
    // Runs after a failed test as well, so a test that stops halfway does not leave the service
    // slowed down for the next one.
    ServiceClient().HttpGet(m_service->url(QStringLiteral("/test/faults?reset=1")));
    m_sandbox.reset();
}

// Runs the program to its end in the sandbox folder, so relative paths in the arguments are
// resolved there. On a timeout the process is killed and its output dropped: the caller gets exit
// code -1 and empty text.
CliResult TestCliEndToEnd::Run(const QStringList &args, const QByteArray &input, int timeoutMs)
{
    QProcess process;
    process.setWorkingDirectory(m_sandbox->path());
    process.start(QStringLiteral(BRINDLEX_CLI_BIN), args);
    CliResult result;
    if (!process.waitForStarted())
        return result;
    process.write(input);
    // Tells the program that its input has ended; without this a run that reads standard input to
    // the end would wait until the timeout. Bytes still buffered by QProcess are sent before the
    // channel closes.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() means nothing, so the result is set to -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    // Without --json the output is text for people and events stays empty, so a test that calls
    // events.last() has to pass the option.
    if (args.contains(QStringLiteral("--json")))
        result.events = Events(result.out);
    return result;
}

// Uses an unfiltered form, which matches a search run without filter options, and keeps the
// service's order, which --count is expected to follow. The count must not exceed the articles on
// the page: reading past the end of a QJsonArray gives an undefined value, and with it an empty
// link.
QStringList TestCliEndToEnd::FirstCatalogueLinks(int count)
{
    CatalogueQuery::Form form;
    const QJsonArray article = ServiceClient()
                                   .ParseReplyObject(ServiceClient().HttpGet(CatalogueQuery::PageUrl(form, 1)))
                                   .value("mess").toObject().value("article").toArray();
    QStringList links;
    for (int i = 0; i < count; ++i)
        links.append(article.at(i).toObject().value("url").toString());
    return links;
}

// The title is the key because the downloaded file is named after it. Two links with the same
// title would fall together into one entry, and walking the map goes by title, not by the order of
// the links.
QMap<QString, QString> TestCliEndToEnd::MediaByTitle(const QStringList &links) const
{
    const ServiceClient client;
    QMap<QString, QString> media;
    for (const QString &link : links) {
        // The link travels as a query value of another address, so it is encoded; a "&" of its own
        // would otherwise cut it short.
        const QJsonObject analysis = client.ParseReplyObject(
            client.HttpGet(m_service->url(QStringLiteral("/get_jiexi.php?url=")) + ServiceClient::Encode(link)));
        media.insert(analysis.value(QStringLiteral("title")).toString(), analysis.value(QStringLiteral("video")).toString());
    }
    return media;
}

QStringList TestCliEndToEnd::VideoFiles() const
{
    QStringList files;
    // The pattern leaves out unfinished "*.mp4.part" files, so this lists whole videos only, in
    // subfolders too.
    QDirIterator it(SaveDir(), {QStringLiteral("*.mp4")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Directory order is not fixed; sorting lets whole lists be compared.
    files.sort();
    return files;
}

void TestCliEndToEnd::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    // Looked for in standard output and standard error together. An empty string is contained in
    // every text, so the "nothing found" row checks the exit code alone.
    QTest::addColumn<QString>("says");

    QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0 << QStringLiteral("用法");
    QTest::newRow("version") << QStringList{"--version"} << QByteArray() << 0
                             << QStringLiteral("brindlex-cli %1\n").arg(CurrentVersion);
    // In this table 2 stands for arguments or a link file the program cannot use, and 3 for a
    // sign-in that failed or is missing, or an author the service does not know.
    QTest::newRow("unknown command") << QStringList{"fetch"} << QByteArray() << 2 << QStringLiteral("未知命令");
    QTest::newRow("unknown option") << QStringList{"search", "--download", "d", "--colour"} << QByteArray() << 2
                                    << QStringLiteral("无法识别的参数");
    QTest::newRow("threads out of range") << QStringList{"search", "--download", "d", "--threads", "9"} << QByteArray() << 2
                                          << QStringLiteral("1 到 5");
    QTest::newRow("no folder") << QStringList{"search"} << QByteArray() << 2 << QStringLiteral("--download");
    QTest::newRow("author without a link") << QStringList{"author", "--download", "d"} << QByteArray() << 2
                                           << QStringLiteral("视频链接");
    // No account is given, yet the code is 2 and not the 3 of a missing sign-in, so the link is
    // judged first.
    QTest::newRow("author link that is no web link") << QStringList{"author", "javascript:alert(1)", "--download", "d"}
                                                     << QByteArray() << 2 << QStringLiteral("视频链接");
    // The password is right here, so the 3 comes from the author lookup and not from the sign-in.
    QTest::newRow("author unknown to the service")
        << QStringList{"author", "https://www.ixigua.com/0", "--account", DemoAccount, "--password-stdin", "--download", "d"}
        << (DemoPassword + "\n").toUtf8() << 3 << QStringLiteral("未找到该链接的作者");
    QTest::newRow("wrong password") << QStringList{"search", "--account", DemoAccount, "--password-stdin", "--download", "d"}
                                    << QByteArray("nope\n") << 3 << QStringLiteral("登录失败");
    // The sandbox is new, so there is no login from an earlier run to fall back on.
    QTest::newRow("never signed in") << QStringList{"search", "--download", "d"} << QByteArray() << 3
                                     << QStringLiteral("尚未登录");
    // Complete sign-in details are given, so the missing file is the only thing wrong, and the
    // message must name it.
    QTest::newRow("missing link file") << QStringList{"links", "absent.xlsx", "--account", DemoAccount, "--password-stdin",
                                                      "--download", "d"}
                                       << (DemoPassword + "\n").toUtf8() << 2 << QStringLiteral("absent.xlsx");
    // A search without results is an answer, not a failure, so it ends with 0.
    QTest::newRow("nothing found") << QStringList{"search", "--account", DemoAccount, "--password-stdin", "--download", "d",
                                                  "--words", "没有这样的词语组合zzz"}
                                   << (DemoPassword + "\n").toUtf8() << 0 << QString();
}

void TestCliEndToEnd::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    const CliResult result = Run(args, input);
    // QVERIFY2 in place of QCOMPARE puts the program's own error text into the test report.
    QVERIFY2(result.exitCode == exitCode, result.err.constData());
    QVERIFY2(QString::fromUtf8(result.out + result.err).contains(says), result.err.constData());
}

// One run signs in, and a second run without account or password has to manage on what the first
// one left behind.
void TestCliEndToEnd::loginRemembersForTheNextRun()
{
    const CliResult login = Run({"login", "--account", DemoAccount, "--password-stdin"}, (DemoPassword + "\n").toUtf8());
    QCOMPARE(login.exitCode, 0);
    // A file that cannot be opened gives empty bytes, which the check for the account then
    // rejects. That keeps the check for the absent password from passing merely because nothing
    // was read.
    const QByteArray settings = [&] {
        QFile file(m_sandbox->settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QVERIFY(settings.contains(DemoAccount.toUtf8()));
    QVERIFY2(!settings.contains(DemoPassword.toUtf8()), "the password is never stored in the clear");

    const CliResult search = Run({"search", "--download", SaveDir(), "--count", "1", "--json"});
    // Signing in has worked, with exit code 0, and only keeping the password has not; the program
    // says so on standard error. Both outcomes are accepted, each with its own expectation for the
    // second run.
    if (QString::fromUtf8(login.err).contains(QStringLiteral("密码没有保存"))) {
        // No secret store in this session: the next run asks for the password.
        QCOMPARE(search.exitCode, 3);
        // With --json the reason is reported on standard output, so it is looked for there.
        QVERIFY(QString::fromUtf8(search.out).contains(QStringLiteral("--password-stdin")));
        return;
    }
    QVERIFY2(search.exitCode == 0, search.out.constData());
    QCOMPARE(VideoFiles().size(), 1);
}

// Checks the same download three ways: what the events report, which files exist, and whether
// their bytes equal the service's media.
void TestCliEndToEnd::searchDownloadsTheServiceMediaByteForByte()
{
    const CliResult result = Run({"search", "--account", DemoAccount, "--password-stdin", "--download", SaveDir(), "--count",
                                  "3", "--threads", "2", "--json"},
                                 (DemoPassword + "\n").toUtf8());
    QVERIFY2(result.exitCode == 0, result.out.constData());
    QStringList finished;
    for (const QJsonObject &event : result.events)
        if (event.value("event") == "file")
            finished.append(event.value("state").toString());
    // Two threads may end the files in any order, so only the states are collected. A file event
    // with another state would lengthen or change the list.
    QCOMPARE(finished, QStringList({"finished", "finished", "finished"}));
    QCOMPARE(result.events.last().value("event").toString(), QStringLiteral("done"));
    QCOMPARE(result.events.last().value("finished").toInt(), 3);

    // The same three rows, asked of the service directly.
    const QMap<QString, QString> media = MediaByTitle(FirstCatalogueLinks(3));
    QCOMPARE(VideoFiles().size(), 3);
    for (auto it = media.cbegin(); it != media.cend(); ++it) {
        // The expected path is worked out from the title by BatchFiles, so a file stored under
        // another name fails at the open below.
        QFile file(BatchFiles::FileTarget(SaveDir(), it.key(), {}, false).path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray expected = Fetch(it.value());
        // Fetch gives empty bytes on failure, and an empty file would then pass as equal.
        QVERIFY(!expected.isEmpty());
        QVERIFY2(file.readAll() == expected, qPrintable(file.fileName()));
    }

    // A second run with --skip-existing fetches nothing and still succeeds.
    const CliResult again = Run({"search", "--account", DemoAccount, "--password-stdin", "--download", SaveDir(), "--count",
                                 "3", "--skip-existing", "--json"},
                                (DemoPassword + "\n").toUtf8());
    QVERIFY2(again.exitCode == 0, again.out.constData());
    QCOMPARE(again.events.last().value("skipped").toInt(), 3);
    // Still three, so the second run has not put renamed copies beside the first files.
    QCOMPARE(VideoFiles().size(), 3);
}

void TestCliEndToEnd::linkFileAndStandardInput()
{
    CatalogueQuery::Form form;
    form.platformId = 2;
    const QJsonArray article = ServiceClient()
                                   .ParseReplyObject(ServiceClient().HttpGet(CatalogueQuery::PageUrl(form, 1)))
                                   .value("mess").toObject().value("article").toArray();
    // The two links below are read by position, so a shorter page must stop the test here.
    QVERIFY(article.size() >= 2);
    const QString first = article.at(0).toObject().value("url").toString();
    const QString second = article.at(1).toObject().value("url").toString();

    // A .txt list with a line that is no link: that line is passed over, the
    // others download.
    QFile list(m_sandbox->filePath("links.txt"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write((first + "\nnot a link\n").toUtf8());
    // Closing flushes the list to disk before another process reads it.
    list.close();
    const CliResult fromFile = Run({"links", list.fileName(), "--account", DemoAccount, "--password-stdin", "--download",
                                    SaveDir(), "--json"},
                                   (DemoPassword + "\n").toUtf8());
    QVERIFY2(fromFile.exitCode == 0, fromFile.out.constData());
    // The line without a link neither counts as finished nor turns the exit code into a failure.
    QCOMPARE(fromFile.events.last().value("finished").toInt(), 1);
    QVERIFY(fromFile.out.contains("not") || fromFile.out.contains(QStringLiteral("跳过第 2 行").toUtf8()));

    // Standard input: the password must then be remembered.
    const CliResult login = Run({"login", "--account", DemoAccount, "--password-stdin"}, (DemoPassword + "\n").toUtf8());
    QCOMPARE(login.exitCode, 0);
    // The login is needed because standard input can carry either the links or the password in one
    // run, not both.
    if (QString::fromUtf8(login.err).contains(QStringLiteral("密码没有保存")))
        QSKIP("no secret store in this session: links from standard input need a remembered password");
    // The "-" takes the place of the file name and stands for standard input.
    const CliResult fromStdin = Run({"links", "-", "--download", SaveDir(), "--json"}, (second + "\n").toUtf8());
    QVERIFY2(fromStdin.exitCode == 0, fromStdin.out.constData());
    QCOMPARE(fromStdin.events.last().value("finished").toInt(), 1);
    // The first run's video is still in the folder, so one new file makes two.
    QCOMPARE(VideoFiles().size(), 2);
}

void TestCliEndToEnd::exportWritesThePagesSpreadsheet()
{
    const QString path = m_sandbox->filePath("result.xls");
    const CliResult result = Run({"search", "--account", DemoAccount, "--password-stdin", "--count", "3", "--export", path},
                                 (DemoPassword + "\n").toUtf8());
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QTextCodec::codecForName("GB18030")->toUnicode(file.readAll()).split("\r\n");
    // A heading line and three rows. The file does not end in a line break, so split adds no empty
    // fifth piece.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.first(), QStringLiteral("标题\t播放\t评论\t点赞\t领域\t作者\t时长\t时间\t链接\t"));
    CatalogueQuery::Form form;
    const QJsonArray article = ServiceClient()
                                   .ParseReplyObject(ServiceClient().HttpGet(CatalogueQuery::PageUrl(form, 1)))
                                   .value("mess").toObject().value("article").toArray();
    for (int i = 0; i < 3; ++i) {
        // Each of the nine cells is followed by a tab, so the split gives ten pieces with an empty
        // last one; the link is piece 8, counted from 0.
        const QStringList cells = lines.at(i + 1).split('\t');
        // The export rewrites cells that would break the layout or run as formulas, so the
        // service's title goes through the same step before it is compared.
        QCOMPARE(cells.first(), SheetExport::CellText(article.at(i).toObject().value("title").toString()));
        QCOMPARE(cells.at(8), article.at(i).toObject().value("url").toString());
    }
    QVERIFY2(VideoFiles().isEmpty(), "an export alone downloads nothing");

    // A folder that is not there: its own exit code and the reason.
    const CliResult refused = Run({"search", "--account", DemoAccount, "--password-stdin", "--count", "1", "--export",
                                   m_sandbox->filePath("absent/result.xls")},
                                  (DemoPassword + "\n").toUtf8());
    // A failed export has a code of its own, apart from 2 for bad arguments and 3 for the sign-in.
    QCOMPARE(refused.exitCode, 4);
    QVERIFY2(QString::fromUtf8(refused.err).contains(QStringLiteral("导出失败")), refused.err.constData());
}

// Only the ending of the name differs between the rows; the arguments and the expected cells are
// the same.
void TestCliEndToEnd::exportTypeComesFromTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("workbook") << "result.xlsx";
    QTest::newRow("csv") << "result.csv";
}

void TestCliEndToEnd::exportTypeComesFromTheName()
{
    QFETCH(QString, name);
    const QString path = m_sandbox->filePath(name);
    const CliResult result = Run({"search", "--account", DemoAccount, "--password-stdin", "--count", "3", "--export", path},
                                 (DemoPassword + "\n").toUtf8());
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // Reading back through SheetReader lets one set of checks serve both file types without
    // looking at their bytes.
    const SheetContent content = SheetReader::Create()->Read(path);
    QCOMPARE(int(content.error), int(SheetError::None));
    QCOMPARE(content.rows.size(), 4);
    QCOMPARE(content.rows.first(), (QStringList{"标题", "播放", "评论", "点赞", "领域", "作者", "时长", "时间", "链接"}));
    CatalogueQuery::Form form;
    const QJsonArray article = ServiceClient()
                                   .ParseReplyObject(ServiceClient().HttpGet(CatalogueQuery::PageUrl(form, 1)))
                                   .value("mess").toObject().value("article").toArray();
    for (int i = 0; i < 3; ++i) {
        const QJsonObject video = article.at(i).toObject();
        // Compared with the title as the service gives it, without CellText, unlike the .xls test.
        // value() gives an empty string for a missing column, so a short row fails the comparison
        // instead of stopping the program.
        QCOMPARE(content.rows.at(i + 1).value(0), video.value("title").toString());
        // toVariant() turns a number into text as well as a string; toString() on a JSON number
        // would give an empty string.
        QCOMPARE(content.rows.at(i + 1).value(1), video.value("go_detail_count").toVariant().toString());
        QCOMPARE(content.rows.at(i + 1).value(7), video.value("behot_time").toString());
        QCOMPARE(content.rows.at(i + 1).value(8), video.value("url").toString());
    }
}

// A single run both downloads and exports, so the same two videos must show up as files and as
// rows.
void TestCliEndToEnd::followedAuthorsVideosDownloadAndExport()
{
    // The demo member follows a few authors from the start.
    const QString path = m_sandbox->filePath("followed.xls");
    const CliResult result = Run({"followed", "--account", DemoAccount, "--password-stdin", "--count", "2", "--download",
                                  SaveDir(), "--export", path, "--json"},
                                 (DemoPassword + "\n").toUtf8());
    QVERIFY2(result.exitCode == 0, result.out.constData());
    QCOMPARE(result.events.last().value("finished").toInt(), 2);
    QCOMPARE(VideoFiles().size(), 2);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QTextCodec::codecForName("GB18030")->toUnicode(file.readAll()).split("\r\n");
    // The heading line and two rows.
    QCOMPARE(lines.size(), 3);
    // The fifth column is the platform here, where the search export has the field of interest.
    QVERIFY2(lines.first().startsWith(QStringLiteral("标题\t播放\t评论\t点赞\t平台\t")), qPrintable(lines.first()));

    // An author the member does not follow has no videos: nothing to do, no failure.
    const CliResult none = Run({"followed", "--account", DemoAccount, "--password-stdin", "--author", "999999", "--download",
                                SaveDir(), "--json"},
                               (DemoPassword + "\n").toUtf8());
    // The exit code is 0, and the two files from the first run are still the only ones.
    QVERIFY2(none.exitCode == 0, none.out.constData());
    QCOMPARE(VideoFiles().size(), 2);
}

void TestCliEndToEnd::stoppedServiceIsASignInOrServiceFailure()
{
    // A port nobody listens on: the sign-in gets no answer.
    m_sandbox->useService(QStringLiteral("http://127.0.0.1:9"));
    const CliResult result = Run({"search", "--account", DemoAccount, "--password-stdin", "--download", SaveDir()},
                                 (DemoPassword + "\n").toUtf8());
    QCOMPARE(result.exitCode, 3);
    QVERIFY2(QString::fromUtf8(result.err).contains(QStringLiteral("网络错误")), result.err.constData());
    QVERIFY(VideoFiles().isEmpty());
}

// Run cannot be used here, because the phone has to act while the program is still waiting. The
// test starts the process itself, waits until the code is shown, plays the phone's part and then
// follows what the sign-in leaves for later runs.
void TestCliEndToEnd::qrLoginIsRememberedForTheNextRun()
{
    QProcess process;
    process.setWorkingDirectory(m_sandbox->path());
    process.start(QStringLiteral(BRINDLEX_CLI_BIN), {"login", "--qr", "--json"});
    QVERIFY(process.waitForStarted());
    QString address;
    QByteArray err;
    // The drawing on the terminal is the code itself, not only its address.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        // This block is called again and again until it returns true. Each read hands over only
        // new bytes, so they are gathered in err, and canReadLine keeps half a JSON line from
        // being parsed.
        err += process.readAllStandardError();
        while (process.canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(process.readLine()).object();
            if (event.value("event") == "qr")
                address = event.value("address").toString();
        }
        // U+2580 is the upper half block, taken as the sign that a code was drawn. The whole of
        // err is decoded each time, so a character split between two reads is whole by the next
        // round. The address and the drawing may arrive in either order.
        return !address.isEmpty() && QString::fromUtf8(err).contains(QChar(0x2580));
    }(), 30000);
    QVERIFY2(address.startsWith(m_service->url("/user/weixin_scan.php?uuid=")), qPrintable(address));

    // The phone app opens the address and picks the WeChat user.
    QVERIFY(!Fetch(address + "&wx=o_brindlex_demo_phone").isEmpty());
    // The program learns of the confirmation at one of its next polls and then has to end by
    // itself.
    QVERIFY(process.waitForFinished(30000));
    err += process.readAllStandardError();
    QVERIFY2(process.exitCode() == 0, err.constData());
    // The lines read while waiting are already taken out, so this sees only what was printed after
    // them.
    if (QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("无法记住")))
        QSKIP("no secret store in this session: a QR sign-in cannot be remembered");
    const QString stored = QSettings(m_sandbox->settingsFile(), QSettings::IniFormat).value("/Cli/qrToken").toString();
    QVERIFY2(ProtectedValue::IsProtected(stored), "the member token is kept only in protected form");

    // The next run signs in from it: a member request of that user is served.
    const CliResult followed = Run({"followed", "--count", "1", "--download", SaveDir(), "--json"});
    QVERIFY2(followed.exitCode == 0, followed.out.constData());
    // A rejected token is looked for by its message too, so an exit code of 0 alone does not pass.
    QVERIFY2(!followed.out.contains(QStringLiteral("登录已失效").toUtf8()), followed.out.constData());

    // A password sign-in takes its place.
    QCOMPARE(Run({"login", "--account", DemoAccount, "--password-stdin"}, (DemoPassword + "\n").toUtf8()).exitCode, 0);
    // The token has to go, so that one remembered sign-in is left and not two that could belong to
    // different users.
    QVERIFY(QSettings(m_sandbox->settingsFile(), QSettings::IniFormat).value("/Cli/qrToken").toString().isEmpty());
}

void TestCliEndToEnd::qrLoginThatCannotFinishSaysWhy_data()
{
    QTest::addColumn<bool>("realPicture");
    QTest::addColumn<QByteArray>("poll");
    QTest::addColumn<QString>("says");
    QTest::newRow("expired") << true << QByteArray(R"({"state":2,"mess":"二维码已过期"})") << QStringLiteral("二维码已过期");
    QTest::newRow("service gone while waiting") << true << QByteArray() << QStringLiteral("网络错误");
    QTest::newRow("picture that holds no code") << false << QByteArray(R"({"state":0})") << QStringLiteral("无法识别");
}

// A FixtureServer takes the place of the service so that each step of the sign-in can be given a
// chosen answer: the request for a code, the picture, and the polls.
void TestCliEndToEnd::qrLoginThatCannotFinishSaysWhy()
{
    QFETCH(bool, realPicture);
    QFETCH(QByteArray, poll);
    QFETCH(QString, says);
    // A real code picture, from the local service.
    const QJsonObject qr = ServiceClient()
                               .ParseReplyObject(ServiceClient().HttpGet(m_service->url("/user/send_weixin.php")))
                               .value("datas").toObject();
    // The replacement starts like a PNG file but holds no picture, so there is nothing to read a
    // code from.
    const QByteArray picture = realPicture ? Fetch(qr.value("image").toString()) : QByteArray("\x89PNG not really");
    QVERIFY(!picture.isEmpty());

    FixtureServer server;
    server.setReply("/user/send_weixin.php",
                    FixtureServer::json(R"({"state":1,"datas":{"uuid":7,"image":")" + server.url("/qr.png").toUtf8() + R"("}})"));
    FixtureServer::Reply png;
    png.body = picture;
    png.contentType = "image/png";
    server.setReply("/qr.png", png);
    if (poll.isEmpty()) {
        FixtureServer::Reply silent;
        // With no poll answered, the wait has to end through the limit on unanswered polls, which
        // the short interval from init brings on quickly.
        silent.status = 503;
        server.setReply("/user/check_login.php", silent);
    } else {
        server.setReply("/user/check_login.php", FixtureServer::json(poll));
    }
    m_sandbox->useService(server.url());
    const CliResult result = Run({"login", "--qr"});
    QCOMPARE(result.exitCode, 3);
    // Run without --json, so the reason is expected on standard error.
    QVERIFY2(QString::fromUtf8(result.err).contains(says), result.err.constData());
}

// Any video of an author can stand for that author, so the first one of the page supplies both the
// link given to the program and the name expected in the rows.
void TestCliEndToEnd::authorVideosDownloadAndExport()
{
    CatalogueQuery::Form form;
    form.platformId = 2;
    const QJsonObject video = ServiceClient()
                                  .ParseReplyObject(ServiceClient().HttpGet(CatalogueQuery::PageUrl(form, 1)))
                                  .value("mess").toObject().value("article").toArray().first().toObject();
    const QString author = video.value("author_name").toString();
    QVERIFY(!author.isEmpty());

    // Every video of the author into the export, the first three downloaded.
    const QString path = m_sandbox->filePath("author.csv");
    // No --count is given, so the export is not limited to a number of videos.
    const CliResult all = Run({"author", video.value("url").toString(), "--account", DemoAccount, "--password-stdin",
                               "--export", path},
                              (DemoPassword + "\n").toUtf8());
    QVERIFY2(all.exitCode == 0, all.err.constData());
    const SheetContent content = SheetReader::Create()->Read(path);
    QCOMPARE(int(content.error), int(SheetError::None));
    // More than three rows including the headings means at least three videos, which the download
    // of three below relies on.
    QVERIFY(content.rows.size() > 3);
    // The author page's file: its 13 headings, and each row as a freshly
    // crawled table row shows it (the link cell's text, the hidden link last).
    QCOMPARE(content.rows.first(), (QStringList{"标题", "播放", "评论", "点赞", "领域", "作者", "时长", "时间", "链接",
                                                "下载状态", "大小", "速度", "隐藏链接"}));
    // The row is found by its hidden link, so its place in the list does not matter. If no row has
    // that link this stays empty and the comparison below fails.
    QStringList videoRow;
    for (int i = 1; i < content.rows.size(); ++i) {
        QCOMPARE(content.rows.at(i).value(5), author);
        if (content.rows.at(i).value(12) == video.value("url").toString())
            videoRow = content.rows.at(i);
    }
    // Works alike for counts sent as JSON numbers and for those sent as strings.
    const auto text = [&video](const char *key) { return video.value(QLatin1String(key)).toVariant().toString(); };
    // The cells after the time are fixed starting values, since nothing has been downloaded in
    // this run: the link cell's caption, "not started", and zero for size and speed.
    QCOMPARE(videoRow, (QStringList{text("title"), text("go_detail_count"), text("comments_count"), text("digg_count"),
                                    text("tag_c"), author, text("durationStr"), text("behot_time"), "查看链接", "未开始",
                                    "0B", "0kb/s", text("url")}));

    const CliResult some = Run({"author", video.value("url").toString(), "--account", DemoAccount, "--password-stdin",
                                "--count", "3", "--download", SaveDir(), "--json"},
                               (DemoPassword + "\n").toUtf8());
    QVERIFY2(some.exitCode == 0, some.out.constData());
    QCOMPARE(some.events.last().value("finished").toInt(), 3);
    QCOMPARE(VideoFiles().size(), 3);
    // Row 0 holds the headings. The files must belong to the first three rows of the export, so
    // both runs have to take the author's videos in the same order.
    for (int i = 1; i <= 3; ++i)
        QVERIFY2(QFileInfo::exists(BatchFiles::FileTarget(SaveDir(), content.rows.at(i).value(0), {}, false).path),
                 qPrintable(content.rows.at(i).value(0)));
}

// The same command runs three times, with no platform cookie, with an outdated one and with a
// valid one, so the stored cookie is all that changes between the outcomes.
void TestCliEndToEnd::authorOnALoginPlatformUsesTheStoredCookie()
{
    // A followed Kuaishou author: the service asks for the platform login.
    QVERIFY(!m_service->signInDemoMember().isEmpty());
    const QString link = ServiceClient()
                             .ParseReplyObject(ServiceClient().HttpGet(m_service->url(
                                 "/authorshoulu/get_all_user_video.php?platform=8&phone=" + DemoAccount)))
                             .value("mess").toObject().value("article").toArray().first().toObject()
                             .value("url").toString();
    // Makes sure the link belongs to a platform that asks for a login; with any other the first
    // run below would have nothing to refuse.
    QVERIFY(link.contains("kuaishou"));
    const QStringList args{"author", link, "--account", DemoAccount, "--password-stdin", "--count", "2",
                           "--download", SaveDir()};
    const QByteArray password = (DemoPassword + "\n").toUtf8();

    // No platform login stored: one line says to sign in in the program first.
    const CliResult none = Run(args, password);
    QCOMPARE(none.exitCode, 3);
    // The newline at the end would leave an empty last piece; dropping empty parts makes last()
    // the line with the reason.
    const QStringList lines = QString::fromUtf8(none.err).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.last().contains(QStringLiteral("登录该平台")), none.err.constData());
    QVERIFY(VideoFiles().isEmpty());

    PlatformLogin::WriteCookie("kuaishou.web.passToken=stale");
    // Reading the cookie straight back shows whether the session can store one at all. Without a
    // store the remaining two runs cannot be tested.
    if (PlatformLogin::ReadCookie().isEmpty())
        QSKIP("no secret store in this session: a platform cookie cannot be stored");
    // A login the service no longer knows: its reason, and the stored cookie
    // is left for the program to replace.
    const CliResult stale = Run(args, password);
    QCOMPARE(stale.exitCode, 3);
    QVERIFY2(QString::fromUtf8(stale.err).contains(QStringLiteral("平台登录已失效")), stale.err.constData());
    QCOMPARE(PlatformLogin::ReadCookie(), QStringLiteral("kuaishou.web.passToken=stale"));

    // Signed in to the platform's login page as the program's window would be.
    const QUrl base(m_service->baseUrl());
    httplib::Client client(base.host().toStdString(), base.port());
    const httplib::Result signedIn = client.Post("/platform/kuaishou/login.php", "account=13800138000&password=demo1234",
                                                 "application/x-www-form-urlencoded");
    QVERIFY(signedIn);
    // Keeps only the name and value before the first ";", since the attributes after it are not
    // part of the cookie: "n=v; Path=/" becomes "n=v".
    const QString session = QString::fromStdString(signedIn->get_header_value("Set-Cookie")).section(';', 0, 0);
    QVERIFY(session.startsWith("kuaishou.web.passToken="));
    // The session comes second, after another pair, so this also shows that it need not stand
    // first in the stored text.
    PlatformLogin::WriteCookie("did=web_1;" + session);
    const CliResult crawled = Run(args, password);
    QVERIFY2(crawled.exitCode == 0, crawled.err.constData());
    QCOMPARE(VideoFiles().size(), 2);
}

// The process is started by hand, as in the QR test, because the signal has to arrive during the
// downloads. The first half checks how the program stops and what it leaves, the second half that
// a plain repeat completes the work.
void TestCliEndToEnd::interruptThenTheSameCommandGivesEveryFileWhole()
{
    // Slow media (34 KB files at 20 KB/s, so each takes over 1.5 s), one at a
    // time, so Ctrl-C lands with one file whole and the next in the middle.
    ServiceClient().HttpGet(m_service->url(QStringLiteral("/test/faults?fault_rate=20000")));
    const QStringList args{"search", "--account", DemoAccount, "--password-stdin", "--download", SaveDir(),
                           "--count", "3", "--threads", "1", "--json"};
    const QByteArray password = (DemoPassword + "\n").toUtf8();
    QProcess process;
    process.setWorkingDirectory(m_sandbox->path());
    process.start(QStringLiteral(BRINDLEX_CLI_BIN), args);
    QVERIFY(process.waitForStarted());
    process.write(password);
    process.closeWriteChannel();
    // Adds up the sizes of the unfinished files and gives 0 when there are none. It is used before
    // the signal, after the program has ended and after the second run.
    const auto partialBytes = [this] {
        qint64 total = 0;
        QDirIterator it(SaveDir(), {QStringLiteral("*.mp4.part")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            total += QFileInfo(it.next()).size();
        return total;
    };
    // Both conditions must hold at the same moment: one video complete and the next already begun.
    QTRY_VERIFY_WITH_TIMEOUT(VideoFiles().size() == 1 && partialBytes() > 0, 60000);
    ::kill(process.processId(), SIGINT);
    QVERIFY(process.waitForFinished(30000));
    // A program killed by the signal would report a crash here. A normal exit with 130, which is
    // 128 plus the signal's number 2, shows that it caught the signal and ended by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 130);
    const QList<QJsonObject> events = Events(process.readAllStandardOutput());
    QVERIFY(!events.isEmpty());
    // An interrupted run still closes its output with the summary event, so a reader of the events
    // learns how it ended.
    QCOMPARE(events.last().value("event").toString(), QStringLiteral("done"));
    QVERIFY(events.last().value("interrupted").toInt() > 0);
    QVERIFY2(partialBytes() > 0, "the partial file stays for the next run");

    // The same command again: the whole file is recognised, the partial one
    // resumed, the third fetched; nothing is downloaded twice.
    ServiceClient().HttpGet(m_service->url(QStringLiteral("/test/faults?reset=1")));
    const CliResult again = Run(args, password);
    QVERIFY2(again.exitCode == 0, again.out.constData());
    // The arguments hold no --skip-existing, so the program has to recognise the whole file
    // without being told. One skipped and two finished make up the three of --count.
    QCOMPARE(again.events.last().value("skipped").toInt(), 1);
    QCOMPARE(again.events.last().value("finished").toInt(), 2);
    QCOMPARE(partialBytes(), 0);

    const QMap<QString, QString> media = MediaByTitle(FirstCatalogueLinks(3));
    QStringList expected;
    for (auto it = media.cbegin(); it != media.cend(); ++it)
        expected.append(BatchFiles::FileTarget(SaveDir(), it.key(), {}, false).path);
    // The map goes by title, while VideoFiles is sorted by path; sorting the paths makes the two
    // lists comparable.
    expected.sort();
    QCOMPARE(VideoFiles(), expected); // no "T (2).mp4"
    for (auto it = media.cbegin(); it != media.cend(); ++it) {
        QFile file(BatchFiles::FileTarget(SaveDir(), it.key(), {}, false).path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // Comparing all bytes also covers the place where the resumed file was joined: a gap or a
        // repeated stretch there would show.
        QVERIFY2(file.readAll() == Fetch(it.value()), qPrintable(file.fileName()));
    }
}

// Runs on a QCoreApplication, so no display is needed, while the waiting macros and QProcess still
// have an event loop.
QTEST_GUILESS_MAIN(TestCliEndToEnd)
#include "tst_endtoend.moc"
