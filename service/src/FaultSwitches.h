#pragma once

#include <QtGlobal>

#include <map>
#include <mutex>
#include <string>

namespace httplib {
struct Request;
class Server;
} // namespace httplib

// How one file reply misbehaves. Only a service started with --test-mode
// honours these, so a normal service can never be talked into them.
struct FaultPlan
{
    bool ignoreRange = false; // answer 200 with the whole body
    qint64 dropAfter = -1;    // close the connection after this many body bytes
    qint64 stallAfter = 0;    // pause once after this many body bytes ...
    int stallMs = 0;          // ... for this long
    int status = 0;           // answer this error status instead ...
    int statusTimes = 0;      // ... to the first this many GETs of each address only (0: always)
    bool redirect = false;    // answer 302 to the same address first
    qint64 rate = 0;          // bytes per second, 0 = unlimited
};

// Query values (on a media address, or on /test/faults for every file reply):
//   fault_norange=1  fault_drop=N  fault_stall=MS  fault_stall_after=N
//   fault_status=500|404 (fault_status_times=N)  fault_redirect=1  fault_rate=BYTES_PER_SECOND
// /test/faults?reset=1 clears the defaults and the counts of fault_status_times.
class FaultSwitches
{
public:
    explicit FaultSwitches(bool enabled);

    bool Enabled() const { return enabled; }
    FaultPlan PlanFor(const httplib::Request &req) const;
    void Register(httplib::Server &server);

private:
    const bool enabled;
    mutable std::mutex mutex;
    FaultPlan defaults;
    // GETs answered with the fault status so far, per address path.
    mutable std::map<std::string, int> statusCounts;
};
