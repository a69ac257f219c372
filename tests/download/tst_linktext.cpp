/*
 * Pins down text rules with tables: a slot ending in _data fills named columns and rows, and
 * QtTest then runs the slot of the same name once per row, where QFETCH reads the columns back.
 * The picture, splitting, naming and size rules are plain calls whose result is compared directly.
 * The analysis tests instead set a reply on a local FixtureServer, point the service at it through
 * SandboxDir, and then call AnalyseLink, so both steps have to come before the call. The file name
 * tests also create real files, since the length rule depends on what the file system accepts.
 */
#include "AnalysisVideo.h"
#include "FixtureServer.h"
#include "RecognisePlatform.h"
#include "SandboxDir.h"
#include "SplitLinks.h"
#include "Timing.h"
#include "VideoFileName.h"
#include "httpfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// The plain rules behind the download list: which picture a link gets, how a
// pasted text becomes links, what a title becomes on disk, how sizes read,
// and what the analysis service's replies mean.
class TestLinkText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this once before the first test, so all rows run under the same timing.
    void initTestCase() { Timing::set(Timing::scaled(100)); }

    void recognisePlatform_data();
    void recognisePlatform();
    void splitLinks_data();
    void splitLinks();
    void fileNameStaysInFolder_data();
    void fileNameStaysInFolder();
    void longTitleIsBounded_data();
    void longTitleIsBounded();
    void numberedPath_data();
    void numberedPath();
    void extensionFollowsMediaAddress_data();
    void extensionFollowsMediaAddress();
    void sizeText_data();
    void sizeText();
    void speedText_data();
    void speedText();
    void analysisReply_data();
    void analysisReply();
    void analysisSendsWholeLink();
    void analysisOfDeadServiceIsEmpty();
};

void TestLinkText::recognisePlatform_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("picture");
    // The logo is the fallback when no keyword matches; the result is a usable picture path, not
    // an empty string.
    QTest::newRow("nothing known") << "https://example.com/v/1" << ":/images/logo.png";
    QTest::newRow("douyin") << "https://v.douyin.com/abc/" << ":/images/douyin.png";
    QTest::newRow("toutiao") << "https://m.toutiao.com/i1/" << ":/images/xigua.png";
    QTest::newRow("ixigua") << "https://www.ixigua.com/1" << ":/images/xigua.png";
    QTest::newRow("baidu") << "https://haokan.baidu.com/v?vid=1" << ":/images/haokan.png";
    QTest::newRow("uc") << "https://mparticle.uc.cn/video.html" << ":/images/dayu.png";
    QTest::newRow("kuaibao") << "https://kuaibao.qq.com/s/1" << ":/images/qie.png";
    QTest::newRow("gifshow") << "https://m.gifshow.com/s/1" << ":/images/kuaishou.png";
    // This address holds the same host as the douyin row, yet expects another picture. A match
    // does not end the search, so reordering the rules changes results.
    QTest::newRow("last rule wins") << "https://v.douyin.com/detail/1" << ":/images/qutoutiao.png";
    // Matching is case-sensitive: DOUYIN hits no rule and falls back to the logo.
    QTest::newRow("upper case is not a keyword") << "https://v.DOUYIN.com/1" << ":/images/logo.png";
    // The text is judged as a whole and not line by line, so two links of different platforms
    // still give one picture.
    QTest::newRow("one picture for the whole text")
        << "https://v.douyin.com/a\nhttps://v.kuaishou.com/b" << ":/images/kuaishou.png";
}

void TestLinkText::recognisePlatform()
{
    QFETCH(QString, text);
    QFETCH(QString, picture);
    QCOMPARE(RecognisePlatform(text), picture);
}

void TestLinkText::splitLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("single link") << "http://a/1" << QStringList{"http://a/1"};
    // A text without a line break comes back as it is, even if it holds nothing but blanks.
    QTest::newRow("blank single line kept") << "  " << QStringList{"  "};
    QTest::newRow("empty line skipped") << "http://a/1\n\nhttp://a/2" << QStringList{"http://a/1", "http://a/2"};
    QTest::newRow("trailing break") << "http://a/1\n" << QStringList{"http://a/1"};
    // A line is dropped for having no characters at all, not for looking empty. The two blanks in
    // the middle stay as an entry and the third link keeps its leading blank, so a caller that
    // wants trimmed links has to trim them.
    QTest::newRow("blanks not trimmed") << "http://a/1\n  \n http://a/2"
                                        << QStringList{"http://a/1", "  ", " http://a/2"};
}

