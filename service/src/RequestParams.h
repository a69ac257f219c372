#pragma once

#include <QString>
#include <QtGlobal>

namespace httplib {
struct Request;
}

// Reads and checks the query or form values of one request. The first problem
// is remembered so a handler can check everything and answer once.
class RequestParams
{
public:
    explicit RequestParams(const httplib::Request &req);

    bool Has(const char *key) const;
    // Missing gives an empty text; longer than maxLength is an error.
    QString Text(const char *key, int maxLength = 512);
    QString RequiredText(const char *key, int maxLength = 512);
    // Missing or blank gives `fallback`; anything but a decimal integer within
    // [min, max] is an error.
    qint64 Number(const char *key, qint64 min, qint64 max, qint64 fallback);
    qint64 RequiredNumber(const char *key, qint64 min, qint64 max);

    bool Ok() const { return error.isEmpty(); }
    QString Error() const { return error; }

private:
    QString Raw(const char *key) const;
    void Fail(const QString &message);
    void Missing(const char *key);

    const httplib::Request &request;
    QString error;
};
