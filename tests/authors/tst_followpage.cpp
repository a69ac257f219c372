/*
 * Tests the page of followed authors against a local service: paging, crawling and downloading
 * videos, refused folder choices, deleting an author and losing the service. Tests sign in through
 * a MemberSandbox, trigger the page's slots directly and read the results from child widgets found
 * by object name. Prompts are answered with Yes and recorded, and finished downloads are counted
 * through a replaced sound player, so nothing waits for a user. Lists and downloads arrive later,
 * hence the waiting checks.
 */
#include "AuthorTesting.h"
#include "FinishSound.h"
#include "Loading.h"
#include "LocalService.h"
#include "Prompt.h"
#include "RightFollowAuthor.h"
#include "SandboxDir.h"
#include "ShowVideoNum.h"
#include "Timing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

namespace {

using AuthorTesting::OverlayTexts;

ShowVideoNum *DialogOf()
{
    return AuthorTesting::TopLevel<ShowVideoNum>();
}

using AuthorTesting::MemberSandbox;

}

class TestFollowPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Timing::set(Timing::scaled(100));
        // The player adds to the counter instead of making a sound, which lets a test wait for the
        // end of a batch.
        FinishSound::SetPlayer([this](const QString &, double) { ++chimes; });
        // When this fails, QtTest runs none of the test functions.
        QVERIFY2(service.isReady(), qPrintable(service.errorString()));
    }
    // Prompt history, answer and chime counter are shared state; resetting them before each test
    // lets checks such as first(), isEmpty() and a count of exactly 1 refer to that test alone.
    void init()
    {
        Prompt::ClearHistory();
        Prompt::SetAnswerer([](const Prompt::Shown &) { return QMessageBox::Yes; });
        AuthorTesting::UseMember();
        chimes = 0;
    }

    void authorListPagesStayInRange();
    void collectedVideosDownloadIntoAuthorFolders();
    void bothFolderChoicesAreRefused();
    void listLoadsWhenFirstShown();
    void lostServiceKeepsTheList();
    // QtTest runs the slots in the order declared here, so the test that deletes an author comes
    // after those that expect four.
    void unfollowReloadsTheList();

private:
    // Shared by the tests except lostServiceKeepsTheList(), which kills a service of its own.
    LocalService service;
    int chimes = 0;
};

void TestFollowPage::authorListPagesStayInRange()
{
    const MemberSandbox sandbox(service);
    QVERIFY(sandbox.signedIn);
    RightFollowAuthor page;
    auto *authors = page.findChild<QTableWidget *>("AuthorListTableWidget");
    auto *current = page.findChild<QLineEdit *>("currentPage");
    page.RefreshAuthorUser();
    QTRY_COMPARE(authors->rowCount(), 4);
    QCOMPARE(page.findChild<QLabel *>("zountCount")->text(), QStringLiteral("1"));
    // One entry more than there are authors; the download test therefore picks index 1, not 0, to
    // get an author's name.
    QCOMPARE(page.findChild<QComboBox *>("comboBox_4")->count(), 5);
    QVERIFY(!authors->item(0, 6)->text().isEmpty());

    page.send_page_nextPage();   // on the last page: stays there
    QCOMPARE(current->text(), QStringLiteral("1"));
    QTRY_COMPARE(authors->rowCount(), 4);
    page.send_page_pregPage();   // on page 1: stays there
    QCOMPARE(current->text(), QStringLiteral("1"));
    // A typed page beyond the end is pulled back: with one page in the list, 7 becomes 1 and not
    // 8.
    current->setText("7");
    page.send_page_nextPage();
    QCOMPARE(current->text(), QStringLiteral("1"));
}

void TestFollowPage::collectedVideosDownloadIntoAuthorFolders()
{
    const MemberSandbox sandbox(service);
    QVERIFY(sandbox.signedIn);
    QDir(sandbox.path()).mkpath("videos");
    RightFollowAuthor page;
    page.RefreshAuthorUser();
    auto *author = page.findChild<QComboBox *>("comboBox_4");
    QTRY_COMPARE(author->count(), 5);
    author->setCurrentIndex(1);
    const QString authorName = author->currentText();
    page.findChild<QLineEdit *>("fileCode")->setText(sandbox.filePath("videos"));
    page.findChild<QCheckBox *>("fileCreateAuthor")->setChecked(true);
    page.findChild<QCheckBox *>("fileAddbofang")->setChecked(true);

    page.send_crawle();
    // Emitting the dialog's signal takes the place of the user's click. It must follow
    // send_crawle(), after which DialogOf() is expected to find the dialog.
    emit DialogOf()->Send2StatrCrawle();
    auto *videos = page.findChild<QTableWidget *>("VideoListTableWidget");
    QTRY_VERIFY_WITH_TIMEOUT(DialogOf()->findChild<QLabel *>("stateLabel")->text().startsWith(QStringLiteral("抓取已完成")), 30000);
    // Read only once the crawl reports its end, as rows are still being added until then; the same
    // number must appear in the closing text.
    const int rows = videos->rowCount();
    QCOMPARE(DialogOf()->findChild<QLabel *>("stateLabel")->text(), QStringLiteral("抓取已完成，共%1条").arg(rows));
    QVERIFY(rows > 0);
    for (int row = 0; row < rows; ++row)
        QCOMPARE(videos->item(row, 5)->text(), authorName);

    page.StatrDownVideo();
    // One chime for the whole batch, not one per file.
    QTRY_COMPARE_WITH_TIMEOUT(chimes, 1, 60000);
    int files = 0;
    // Counts matches directly inside the author's folder, without subfolders; next() in the loop
    // step moves the iterator on.
    for (QDirIterator it(sandbox.filePath("videos/" + authorName), {"*.mp4"}, QDir::Files); it.hasNext(); it.next())
        ++files;
    // Videos saved under the same name would overwrite each other and leave fewer files than rows.
    QCOMPARE(files, rows);
    for (int row = 0; row < rows; ++row) {
        // A row's last progress report may come in just after the end of its task.
        QTRY_COMPARE(videos->item(row, 9)->text(), QStringLiteral("100%"));
        // With fileAddbofang checked, the file name starts with the text of column 1: a cell
        // reading 500 needs a file matching "500_*".
        const QString name = videos->item(row, 1)->text() + "_";
        QVERIFY2(!QDir(sandbox.filePath("videos/" + authorName)).entryList({name + "*"}).isEmpty(),
                 qPrintable(name + " not among " + QDir(sandbox.filePath("videos/" + authorName)).entryList().join(',')));
    }
}