void TestLinkText::splitLinks()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QCOMPARE(SplitLinks(text), links);
}

void TestLinkText::fileNameStaysInFolder_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "猫咪 日常" << "猫咪 日常";
    QTest::newRow("separators") << "a/b\\c" << "abc";
    // Removing the slashes alone would leave "....etcpasswd", so the leading dots have to go as
    // well.
    QTest::newRow("climbs out") << "../../etc/passwd" << "etcpasswd";
    // Once the dots are stripped nothing is left, and an empty base name would give a file called
    // just ".mp4"; "video" stands in.
    QTest::newRow("dot dot") << ".." << "video";
    QTest::newRow("dot") << "." << "video";
    QTest::newRow("empty") << "" << "video";
    QTest::newRow("only forbidden") << "/:*?" << "video";
    // The NUL is added as a QChar because inside the literal it would end the string and "d" would
    // be lost.
    QTest::newRow("control characters") << QString("a\nb\tc") + QChar(0) + "d" << "abcd";
    QTest::newRow("windows reserved") << "a<b>c:d\"e|f?g*h" << "abcdefgh";
    // Dots and blanks are mixed at both ends, so trimming blanks alone would still leave
    // ".hidden.".
    QTest::newRow("leading and trailing dots") << " .hidden. " << "hidden";
}

void TestLinkText::fileNameStaysInFolder()
{
    QFETCH(QString, title);
    QFETCH(QString, expected);
    QCOMPARE(VideoFileName::FromTitle(title), expected);

    // The folder need not exist, as the paths are compared as text and nothing is opened.
    const QString folder = QDir::tempPath() + "/chosen";
    const QFileInfo target(VideoFileName::TargetPath(folder, title, "http://m/v.mp4"));
    // A separator surviving in the title would shift the parent folder, which this comparison
    // catches even if the last part of the name looked right.
    QCOMPARE(target.absolutePath(), QDir(folder).absolutePath());
    QCOMPARE(target.fileName(), expected + ".mp4");
}

void TestLinkText::longTitleIsBounded_data()
{
    // One QChar but three bytes in UTF-8, so 90 of them already take 270 bytes, past the 255
    // checked below. A limit counted in characters has to allow for that.
    const QString cat(QChar(0x732B));
    // One visible character made of two QChars (a surrogate pair) and four UTF-8 bytes.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("lastCharacter");
    QTest::newRow("90 Chinese characters") << cat.repeated(90) << cat;
    QTest::newRow("500 Chinese characters") << cat.repeated(500) << cat;
    QTest::newRow("latin") << QString(500, 'a') << "a";
    // After 79 letters the first pair fills positions 79 and 80, so a cut at 80, or at a larger
    // even length inside the emoji, would split a pair.
    QTest::newRow("emoji at the cut") << QString(79, 'a') + emoji.repeated(60) << emoji;
    // The accent is a separate QChar after its letter; a cut between them leaves valid text but a
    // bare "e", which the endsWith check rejects.
    QTest::newRow("combining accent") << QString("e\u0301").repeated(200) << "e\u0301";
}

void TestLinkText::longTitleIsBounded()
{
    QFETCH(QString, title);
    QFETCH(QString, lastCharacter);
    const QString name = VideoFileName::FromTitle(title);
    QVERIFY(name.size() <= VideoFileName::MaxBaseLength);
    QVERIFY(name.endsWith(lastCharacter)); // never half a character
    // Shortening may only cut the end: the name must remain a prefix of the title, with no
    // ellipsis or replacement.
    QVERIFY(title.startsWith(name));

    // The name opens on this file system, also with a number added.
    QTemporaryDir dir;
    const QString path = VideoFileName::TargetPath(dir.path(), title, "http://m/v.mp4");
    // The suffix " (9999)" adds 7 bytes and ".mp4" another 4, so the base name may take at most
    // 255 - 11 = 244 bytes, or 81 of the three-byte characters.
    for (const QString &candidate : {path, VideoFileName::NumberedPath(path, 9999)}) {
        QVERIFY2(QFileInfo(candidate).fileName().toUtf8().size() <= 255, qPrintable(candidate));
        QFile file(candidate);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    }
}

