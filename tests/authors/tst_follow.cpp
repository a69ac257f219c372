/*
 * Checks the threads that follow and unfollow an author: which signal and text each reports for a
 * given reply, and whether its form values arrive intact. Two helpers run one thread to its end
 * and fold its signals into a single string, so a missing or doubled report fails the same
 * comparison as a wrong text. Most tests script the reply through a fixture server reached via the
 * sandbox. The last one follows and unfollows on the local service, where each step depends on the
 * state the previous one left.
 */
#include "AddAuthorUserInfoThread.h"
#include "AuthorRequests.h"
#include "AuthorTesting.h"
#include "SearchWords.h"
#include "Comm.h"
#include "DeleteAuthorUserinfoThread.h"
#include "FixtureServer.h"
#include "LocalService.h"
#include "SandboxDir.h"
#include "Timing.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString FollowPath = QStringLiteral("/authorshoulu/add_author_user.php");
const QString UnfollowPath = QStringLiteral("/authorshoulu/delete_author_user.php");

// "error:TEXT" or "wan:TEXT" for the one report of a follow thread.
QString FollowOutcome(const QString &link, const QString &tags)
{
    AddAuthorUserInfoThread follow(link, tags);
    // Both spies are attached before start(), since the thread may report at once. They record in
    // the emitting thread and need no event loop during wait().
    QSignalSpy refused(&follow, &AddAuthorUserInfoThread::Send2Error);
    QSignalSpy accepted(&follow, &AddAuthorUserInfoThread::Send2Wan);
    follow.start();
    if (!follow.wait(30000))
        return QStringLiteral("no end");
    // Catches silence, a repeated signal, and both signals together; a sum of 1 leaves exactly one
    // spy with an entry to read below.
    if (refused.count() + accepted.count() != 1)
        return QStringLiteral("not one report");
    return refused.count() ? "error:" + refused.first().first().toString() : "wan:" + accepted.first().first().toString();
}

// An empty string is a valid result here, the expected text of a failed request, so a missing
// report gets a text of its own.
QString UnfollowOutcome(const QString &authorId)
{
    DeleteAuthorUserinfoThread unfollow(authorId);
    QSignalSpy told(&unfollow, &DeleteAuthorUserinfoThread::Send2Mess);
    unfollow.start();
    if (!unfollow.wait(30000) || told.count() != 1)
        return QStringLiteral("no single report");
    return told.first().first().toString();
}

}

class TestFollow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Timing::set(Timing::scaled(100));
        AuthorTesting::UseMember();
    }

    void followReportsTheServiceText_data();
    void followReportsTheServiceText();
    void followSendsLinkAndChipsIntact();
    void unfollowReportsWhateverTheServiceSays_data();
    void unfollowReportsWhateverTheServiceSays();
    void followAndUnfollowOnTheLocalService();
};

void TestFollow::followReportsTheServiceText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("refused") << QByteArray(R"({"state":2,"mess":"该作者已在收录列表中"})") << "error:该作者已在收录列表中";
    QTest::newRow("accepted") << QByteArray(R"({"state":1,"mess":"收录成功"})") << "wan:收录成功";
    // Only a numeric 2 is a refusal; the same digit as text goes to the accepting signal.
    QTest::newRow("state \"2\" as text counts as accepted") << QByteArray(R"({"state":"2","mess":"x"})") << "wan:x";
    // An empty reply is served as HTTP 500. The thread still reports through the accepting signal,
    // with nothing after "wan:".
    QTest::newRow("failed request: accepted, empty text") << QByteArray() << "wan:";
}

void TestFollow::followReportsTheServiceText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply(FollowPath, reply.isEmpty() ? FixtureServer::json("", 500) : FixtureServer::json(reply));
    QCOMPARE(FollowOutcome("https://www.ixigua.com/home/1", QString()), outcome);
}