void TestFollowPage::bothFolderChoicesAreRefused()
{
    const MemberSandbox sandbox(service);
    QVERIFY(sandbox.signedIn);
    RightFollowAuthor page;
    page.findChild<QLineEdit *>("fileCode")->setText(sandbox.path());
    page.findChild<QCheckBox *>("fileCreateAuthor")->setChecked(true);
    page.findChild<QCheckBox *>("fileCreateTag")->setChecked(true);
    page.StatrDownVideo();
    // Both folder boxes are already checked, yet the empty table is reported first; the conflict
    // shows up only once there is a row.
    QCOMPARE(Prompt::History().last().text, QStringLiteral("还没有要下载的视频"));
    page.AddTableUserVideo(QJsonObject{{"title", "t"}, {"url", "http://x/1"}});
    page.StatrDownVideo();
    QCOMPARE(Prompt::History().last().text, QStringLiteral("创建作者目录和领域不能同时使用"));
}

void TestFollowPage::unfollowReloadsTheList()
{
    const MemberSandbox sandbox(service);
    QVERIFY(sandbox.signedIn);
    RightFollowAuthor page;
    auto *authors = page.findChild<QTableWidget *>("AuthorListTableWidget");
    page.RefreshAuthorUser();
    QTRY_COMPARE(authors->rowCount(), 4);
    // Set to a page other than the one shown, so that the last check proves the pager is reset
    // rather than left alone.
    page.findChild<QLineEdit *>("currentPage")->setText("2");
    page.ClickDelete(0, 4);   // only the delete column acts
    QVERIFY(Prompt::History().isEmpty());
    page.ClickDelete(0, 5);
    QCOMPARE(Prompt::History().first().text, QStringLiteral("是否要删除当前作者"));
    QTRY_VERIFY(OverlayTexts().contains(QStringLiteral("删除成功")));
    QTRY_COMPARE(authors->rowCount(), 3);
    // The pager names the page the list shows.
    QCOMPARE(page.findChild<QLineEdit *>("currentPage")->text(), QStringLiteral("1"));
}

void TestFollowPage::listLoadsWhenFirstShown()
{
    const MemberSandbox sandbox(service);
    QVERIFY(sandbox.signedIn);
    RightFollowAuthor page;
    auto *authors = page.findChild<QTableWidget *>("AuthorListTableWidget");
    // Lets the event loop run, so that a load started by the constructor would show up before the
    // table is checked.
    QTest::qWait(50);
    QCOMPARE(authors->rowCount(), 0);
    page.show();
    QTRY_COMPARE(authors->rowCount(), 4);
    QCOMPARE(page.findChild<QComboBox *>("comboBox_4")->count(), 5);
}

void TestFollowPage::lostServiceKeepsTheList()
{
    // Killing the shared service would break the tests that run afterwards.
    LocalService own;
    QVERIFY2(own.isReady(), qPrintable(own.errorString()));
    const MemberSandbox sandbox(own);
    QVERIFY(sandbox.signedIn);
    RightFollowAuthor page;
    auto *authors = page.findChild<QTableWidget *>("AuthorListTableWidget");
    auto *state = page.findChild<QLabel *>("authorListState");
    page.RefreshAuthorUser();
    QTRY_COMPARE(authors->rowCount(), 4);
    QCOMPARE(state->text(), QString());

    own.kill();
    // The state text is compared without waiting, so the call has to report the failure before it
    // returns.
    page.RefreshAuthorUser2();
    // An unreachable service is no empty list: the rows stay and it says why.
    QCOMPARE(state->text(), QStringLiteral("网络错误"));
    QCOMPARE(state->styleSheet(), QStringLiteral("color:red;"));
    // Leaves time for a late update that would wrongly clear the rows.
    QTest::qWait(50);
    QCOMPARE(authors->rowCount(), 4);
    QCOMPARE(page.findChild<QComboBox *>("comboBox_4")->count(), 5);
}

QTEST_MAIN(TestFollowPage)
#include "tst_followpage.moc"
