/*
 * Lets a member keep a list of followed authors, stored as rows of the follows table, and browse
 * those authors and their videos. Each handler reads its parameters, settles which member is
 * asking, and only then reads or changes that member's rows. When the member check fails, the
 * handler returns at once and leaves the response as the check left it. Application errors go out
 * as refusals with a code, so "nothing found" and "database failed" can be told apart where a
 * handler tests the query's ok flag.
 */
#include "FollowApi.h"

#include "AccountApi.h"
#include "AuthorApi.h"
#include "CatalogueFilter.h"
#include "Database.h"
#include "HttpReply.h"
#include "MemberTokens.h"
#include "RequestParams.h"
#include "Vocabulary.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <httplib.h>

namespace {

// Limit handed to CatalogueFilter::ReadPage for the video listing. When that returns false, the
// client is told there are no more videos, not that its parameter was bad.
const qint64 kMaxWanted = 100000;

// Rounds up, and gives at least one page even for an empty list: 0 authors give 1, 10 give 1, 11
// give (11 + 9) / 10 = 2.
qint64 PageCount(qint64 authors)
{
    return qMax<qint64>(1, (authors + FollowApi::kAuthorsPerPage - 1) / FollowApi::kAuthorsPerPage);
}

// Turns the client's "|" separated tags into the comma separated text kept in follows.tags, so "a|
// b ||c" becomes "a,b,c".
QString TagText(const QString &chips)
{
    QStringList tags;
    // SkipEmptyParts drops the gap in "a||b" but keeps a part made of blanks, hence the second
    // test on the trimmed text.
    for (const QString &tag : chips.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (!tag.trimmed().isEmpty())
            tags.append(tag.trimmed());
    // Never a null text: the column takes an empty list as "".
    return tags.isEmpty() ? QStringLiteral("") : tags.join(QLatin1Char(','));
}

} // namespace

// The handlers capture nothing, so they do not depend on this object living on after the call.
void FollowApi::Register(httplib::Server &server)
{
    // The programs ask without naming the member: the token tells whose list
    // it is. A `phone`, when given, must be that member's.
    server.Get("/authorshoulu/get_all_user_author_count.php", [](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const QString phone = params.Text("phone", 32);
        if (!params.Ok())
            return HttpReply::Refusal(res, params.Error(), "bad_parameter");
        // Looked up even when no phone was sent; the result counts only in the branch below that
        // has a phone.
        const qint64 named = AccountApi::MemberIdByPhone(phone);
        // Without a phone the token alone picks the member. With one, the token must also be
        // admitted for the member that phone names, and a failed admission becomes -1, so both
        // ways share one test.
        const qint64 member = phone.isEmpty() ? MemberTokens::Require(req, res)
                                              : (MemberTokens::Admit(req, res, named) ? named : -1);
        if (member < 0)
            return;
        QSqlQuery query = Database::Run(QStringLiteral("SELECT COUNT(*) FROM follows WHERE user_id = ?"), {member});
        // A query without a row counts as 0 authors, which PageCount still reports as one page.
        const qint64 authors = query.next() ? query.value(0).toLongLong() : 0;
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", PageCount(authors)}});
    });

    server.Post("/authorshoulu/get_all_user_author.php", [](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const qint64 page = params.Number("pageCount", 1, 100000, 1);
        // Called after the page number is read, so params already holds any reading error when it
        // is passed on. A negative result is what stops the handler before the query.
        const qint64 member = MemberTokens::AdmitNamedMember(req, params, res);
        if (member < 0)
            return;
        // Newest follows come first. The author id breaks ties between follows made in the same
        // second, without which an author could appear on two pages or on none. Page 3 skips (3 -
        // 1) * 10 = 20 rows; only these computed integers are put into the text, while the member
        // is bound.
        QSqlQuery query = Database::Run(
            QStringLiteral("SELECT a.id, a.name, a.introduction, a.platform, f.tags, f.created FROM follows f"
                           " JOIN authors a ON a.id = f.author_id WHERE f.user_id = ?"
                           " ORDER BY f.created DESC, a.id LIMIT %1 OFFSET %2").arg(kAuthorsPerPage).arg((page - 1) * kAuthorsPerPage),
            {member});
        QJsonArray authors;
        while (query.next()) {
            authors.append(QJsonObject{
                {"id", query.value(0).toString()},
                {"authorName", query.value(1).toString()},
                {"authorIntroduction", query.value(2).toString()},
                {"authorPlatform", Vocabulary::Instance().PlatformName(query.value(3).toInt())},
                {"authorTag", query.value(4).toString()},
                {"authorTime", CatalogueFilter::TimeText(query.value(5).toLongLong())}});
        }
        // A member without follows and a page past the end of the list both end here, so a client
        // that pages on until "no_data" stops correctly.
        if (authors.isEmpty())
            return HttpReply::Refusal(res, QStringLiteral("还没有收录作者"), "no_data");
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", authors}});
    });

    server.Get("/authorshoulu/get_all_user_video.php", [](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const qint64 member = AccountApi::MemberIdByPhone(params.Text("phone", 32));
        const QString author = params.Text("AuthorStr", 24).trimmed();
        const qint64 platform = params.Number("platform", 0, 1000, 0);
        // Tested before the member check, so a malformed request is reported as such whatever its
        // token.
        if (!params.Ok())
            return HttpReply::Refusal(res, params.Error(), "bad_parameter");
        if (!MemberTokens::Admit(req, res, member))
            return;
        CatalogueFilter filter;
        filter.Require(QStringLiteral("i.kind = 2"));
        // Stays in force when a single author is asked for below: naming an author the member does
        // not follow yields no videos.
        filter.Require(QStringLiteral("i.author_id IN (SELECT author_id FROM follows WHERE user_id = ?)"), {member});
        // Both an empty AuthorStr and "0" mean all followed authors.
        if (!author.isEmpty() && author != QLatin1String("0")) {
            bool numeric = false;
            const qint64 authorId = author.toLongLong(&numeric);
            // Text such as "12abc" or a number too large for 64 bits leaves numeric false; zero
            // spellings such as "00" and negative numbers fail the second test.
            if (!numeric || authorId < 1)
                return HttpReply::Refusal(res, QStringLiteral("参数AuthorStr必须是作者编号"), "bad_parameter");
            filter.Require(QStringLiteral("i.author_id = ?"), {authorId});
        }
        if (platform != 0)
            filter.Require(QStringLiteral("i.platform = ?"), {platform});
        filter.ReadListing(params, false);
        const bool pageInRange = filter.ReadPage(params, kMaxWanted);
        // The listing and page values were read only just now, so the parameters are tested a
        // second time. This comes before the range test so that a malformed value is answered as
        // "bad_parameter" and not as the end of the list.
        if (!params.Ok())
            return HttpReply::Refusal(res, params.Error(), "bad_parameter");
        if (!pageInRange)
            return HttpReply::Refusal(res, QStringLiteral("没有更多视频了"), "no_data");
        HttpReply::JsonText(res, filter.Reply(QStringLiteral("收录作者还没有符合条件的视频")));
    });

    server.Post("/authorshoulu/add_author_user.php", [](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const QString link = params.RequiredText("authorUrl", 2048);
        const QString tags = TagText(params.Text("authorTag", 512));
        const qint64 member = MemberTokens::AdmitNamedMember(req, params, res);
        if (member < 0)
            return;
        // Resolved only after the member is admitted, so a caller without a valid token learns
        // nothing about which links are known.
        const qint64 authorId = AuthorApi::AuthorOfLink(link);
        if (authorId < 0)
            return HttpReply::Refusal(res, QStringLiteral("未识别的作者链接，请检查链接是否正确"), "unknown_author");
        // Gives a repeated follow its own answer, "duplicate". If this query fails it yields no
        // row, and the INSERT's ok flag then decides the reply.
        QSqlQuery existing = Database::Run(QStringLiteral("SELECT 1 FROM follows WHERE user_id = ? AND author_id = ?"), {member, authorId});
        if (existing.next())
            return HttpReply::Refusal(res, QStringLiteral("该作者已在收录列表中"), "duplicate");
        bool ok = false;
        // The time is stored in whole seconds, the unit the author list sorts by and passes to
        // TimeText.
        Database::Run(QStringLiteral("INSERT INTO follows (user_id, author_id, tags, created) VALUES (?, ?, ?, ?)"),
                      {member, authorId, tags, QDateTime::currentSecsSinceEpoch()}, &ok);
        if (!ok)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", QStringLiteral("收录成功，作者视频将陆续录入")}});
    });

    server.Post("/authorshoulu/delete_author_user.php", [](const httplib::Request &req, httplib::Response &res) {
        RequestParams params(req);
        const qint64 authorId = params.RequiredNumber("authorId", 1, 1000000000000LL);
        const qint64 member = MemberTokens::AdmitNamedMember(req, params, res);
        if (member < 0)
            return;
        bool ok = false;
        // The ok flag keeps a failed query apart from an empty result; without it a database error
        // would be reported as "not_followed".
        QSqlQuery existing = Database::Run(QStringLiteral("SELECT 1 FROM follows WHERE user_id = ? AND author_id = ?"), {member, authorId}, &ok);
        if (!ok)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        if (!existing.next())
            return HttpReply::Refusal(res, QStringLiteral("该作者不在收录列表中"), "not_followed");
        // Closes the SELECT, which is still in scope, so that no open read of follows remains
        // while the DELETE runs.
        existing.finish();
        Database::Run(QStringLiteral("DELETE FROM follows WHERE user_id = ? AND author_id = ?"), {member, authorId}, &ok);
        if (!ok)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", QStringLiteral("删除成功")}});
    });
}
