// Author crawl (with the platform login pages) and followed authors of
// brindlex-service, over HTTP.
#include "ServiceTestMain.h"
#include "LocalService.h"
#include "MemberSignIn.h"
#include "ServiceClient.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

const QString kPhone = "13800138000";
// login.php reports this value as `vipNum` for the phone above (tst_accounts.cpp checks it);
// requests send it back as `vipTime`. It stays text because it travels as a parameter.
const QString kVip = "12";

QUrlQuery Member(std::initializer_list<std::pair<QString, QString>> more = {})
{
    // Query() encodes what the caller passes. The two values added afterwards consist of digits
    // only and need no encoding.
    QUrlQuery query = Query(more);
    query.addQueryItem("phone", kPhone);
    query.addQueryItem("vipTime", kVip);
    return query;
}

// Drops scheme and host, leaving for example "/a?b=1", so that an address returned by the service
// can be requested over the client's own connection. An address without a query ends in a bare
// "?".
QString PathAndQuery(const QString &address)
{
    const QUrl url(address);
    return url.path() + "?" + url.query(QUrl::FullyEncoded);
}

} // namespace

// The tests share one service and one signed-in client and build on each other in declaration
// order. Four authors are followed at the start; followListFilterAndUnfollow() removes the one it
// adds, and authorListPagesByTen() then relies on the four when it adds eight more. A new test
// that follows an author has to unfollow it or stand after these.
class TestAuthors : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LocalService> service;
    std::unique_ptr<ServiceClient> client;

    // Adds the phone itself, so callers leave it out of `filters`. A refused request and a list
    // without rows both come back as an empty array.
    QJsonArray FollowedVideos(const QUrlQuery &filters)
    {
        QUrlQuery query = filters;
        query.addQueryItem("phone", kPhone);
        return client->GetJson("/authorshoulu/get_all_user_video.php", query)["mess"].toObject()["article"].toArray();
    }

    // Starts a crawl from the link of one video. On success `mess` is a text with the address of
    // the first page, which Crawl() takes as it stands.
    QJsonObject FirstRequest(const QString &link, const QString &vip = kVip)
    {
        return client->PostJson("/piliang/get_new_author_info.php", Query({{"url", link}, {"phone", kPhone}, {"vipTime", vip}}));
    }

    // Walks the continuation chain like the programs do; returns all rows and
    // the number of pages.
    QJsonArray Crawl(QString address, const QString &cookie, int &pages)
    {
        QJsonArray rows;
        pages = 0;
        // The limit ends a chain that would otherwise go on for ever; such a walk returns with
        // `pages` at 100.
        while (pages < 100) {
            const QString target = PathAndQuery(address);
            // A null QString selects a plain GET, while any other cookie, even an empty one, is
            // posted as a form field. Percent-encoding keeps the ";" and "=" inside the cookie
            // text from being mixed up with the form's own syntax.
            const QJsonObject page = cookie.isNull() ? ServiceClient::Json(client->Raw().Get(target.toStdString()))
                                                     : ServiceClient::Json(client->Raw().Post(target.toStdString(),
                                                           "cookie=" + QUrl::toPercentEncoding(cookie).toStdString(),
                                                           "application/x-www-form-urlencoded"));
            ++pages;
            // A refusal carries text in `mess`, and toArray() turns that into an empty array. Such
            // a page adds no rows but is still counted.
            for (const QJsonValue &row : page["mess"].toArray())
                rows.append(row);
            // Only state 5000 announces another page, whose address is in `pingtai`. Other states
            // end the walk, including the 0 read from a failed request.
            if (page["state"].toInt() != 5000)
                break;
            address = page["pingtai"].toString();
        }
        return rows;
    }

    // Returns the session as "name=value", cutting off the cookie's attributes: "a=1; Path=/"
    // gives "a=1". Anything but a 303 redirect counts as a failed login and gives a null string.
    QString SignIn(const QString &loginPath, const QString &password)
    {
        const httplib::Result result = client->PostForm(loginPath, Query({{"account", kPhone}, {"password", password}}));
        const QString setCookie = QString::fromStdString(result->get_header_value("Set-Cookie"));
        return result->status == 303 ? setCookie.section(';', 0, 0) : QString();
    }