void TestLinkText::numberedPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    // Number 1 adds no suffix, so a search for a free name can count up from 1 and try the plain
    // name first.
    QTest::newRow("first is the name itself") << "/d/标题.mp4" << 1 << "/d/标题.mp4";
    QTest::newRow("second") << "/d/标题.mp4" << 2 << "/d/标题 (2).mp4";
    // The number goes before the last dot; earlier dots belong to the title.
    QTest::newRow("dots in the title") << "/d/a.b.mp4" << 3 << "/d/a.b (3).mp4";
    QTest::newRow("no extension") << "/d/a" << 2 << "/d/a (2)";
    QTest::newRow("relative") << "a.png" << 12 << "a (12).png";
}

void TestLinkText::numberedPath()
{
    QFETCH(QString, path);
    QFETCH(int, number);
    QFETCH(QString, expected);
    QCOMPARE(VideoFileName::NumberedPath(path, number), expected);
}

void TestLinkText::extensionFollowsMediaAddress_data()
{
    QTest::addColumn<QString>("mediaUrl");
    QTest::addColumn<QString>("extension");
    QTest::newRow("video") << "http://m/v.mp4" << ".mp4";
    QTest::newRow("template") << "http://m/BrindlexTem.xls" << ".xls";
    // No ".xls" appears in this address, so the word itself decides, and it counts in the query as
    // well as in the path.
    QTest::newRow("template in query") << "http://m/f?name=BrindlexTem" << ".xls";
    // In lower case the word is not recognised and the default ".mp4" applies.
    QTest::newRow("case matters") << "http://m/brindlextem" << ".mp4";
}

void TestLinkText::extensionFollowsMediaAddress()
{
    QFETCH(QString, mediaUrl);
    QFETCH(QString, extension);
    QCOMPARE(VideoFileName::Extension(mediaUrl), extension);
}

void TestLinkText::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-1) << "-1 B";
    QTest::newRow("0") << qint64(0) << "0 B";
    // The unit changes above a boundary, not at it: 1024 still reads in bytes, while 1025 / 1024
    // is cut to 1 K. The same holds at 1048576 and 1073741824.
    QTest::newRow("1024") << qint64(1024) << "1024 B";
    QTest::newRow("1025") << qint64(1025) << "1 K";
    QTest::newRow("1048576") << qint64(1048576) << "1024 K";
    QTest::newRow("1048577") << qint64(1048577) << "1 M";
    QTest::newRow("1 GiB") << qint64(1073741824) << "1024 M";
    QTest::newRow("1 GiB + 1") << qint64(1073741825) << "1 G";
    // Widening the 3 first keeps the product in 64 bits; 3221225472 does not fit a 32-bit int.
    QTest::newRow("3 GiB") << qint64(3) * 1073741824 << "3 G";
    // Cut to 32 bits, 5368709127 would become 1073741831 and read "1 G", so this row exposes a
    // narrowing anywhere on the way.
    QTest::newRow("5 GiB, past 32 bits") << qint64(5) * 1073741824 + 7 << "5 G";
}

void TestLinkText::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(httpfile::SizeText(bytes), text);
}

void TestLinkText::speedText_data()
{
    QTest::addColumn<qint64>("speed");
    QTest::addColumn<QString>("text");
    QTest::newRow("1024") << qint64(1024) << "1024 B/S";
    // 1536 / 1024 is 1.5 and reads as 1: fractions are dropped, not rounded.
    QTest::newRow("1536") << qint64(1536) << "1 KB/S";
    QTest::newRow("2 MiB") << qint64(2 * 1048576) << "2 MB/S";
    QTest::newRow("above 1 GiB") << qint64(1073741825) << "1 GB/S";
}

void TestLinkText::speedText()
{
    QFETCH(qint64, speed);
    QFETCH(QString, text);
    QCOMPARE(httpfile::SpeedText(speed), text);
}

