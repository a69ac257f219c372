/*
 * Offers a query that counts an endless recursion, and a report on it kept in two atomics that
 * request threads share. The handler holds this object's address, so the probe must outlive the
 * server's use of it.
 */
#include "SlowQueryProbe.h"

#include "Database.h"
#include "HttpReply.h"

#include <QElapsedTimer>
#include <QJsonObject>

#include <httplib.h>

void SlowQueryProbe::Register(httplib::Server &server)
{
    server.Get("/test/slow_query", [this](const httplib::Request &req, httplib::Response &res) {
        if (req.has_param("report")) {
            return HttpReply::Json(res, QJsonObject{{"state", 1}, {"ms", static_cast<double>(lastMs.load())},
                                                    {"running", running.load()}});
        }
        ++running;
        QElapsedTimer timer;
        timer.start();
        bool ok = false;
        QSqlQuery endless = Database::Run(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n)"
                                                         " SELECT COUNT(*) FROM n"),
                                          {}, &ok);
        // The statement may be stopped while it starts or while its first row is fetched, so both
        // results count.
        ok = ok && endless.next();
        // Stored before running goes down, so a report that no longer counts this query already
        // has its time.
        lastMs = timer.elapsed();
        --running;
        if (!ok)
            return HttpReply::Refusal(res, QStringLiteral("服务器繁忙，请稍后再试"), "database");
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", endless.value(0).toString()}});
    });
}