private slots:
    void initTestCase()
    {
        service = std::make_unique<LocalService>();
        QVERIFY2(service->isReady(), qPrintable(service->errorString()));
        client = std::make_unique<ServiceClient>(service->baseUrl());
        // Member requests carry the token of a sign-in, as the programs send it.
        const QString token = MemberSignIn::PasswordToken(*client, kPhone, "demo1234");
        QVERIFY(!token.isEmpty());
        // Applies to every later request of this client, those made through Raw() included, so the
        // tests below add no header themselves.
        client->Raw().set_bearer_token_auth(token.toStdString());
    }

    void crawlListsAllVideosOfTheAuthor()
    {
        // Takes a listed video, so the link is known to the service and the author's name is there
        // to compare with the crawled rows.
        const QJsonObject video = client->GetJson("/get_new_video.php", Query({{"pingtai", "1"}}))["mess"].toObject()["article"].toArray()[0].toObject();
        const QJsonObject first = FirstRequest(video["url"].toString());
        QCOMPARE(first["state"].toInt(), 1);
        QVERIFY(first["mess"].isString());
        // Two parts mean that no login address is attached; the Kuaishou test below gets three.
        QCOMPARE(first["mess"].toString().split('&').size(), 2);
        QVERIFY(first["is_login"].toString().isEmpty());
        int pages = 0;
        const QJsonArray rows = Crawl(first["mess"].toString(), QString(), pages);
        QVERIFY(!rows.isEmpty());
        // Rounds up to pages of 20: 20 rows give 39 / 20 = 1, and 21 rows give 40 / 20 = 2. No
        // rows would give 0, but Crawl() counts at least one page, hence the check for rows before
        // it.
        QCOMPARE(pages, (rows.size() + 19) / 20);
        QSet<QString> urls;
        for (const QJsonValue &row : rows) {
            QCOMPARE(row["author_name"].toString(), video["author_name"].toString());
            QVERIFY(row["go_detail_count"].isString());
            urls.insert(row["url"].toString());
        }
        // The set drops duplicates, so equal sizes mean that no video came twice, not even on two
        // different pages.
        QCOMPARE(urls.size(), rows.size());
        QVERIFY(urls.contains(video["url"].toString()));
    }

    void crawlRefusals_data()
    {
        QTest::addColumn<QUrlQuery>("form");
        QTest::newRow("unknown link") << Member({{"url", "https://www.ixigua.com/1"}});
        QTest::newRow("no link") << Member();
        // Differs from a valid member only in the number, 13 where kVip is 12.
        QTest::newRow("wrong member number") << Query({{"url", "x"}, {"phone", kPhone}, {"vipTime", "13"}});
        QTest::newRow("no member") << Query({{"url", "x"}});
    }

    void crawlRefusals()
    {
        QFETCH(QUrlQuery, form);
        const QJsonObject reply = client->PostJson("/piliang/get_new_author_info.php", form);
        QCOMPARE(reply["state"].toInt(), 2);
        QVERIFY(!reply["mess"].toString().isEmpty());
        // Asks for a continuation page directly, with an author that is not a number. It does not
        // depend on `form` and is repeated for each row.
        QCOMPARE(client->GetJson("/piliang/author_videos.php", Query({{"author", "abc"}}))["state"].toInt(), 2);
    }

    void kuaishouLikeAuthorsNeedAPlatformLogin()
    {
        // The followed list supplies a link from this platform; an empty list would leave nothing
        // to crawl, so it is ruled out first.
        const QJsonArray followed = FollowedVideos(Query({{"platform", "8"}}));
        QVERIFY(!followed.isEmpty());
        const QJsonObject first = FirstRequest(followed[0].toObject()["url"].toString());
        QCOMPARE(first["state"].toInt(), 1);
        QVERIFY(!first["is_login"].toString().isEmpty());
        const QStringList parts = first["mess"].toString().split('&');
        QCOMPARE(parts.size(), 3);
        // The third part has the form key=address. Splitting at "=" takes the text up to the next
        // "=", so this works as long as the address holds none itself.
        const QString loginAddress = parts[2].split('=').value(1);
        QVERIFY(loginAddress.contains("kuaishou"));
        const QString loginPath = QUrl(loginAddress).path();

        const httplib::Result page = client->Get(loginPath);
        QCOMPARE(page->status, 200);
        QVERIFY(page->body.find("class=\"login\"") != std::string::npos);
        // rfind() with position 0 can match only at the very start, which makes this a "starts
        // with" test.
        QVERIFY(page->get_header_value("Set-Cookie").rfind("did=", 0) == 0);

        int pages = 0;
        // The `did` cookie alone is not enough to get rows, so the rows found further down are
        // owed to the session cookie.
        QVERIFY(Crawl(first["mess"].toString(), "did=web_1", pages).isEmpty());
        QVERIFY(SignIn(loginPath, "wrong").isEmpty());
        const QString session = SignIn(loginPath, "demo1234");
        QVERIFY(session.startsWith("kuaishou.web.passToken="));
        // Loads the same page with the session: the profile picture must appear and the login
        // element must be gone.
        const httplib::Result signedIn = client->Get(loginPath, QUrlQuery(), {{"Cookie", session.toStdString()}});
        QVERIFY(signedIn->body.find("class=\"user-info-profile\" src=\"") != std::string::npos);
        QVERIFY(signedIn->body.find("class=\"login\"") == std::string::npos);

        const QJsonArray rows = Crawl(first["mess"].toString(), "did=web_1;" + session, pages);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows[0].toObject()["platform_name"].toString(), QString("快手"));
        // The login window hands over every cookie it saw, an earlier token of the same name included.
        QCOMPARE(Crawl(first["mess"].toString(), "kuaishou.web.passToken=expired;did=web_1;" + session, pages).size(), rows.size());
    }

    void qqLikeLoginPageWelcomesTheSignedInUser()
    {
        const QJsonArray followed = FollowedVideos(Query({{"platform", "9"}}));
        QVERIFY(!followed.isEmpty());
        const QJsonObject first = FirstRequest(followed[0].toObject()["url"].toString());
        // value() gives an empty string where a part is missing, so a reply without a login
        // address fails at the next check and does not index past the end of the list.
        const QString loginAddress = first["mess"].toString().split('&').value(2).split('=').value(1);
        QVERIFY(loginAddress.contains("qq"));
        QVERIFY(!loginAddress.contains("kuaishou"));
        const QString loginPath = QUrl(loginAddress).path();
        // Looked at before the sign-in, so that the welcome found afterwards must come from the
        // session.
        QVERIFY(client->Get(loginPath)->body.find("id=\"welcome\"") == std::string::npos);
        const QString session = SignIn(loginPath, "demo1234");
        QVERIFY(!session.isEmpty());
        QVERIFY(client->Get(loginPath, QUrlQuery(), {{"Cookie", session.toStdString()}})->body.find("id=\"welcome\"") != std::string::npos);
        int pages = 0;
        QVERIFY(!Crawl(first["mess"].toString(), session, pages).isEmpty());
        // A Kuaishou session does not open QQ pages.
        const QString kuaishou = SignIn("/platform/kuaishou/login.php", "demo1234");
        QVERIFY(Crawl(first["mess"].toString(), kuaishou, pages).isEmpty());
    }

    void followedAuthorListHasDocumentedKeys()
    {
        // Sent without a phone: the bearer token set in initTestCase() is all that names the
        // member here.
        const QJsonObject count = client->GetJson("/authorshoulu/get_all_user_author_count.php");
        QCOMPARE(count["state"].toInt(), 1);
        QVERIFY(count["mess"].isDouble());
        const QJsonObject list = client->PostJson("/authorshoulu/get_all_user_author.php", Member({{"pageCount", "1"}}));
        QCOMPARE(list["state"].toInt(), 1);
        const QJsonArray authors = list["mess"].toArray();
        // Holds only while no earlier test has followed or unfollowed anyone.
        QCOMPARE(authors.size(), 4);
        for (const QJsonValue &author : authors)
            for (const char *key : {"authorName", "authorIntroduction", "authorPlatform", "authorTag", "authorTime", "id"})
                QVERIFY2(author[key].isString() && !author[key].toString().isEmpty(), key);
    }

    void followedVideosCarryThePlatformNameOfTheChosenEntry()
    {
        // Needs BRINDLEX_SOURCE_DIR to point to the source tree; when it is unset, the path is
        // looked up from the working directory.
        QFile file(QDir(qEnvironmentVariable("BRINDLEX_SOURCE_DIR")).filePath("config/platform_author.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        int platformsWithRows = 0;
        for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).object()["article"].toArray()) {
            const QJsonArray rows = FollowedVideos(Query({{"platform", entry["platform_id"].toString()}, {"AuthorStr", "0"}}));
            platformsWithRows += rows.isEmpty() ? 0 : 1;
            for (const QJsonValue &row : rows)
                QCOMPARE(row["platform_name"].toString(), entry["platform_name"].toString());
        }
        // The comparison above says nothing about platforms without rows. Requiring two with rows
        // keeps the test from passing on empty lists.
        QVERIFY(platformsWithRows >= 2);
    }

    void followedVideosAnswerTheQueryAsThePageBuildsIt()
    {
        // Before the author list is first loaded the author choice is empty.
        for (const QString &author : {QString(), QString("0")}) {
            // Written out by hand, so that empty parameters such as `count=` and the order of the
            // keys go out exactly as they stand here.
            const std::string target = ("/authorshoulu/get_all_user_video.php?count=&commentsCount=&search=&str_time=1545840000"
                                        "&end_time=0&CrawleNumStr=100&page=1&orderY=0&linkNum=&AuthorStr=" + author
                                        + "&platform=0&phone=" + kPhone).toStdString();
            const QJsonObject reply = ServiceClient::Json(client->Raw().Get(target));
            QCOMPARE(reply["state"].toInt(), 1);
            QVERIFY(reply["mess"].toObject()["count"].toInt() > 0);
        }
    }

    void followListFilterAndUnfollow()
    {
        // Picks the author from the public list of platform 3, whose name the checks below expect
        // in the followed author's entry.
        const QJsonObject video = client->GetJson("/get_new_video.php", Query({{"pingtai", "3"}}))["mess"].toObject()["article"].toArray()[0].toObject();
        const QJsonObject added = client->PostJson("/authorshoulu/add_author_user.php", Member({{"authorUrl", video["url"].toString()}, {"authorTag", "娱乐|领域|"}}));
        QCOMPARE(added["state"].toInt(), 1);
        QVERIFY(!added["mess"].toString().isEmpty());
        QCOMPARE(client->PostJson("/authorshoulu/add_author_user.php", Member({{"authorUrl", video["url"].toString()}}))["state"].toInt(), 2);

        const QJsonArray authors = client->PostJson("/authorshoulu/get_all_user_author.php", Member({{"pageCount", "1"}}))["mess"].toArray();
        // The list starts with the author followed last, so entry 0 is the one just added.
        QJsonObject newest = authors[0].toObject();
        QCOMPARE(newest["authorName"].toString(), video["author_name"].toString());
        // The tags were sent as "娱乐|领域|": the bars come back as commas, and the trailing one
        // leaves no empty tag.
        QCOMPARE(newest["authorTag"].toString(), QString("娱乐,领域"));
        QCOMPARE(newest["authorPlatform"].toString(), QString("企鹅视频"));

        const QJsonArray own = FollowedVideos(Query({{"AuthorStr", newest["id"].toString()}}));
        QVERIFY(!own.isEmpty());
        for (const QJsonValue &row : own)
            QCOMPARE(row["author_name"].toString(), video["author_name"].toString());
        // `authors` holds page 1 only. That is enough, because the four authors from the start and
        // the new one fit into a page of ten.
        QSet<QString> followedNames;
        for (const QJsonValue &author : authors)
            followedNames.insert(author["authorName"].toString());
        for (const QJsonValue &row : FollowedVideos(Query({{"CrawleNumStr", "10000"}})))
            QVERIFY(followedNames.contains(row["author_name"].toString()));
        // Combines two filters. `linkNum` is a lower limit for `digg_count`, which arrives as text
        // and is converted before comparing.
        for (const QJsonValue &row : FollowedVideos(Query({{"platform", "3"}, {"linkNum", "10"}})))
            QVERIFY(row["platform_name"] == "企鹅视频" && row["digg_count"].toString().toLongLong() >= 10);

        // Also brings the list back to four authors, which authorListPagesByTen() counts on.
        const QJsonObject removed = client->PostJson("/authorshoulu/delete_author_user.php", Member({{"authorId", newest["id"].toString()}}));
        QCOMPARE(removed["state"].toInt(), 1);
        QCOMPARE(client->PostJson("/authorshoulu/delete_author_user.php", Member({{"authorId", newest["id"].toString()}}))["state"].toInt(), 2);
        QVERIFY(FollowedVideos(Query({{"AuthorStr", newest["id"].toString()}})).isEmpty());
    }

    void authorListPagesByTen()
    {
        const QJsonArray videos = client->GetJson("/get_new_video.php", Query({{"pingtai", "0"}, {"CrawleNumStr", "300"}}))["mess"].toObject()["article"].toArray();
        QSet<QString> authors;
        for (const QJsonValue &video : videos) {
            if (authors.size() == 8)
                break;
            // The name is tested first, so an author with several videos is requested once when
            // the follow succeeds. Authors already followed are refused and not counted, which
            // leaves eight new ones.
            if (!authors.contains(video["author_name"].toString())
                && client->PostJson("/authorshoulu/add_author_user.php", Member({{"authorUrl", video["url"].toString()}}))["state"].toInt() == 1)
                authors.insert(video["author_name"].toString());
        }
        QCOMPARE(authors.size(), 8);
        // The count is in pages, not authors: 4 + 8 = 12 authors make two pages, with ten on the
        // first and two on the second. Page 3 is therefore refused.
        QCOMPARE(client->GetJson("/authorshoulu/get_all_user_author_count.php", Query({{"phone", kPhone}}))["mess"].toInt(), 2);
        QCOMPARE(client->PostJson("/authorshoulu/get_all_user_author.php", Member({{"pageCount", "2"}}))["mess"].toArray().size(), 2);
        QCOMPARE(client->PostJson("/authorshoulu/get_all_user_author.php", Member({{"pageCount", "3"}}))["state"].toInt(), 2);
    }

    void followRefusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrlQuery>("form");
        QTest::newRow("follow unknown link") << "/authorshoulu/add_author_user.php" << Member({{"authorUrl", "https://example.invalid/"}});
        QTest::newRow("follow without link") << "/authorshoulu/add_author_user.php" << Member();
        QTest::newRow("follow as nobody") << "/authorshoulu/add_author_user.php" << Query({{"authorUrl", "x"}, {"phone", "13000000000"}, {"vipTime", "1"}});
        QTest::newRow("unfollow text id") << "/authorshoulu/delete_author_user.php" << Member({{"authorId", "abc"}});
        QTest::newRow("unfollow wrong member") << "/authorshoulu/delete_author_user.php" << Query({{"authorId", "1"}, {"phone", kPhone}, {"vipTime", "x"}});
        // The bearer token goes along here as well, yet the list is refused without phone and
        // number, while the author count is answered without them.
        QTest::newRow("list as nobody") << "/authorshoulu/get_all_user_author.php" << Query({{"pageCount", "1"}});
    }

    void followRefusals()
    {
        QFETCH(QString, path);
        QFETCH(QUrlQuery, form);
        const QJsonObject reply = client->PostJson(path, form);
        QCOMPARE(reply["state"].toInt(), 2);
        QVERIFY(!reply["mess"].toString().isEmpty());
    }

    void typedValuesAreRefusedInTheWindowsWords_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrlQuery>("query");
        // The video list is asked with GET and the other two addresses with POST, so each row
        // names its method.
        QTest::addColumn<bool>("post");
        const QString videos = "/authorshoulu/get_all_user_video.php";
        QTest::newRow("plays as text") << videos << Query({{"phone", kPhone}, {"count", "abc"}}) << false;
        QTest::newRow("comments as a fraction") << videos << Query({{"phone", kPhone}, {"commentsCount", "1.5"}}) << false;
        QTest::newRow("negative likes") << videos << Query({{"phone", kPhone}, {"linkNum", "-1"}}) << false;
        // 5000 letters, to see that an overlong search text is refused and not searched for.
        QTest::newRow("endless search") << videos << Query({{"phone", kPhone}, {"search", QString(5000, 'a')}}) << false;
        QTest::newRow("follow without link") << "/authorshoulu/add_author_user.php" << Member() << true;
        QTest::newRow("crawl without link") << "/piliang/get_new_author_info.php" << Member() << true;
    }

    void typedValuesAreRefusedInTheWindowsWords()
    {
        QFETCH(QString, path);
        QFETCH(QUrlQuery, query);
        QFETCH(bool, post);
        const QJsonObject reply = post ? client->PostJson(path, query) : client->GetJson(path, query);
        QCOMPARE(reply["state"].toInt(), 2);
        // IsUserWording() rejects Latin letters, so a message naming a key such as `commentsCount`
        // fails.
        QVERIFY2(IsUserWording(reply["mess"].toString()), qPrintable(reply["mess"].toString()));
    }

    void followedVideoRefusals()
    {
        QCOMPARE(client->GetJson("/authorshoulu/get_all_user_video.php", Query({{"phone", "13000000000"}}))["state"].toInt(), 2);
        QCOMPARE(client->GetJson("/authorshoulu/get_all_user_video.php", Query({{"phone", kPhone}, {"AuthorStr", "x"}}))["state"].toInt(), 2);
        // followedVideosAnswerTheQueryAsThePageBuildsIt() gets an answer for page 1 with the same
        // CrawleNumStr, so it is the page number that is refused here.
        QCOMPARE(client->GetJson("/authorshoulu/get_all_user_video.php", Query({{"phone", kPhone}, {"CrawleNumStr", "100"}, {"page", "2"}}))["state"].toInt(), 2);
    }
};

// The moc include that follows has to stay below the class, because the generated code needs the
// full definition of TestAuthors.
BRINDLEX_SERVICE_TEST_MAIN(TestAuthors)
#include "tst_authors.moc"