void TestLinkText::analysisReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("values"); // url, title, img, original; empty list = empty map
    QTest::newRow("under data") << QByteArray(R"({"data":{"video":"http://m/1.mp4","title":"T","img":"http://m/1.png","original":"1"}})")
                                << QStringList{"http://m/1.mp4", "T", "http://m/1.png", "1"};
    QTest::newRow("top level") << QByteArray(R"({"video":"http://m/1.mp4","title":"T","img":"i","original":"0"})")
                               << QStringList{"http://m/1.mp4", "T", "i", "0"};
    // Numbers and null become empty strings and are not converted, so the numeric 1 in "original"
    // is lost while the string "1" in the rows above is kept.
    QTest::newRow("non-string members") << QByteArray(R"({"video":"http://m/v","title":7,"img":null,"original":1})")
                                        << QStringList{"http://m/v", "", "", ""};
    // Just the media address is blanked when its scheme is not http or https; the title of the
    // same reply survives.
    QTest::newRow("local file as media") << QByteArray(R"({"video":"file:///etc/passwd","title":"T"})")
                                         << QStringList{"", "T", "", ""};
    QTest::newRow("resource as media") << QByteArray(R"({"video":"qrc:/images/logo.png","title":"T"})")
                                       << QStringList{"", "T", "", ""};
    // The scheme is compared without regard to case, and the address is handed on in its original
    // spelling.
    QTest::newRow("https media") << QByteArray(R"({"video":"HTTPS://cdn/v.mp4"})") << QStringList{"HTTPS://cdn/v.mp4", "", "", ""};
    QTest::newRow("only title") << QByteArray(R"({"title":"T"})") << QStringList{"", "T", "", ""};
    // An object with no known member gives an empty map, unlike the title-only row above, which
    // gives all four keys with three of them blank.
    QTest::newRow("empty object") << QByteArray("{}") << QStringList{};
    QTest::newRow("error page") << QByteArray("<html>502 Bad Gateway</html>") << QStringList{};
}

void TestLinkText::analysisReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, values);
    FixtureServer server;
    server.setReply("/get_jiexi.php", FixtureServer::json(reply));
    SandboxDir sandbox;
    sandbox.useService(server.url());

    const AnalysisVideo::Result result = AnalysisVideo().AnalyseLink("https://v.douyin.com/x/");
    // Returning here also keeps values.at(0) below from reading past the end of an empty list.
    if (values.isEmpty()) {
        QVERIFY(result.isEmpty());
        return;
    }
    QCOMPARE(result.value("newFileUrl"), values.at(0));
    QCOMPARE(result.value("newFileTitle"), values.at(1));
    QCOMPARE(result.value("newFileImg"), values.at(2));
    QCOMPARE(result.value("newFileOriginal"), values.at(3));
    // Missing members are present as empty strings, so callers find the same four keys in any
    // non-empty result.
    QCOMPARE(result.size(), 4);
}

void TestLinkText::analysisSendsWholeLink()
{
    FixtureServer server;
    server.setReply("/get_jiexi.php", FixtureServer::json(R"({"video":"v"})"));
    SandboxDir sandbox;
    sandbox.useService(server.url());

    // Each of these characters could break the request if left unescaped: "&" would start a second
    // parameter and "#" would cut off the rest as a fragment.
    const QString link = "https://www.ixigua.com/i6?a=1&b=2 c#t=3";
    AnalysisVideo().AnalyseLink(link);
    const auto requests = server.requests("/get_jiexi.php");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().query.queryItemValue("url", QUrl::FullyDecoded), link);
    // An unescaped "&b=2" would show up here as a second item.
    QCOMPARE(requests.first().query.queryItems().size(), 1);
}

void TestLinkText::analysisOfDeadServiceIsEmpty()
{
    SandboxDir sandbox;
    int port = 0;
    {
        // Starting a server and destroying it at the end of the block yields a port number on
        // which it no longer listens.
        FixtureServer gone;
        port = gone.port();
    }
    sandbox.useService(QString("http://127.0.0.1:%1").arg(port));
    // A failed connection gives the same empty map as an unusable reply, so callers need one check
    // for both.
    QVERIFY(AnalysisVideo().AnalyseLink("https://v.douyin.com/x/").isEmpty());
}

QTEST_MAIN(TestLinkText)
#include "tst_linktext.moc"
