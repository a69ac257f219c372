#pragma once

#include <QString>
#include <QtGlobal>

class RequestParams;
namespace httplib {
struct Request;
struct Response;
}

// The proof a member request carries: a random token handed out at sign-in
// and sent back in "Authorization: Bearer …". Only its SHA-256 is stored, so a
// copy of the database signs nobody in. A token lapses after 30 days without
// use; every sign-in adds one, so each device keeps its own.
namespace MemberTokens {

constexpr qint64 kIdleLifetime = 30 * 24 * 3600;
// A member signing in again and again keeps at most this many live tokens;
// the least recently used go first.
constexpr int kPerMember = 100;

// A fresh token for the member (empty when it could not be stored).
QString Issue(qint64 userId);
// The member whose live token this is, or -1. A use keeps the token alive.
qint64 Owner(const QString &token);
// The token of "Authorization: Bearer …", or empty.
QString FromRequest(const httplib::Request &req);

// The gate of every member request: the request's token must be live and
// belong to `namedMember` (the member its values name). Otherwise a refusal
// is written and false returned.
bool Admit(const httplib::Request &req, httplib::Response &res, qint64 namedMember);
// The member of the request's live token, or -1 with a refusal written.
qint64 Require(const httplib::Request &req, httplib::Response &res);
// The member named by `phone` and the number sent as `vipTime`, admitted by
// the request's token; -1 with a refusal written otherwise.
qint64 AdmitNamedMember(const httplib::Request &req, RequestParams &params, httplib::Response &res);

} // namespace MemberTokens
