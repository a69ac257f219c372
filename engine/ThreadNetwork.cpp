#include "ThreadNetwork.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QThreadStorage>

namespace {

// Requests of different callers share a manager; a cookie one server sets
// must not ride along on another caller's request.
class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

}

QNetworkAccessManager *ThreadNetwork::manager()
{
    // Deletes each thread's manager as that thread finishes.
    static QThreadStorage<QNetworkAccessManager *> managers;
    if (!managers.hasLocalData()) {
        auto *created = new QNetworkAccessManager;
        created->setCookieJar(new NoCookies(created));
        managers.setLocalData(created);
    }
    return managers.localData();
}
