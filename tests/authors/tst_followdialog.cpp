/*
 * Drives the dialog for following an author by link against a local fixture server and checks the
 * overlay text, the refresh signal and the posted form. A test points the sandbox at its own
 * server, shows the dialog and calls addUserAuthor(); the two that expect a request first set the
 * reply and fill the link field, found by object name. The reply comes in through the event loop,
 * so checks on its outcome wait for it.
 */
#include "AuthorTesting.h"
#include "FixtureServer.h"
#include "Loading.h"
#include "SandboxDir.h"
#include "ShowAddAuthorLink.h"
#include "Timing.h"
#include "VideoLineEditWidget.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString FollowPath = QStringLiteral("/authorshoulu/add_author_user.php");

// Joins the texts of all overlays, so comparing with a single text also proves that no second one
// is up: two would read "a|b".
QString OverlayText()
{
    return AuthorTesting::OverlayTexts().join('|');
}

// A failed QVERIFY leaves this helper but not the calling test; the caller's check of TagTexts()
// then catches the missing chip.
void AddChip(VideoLineEditWidget *tags, const QString &text)
{
    QLineEdit *field = tags->findChild<QLineEdit *>();
    QVERIFY(field);
    field->setFocus();
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
}

}

class TestFollowDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        Timing::set(Timing::scaled(100));
        AuthorTesting::UseMember();
    }

    void emptyLinkSendsNothing();
    void followWithChipsRefreshesThePage();
    void refusedFollowShowsTheTextOnly();
};

void TestFollowDialog::emptyLinkSendsNothing()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    ShowAddAuthorLink dialog;
    dialog.show();
    dialog.addUserAuthor();
    QCOMPARE(OverlayText(), QStringLiteral("要抓取的链接不能为空"));
    // Gives a request sent by mistake time to arrive before the check that there is none.
    QTest::qWait(50);
    QVERIFY(server.requests(FollowPath).isEmpty());
}

void TestFollowDialog::followWithChipsRefreshesThePage()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    // Here the state is the string "2" and a refresh follows; the number 2 in
    // refusedFollowShowsTheTextOnly() gives none.
    server.setReply(FollowPath, FixtureServer::json(R"({"state":"2","mess":"收录成功"})"));
    ShowAddAuthorLink dialog;
    dialog.show();
    QSignalSpy refresh(&dialog, &ShowAddAuthorLink::Send2Refresh);
    dialog.findChild<QLineEdit *>("authorUrl")->setText("https://v.example.com/a?x=1&y=2");
    auto *tags = dialog.findChild<VideoLineEditWidget *>("authorTag");
    AddChip(tags, "娱乐");
    AddChip(tags, "领域");
    QCOMPARE(tags->TagTexts(), (QStringList{"娱乐", "领域"}));
    dialog.addUserAuthor();
    // Has to be checked before the event loop runs again, since the reply replaces this text.
    QCOMPARE(OverlayText(), QStringLiteral("请求作者中"));
    QTRY_COMPARE(refresh.count(), 1);
    QCOMPARE(OverlayText(), QStringLiteral("收录成功"));
    const QUrlQuery form = server.requests(FollowPath).first().form();
    // A separator follows each chip, the last one too.
    QCOMPARE(form.queryItemValue("authorTag", QUrl::FullyDecoded), QStringLiteral("娱乐|领域|"));
    // The link holds its own "&"; sent unencoded, "y=2" would become a form field of its own.
    QCOMPARE(form.queryItemValue("authorUrl", QUrl::FullyDecoded), QStringLiteral("https://v.example.com/a?x=1&y=2"));
    // The dialog keeps its input for the next author.
    QCOMPARE(dialog.findChild<QLineEdit *>("authorUrl")->text(), QStringLiteral("https://v.example.com/a?x=1&y=2"));
}

void TestFollowDialog::refusedFollowShowsTheTextOnly()
{
    FixtureServer server;
    const SandboxDir sandbox;
    sandbox.useService(server.url());
    server.setReply(FollowPath, FixtureServer::json(R"({"state":2,"mess":"该作者已在收录列表中"})"));
    ShowAddAuthorLink dialog;
    dialog.show();
    QSignalSpy refresh(&dialog, &ShowAddAuthorLink::Send2Refresh);
    dialog.findChild<QLineEdit *>("authorUrl")->setText("https://v.example.com/a");
    dialog.addUserAuthor();
    QTRY_COMPARE(OverlayText(), QStringLiteral("该作者已在收录列表中"));
    QCOMPARE(refresh.count(), 0);
    // Without chips the tag field is still sent, empty and last in the body.
    QVERIFY(server.requests(FollowPath).first().body.endsWith("&authorTag="));
}

QTEST_MAIN(TestFollowDialog)
#include "tst_followdialog.moc"
