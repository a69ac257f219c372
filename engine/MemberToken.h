#pragma once

#include <QString>

class QNetworkRequest;
class QUrl;

// The member token the service hands out at sign-in, held in memory only
// (never in the settings file, never in a debug line). Requests reach the
// service from the GUI thread and from worker threads alike, so access is
// locked. The account layer fills it through UserSession.
namespace MemberToken {

void Set(const QString &token);
void Clear();
QString Value();

// Whether `url` is on the service's API or analysis host: only those see the
// token, never a media host, a platform page or any other address.
bool IsServiceAddress(const QUrl &url);

// Adds "Authorization: Bearer <token>" when a token is known and the request
// goes to the service's API or analysis host. Every request builder that
// talks to the service calls this (Comm does for all of its requests).
void Authorize(QNetworkRequest &request);

}