void TestFollow::followSendsLinkAndChipsIntact()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply(FollowPath, FixtureServer::json(R"({"state":1,"mess":"ok"})"));
    // '?', '&', '=' and '#' all have a meaning in forms or addresses; sent bare, "&y=2#top" would
    // be split off from authorUrl.
    const QString link = QStringLiteral("https://v.example.com/a?x=1&y=2#top");
    // Each chip is followed by '|', the last one too: the two words become "娱乐|领域|", while the
    // empty list in the next call gives an empty value.
    QCOMPARE(FollowOutcome(link, SearchWords::SearchValue({"娱乐", "领域"})), QStringLiteral("wan:ok"));
    QCOMPARE(FollowOutcome(link, SearchWords::SearchValue({})), QStringLiteral("wan:ok"));

    const QList<FixtureServer::Request> sent = server.requests(FollowPath);
    QCOMPARE(sent.size(), 2);
    const QUrlQuery form = sent.first().form();
    QCOMPARE(form.queryItemValue("phone"), QStringLiteral("13800138000"));
    QCOMPARE(form.queryItemValue("vipTime"), QStringLiteral("12"));
    QCOMPARE(form.queryItemValue("authorUrl", QUrl::FullyDecoded), link);
    QCOMPARE(form.queryItemValue("authorTag", QUrl::FullyDecoded), QStringLiteral("娱乐|领域|"));
    // Checked on the raw body because queryItemValue() returns an empty string for a missing item
    // as well. This shows that authorTag is sent even without chips, and as the last item.
    QVERIFY(sent.last().body.endsWith("&authorTag="));
}

void TestFollow::unfollowReportsWhateverTheServiceSays_data()
{
    // There is no accepted or refused side here: states 1 and 2 both come out as plain text, and a
    // failed request as an empty one.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("done") << QByteArray(R"({"state":1,"mess":"删除成功"})") << "删除成功";
    QTest::newRow("refused") << QByteArray(R"({"state":2,"mess":"该作者不在收录列表中"})") << "该作者不在收录列表中";
    QTest::newRow("failed request") << QByteArray() << "";
}

void TestFollow::unfollowReportsWhateverTheServiceSays()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply(UnfollowPath, reply.isEmpty() ? FixtureServer::json("", 500) : FixtureServer::json(reply));
    // An id with '&' and '=' tests the encoding; unescaped, the form would carry authorId "17" and
    // a stray item x.
    QCOMPARE(UnfollowOutcome("17&x=1"), text);
    const QUrlQuery form = server.requests(UnfollowPath).first().form();
    QCOMPARE(form.queryItemValue("authorId", QUrl::FullyDecoded), QStringLiteral("17&x=1"));
    QCOMPARE(form.queryItemValue("vipTime"), QStringLiteral("12"));
}

void TestFollow::followAndUnfollowOnTheLocalService()
{
    LocalService service;
    QVERIFY2(service.isReady(), qPrintable(service.errorString()));
    const AuthorTesting::MemberSandbox sandbox(service);
    QVERIFY(sandbox.signedIn);
    const Comm comm;
    // A video of a platform the demo member does not follow yet.
    const QJsonObject video = AuthorTesting::FirstListedVideo(service, "/get_new_video.php?pingtai=3");
    // An empty link would make the follow steps below meaningless, so the test ends here if the
    // listing gave none.
    QVERIFY(!video.value("url").toString().isEmpty());

    // Only the accepting side is checked, not its wording. The second call with the same link must
    // be refused, which shows that the first one was stored.
    QVERIFY(FollowOutcome(video.value("url").toString(), SearchWords::SearchValue({"娱乐", "领域"})).startsWith("wan:"));
    QCOMPARE(FollowOutcome(video.value("url").toString(), QString()), QStringLiteral("error:该作者已在收录列表中"));

    // The follow reports a text but no id, so the id needed for unfollowing is looked up in the
    // member's author list by the video's author name.
    const QByteArray page = comm.HttpPost(service.url("/authorshoulu/get_all_user_author.php"),
                                          "phone=13800138000&vipTime=12&pageCount=1");
    const QJsonArray authors = comm.ParseReplyObject(page).value("mess").toArray();
    QString authorId;
    for (const QJsonValue &author : authors)
        if (author["authorName"].toString() == video.value("author_name").toString())
            authorId = author["id"].toString();
    // Without a match the unfollow calls would run with an empty id and their texts would say
    // nothing about this author.
    QVERIFY(!authorId.isEmpty());
    // Order matters: the first call removes the entry and the second, with the same id, must find
    // it gone.
    QCOMPARE(UnfollowOutcome(authorId), QStringLiteral("删除成功"));
    QCOMPARE(UnfollowOutcome(authorId), QStringLiteral("该作者不在收录列表中"));
}

QTEST_GUILESS_MAIN(TestFollow)
#include "tst_follow.moc"
