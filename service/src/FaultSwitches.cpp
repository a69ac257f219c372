/*
 * Works out which deliberate failures a request should meet. The control route sets shared
 * defaults, and PlanFor copies them, lays the request's own parameters over the copy and settles
 * the special cases. One mutex guards the defaults and the failure counts. When disabled, no route
 * is registered and plans stay at their initial values.
 */
#include "FaultSwitches.h"

#include "HttpReply.h"

#include <QJsonObject>
#include <QString>

#include <httplib.h>

namespace {

// A missing or unreadable number keeps the fallback, while a readable one outside the range is
// clamped: with a maximum of 600000, 700000 becomes 600000.
qint64 Value(const httplib::Request &req, const char *key, qint64 fallback, qint64 min, qint64 max)
{
    if (!req.has_param(key))
        return fallback;
    bool ok = false;
    const qint64 value = QString::fromStdString(req.get_param_value(key)).toLongLong(&ok);
    return ok ? qBound(min, value, max) : fallback;
}

// The plan passed in supplies the fallbacks, so parameters left out keep their current values.
FaultPlan Read(const httplib::Request &req, FaultPlan plan)
{
    plan.ignoreRange = Value(req, "fault_norange", plan.ignoreRange, 0, 1) == 1;
    plan.dropAfter = Value(req, "fault_drop", plan.dropAfter, -1, Q_INT64_C(1) << 50);
    plan.stallMs = static_cast<int>(Value(req, "fault_stall", plan.stallMs, 0, 600000));
    plan.stallAfter = Value(req, "fault_stall_after", plan.stallAfter, 0, Q_INT64_C(1) << 50);
    plan.status = static_cast<int>(Value(req, "fault_status", plan.status, 0, 599));
    plan.statusTimes = static_cast<int>(Value(req, "fault_status_times", plan.statusTimes, 0, 1000000));
    plan.redirect = Value(req, "fault_redirect", plan.redirect, 0, 1) == 1;
    plan.rate = Value(req, "fault_rate", plan.rate, 0, Q_INT64_C(1) << 40);
    return plan;
}

QJsonObject Describe(const FaultPlan &plan)
{
    return QJsonObject{{"fault_norange", plan.ignoreRange ? 1 : 0}, {"fault_drop", plan.dropAfter},
                       {"fault_stall", plan.stallMs},             {"fault_stall_after", plan.stallAfter},
                       {"fault_status", plan.status},             {"fault_status_times", plan.statusTimes},
                       {"fault_redirect", plan.redirect ? 1 : 0},
                       {"fault_rate", plan.rate}};
}

} // namespace

FaultSwitches::FaultSwitches(bool enabled)
    : enabled(enabled)
{
}

FaultPlan FaultSwitches::PlanFor(const httplib::Request &req) const
{
    if (!enabled)
        return FaultPlan();
    FaultPlan plan;
    {
        // Held just for the copy; the parameters are then read without blocking other requests.
        std::lock_guard<std::mutex> lock(mutex);
        plan = defaults;
    }
    plan = Read(req, plan);
    // The redirect target carries this marker so it is served, not redirected again.
    if (req.has_param("fault_redirected"))
        plan.redirect = false;
    // Only error codes count as a failure, so 302 is treated as none.
    if (plan.status < 400)
        plan.status = 0;
    // A server that fails a few times and then recovers: the size probe's
    // HEAD neither sees nor uses up the failures meant for the transfer.
    if (plan.status != 0 && plan.statusTimes > 0) {
        if (req.method != "GET") {
            plan.status = 0;
        } else {
            std::lock_guard<std::mutex> lock(mutex);
            // Counted per path from zero: with statusTimes 2, two GETs fail and the third is
            // served. With statusTimes 0 this block is skipped and the status applies every time.
            int &answered = statusCounts[req.path];
            if (answered < plan.statusTimes)
                ++answered;
            else
                plan.status = 0;
        }
    }
    return plan;
}

void FaultSwitches::Register(httplib::Server &server)
{
    if (!enabled)
        return;
    // The handler keeps a pointer to this object, which must therefore outlive the server's use of
    // it.
    server.Get("/test/faults", [this](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard<std::mutex> lock(mutex);
        if (req.has_param("reset")) {
            // A reset also restarts the counts and ignores other parameters in the same call.
            defaults = FaultPlan();
            statusCounts.clear();
        } else {
            // Successive calls add up, since each starts from the defaults left by the one before.
            defaults = Read(req, defaults);
        }
        QJsonObject answered;
        for (const auto &count : statusCounts)
            answered.insert(QString::fromStdString(count.first), count.second);
        QJsonObject mess = Describe(defaults);
        mess.insert(QStringLiteral("status_answered"), answered);
        HttpReply::Json(res, QJsonObject{{"state", 1}, {"mess", mess}});
    });
}
