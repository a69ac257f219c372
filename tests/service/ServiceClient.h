/*
 * Builds request targets from a path and a QUrlQuery, sends them through one httplib client kept
 * for the object's life, and turns bodies into JSON objects. A failed connection, a body that is
 * not JSON and a JSON array all end as an empty object, whose fields read as 0 or empty text.
 */
#pragma once

// Small blocking HTTP client for the service tests: JSON replies and raw
// responses from a LocalService.

#include <QMetaType>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <memory>

// Lets QUrlQuery serve as the type of a QtTest data column.
Q_DECLARE_METATYPE(QUrlQuery)

class ServiceClient
{
public:
    explicit ServiceClient(const QString &baseUrl)
        : client(std::make_unique<httplib::Client>(baseUrl.toStdString()))
    {
        client->set_read_timeout(60);
    }

    static std::string Target(const QString &path, const QUrlQuery &query = QUrlQuery())
    {
        QUrl url;
        url.setPath(path);
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded).toStdString();
    }

    httplib::Result Get(const QString &path, const QUrlQuery &query = QUrlQuery(), const httplib::Headers &headers = {})
    {
        return client->Get(Target(path, query), headers);
    }

    httplib::Result Head(const QString &path, const httplib::Headers &headers = {})
    {
        return client->Head(Target(path), headers);
    }

    httplib::Result PostForm(const QString &path, const QUrlQuery &form)
    {
        return client->Post(Target(path), form.toString(QUrl::FullyEncoded).toStdString(),
                            "application/x-www-form-urlencoded");
    }

    static QJsonObject Json(const httplib::Result &result)
    {
        // Without a response there is no body to read.
        if (!result)
            return QJsonObject();
        return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    }

    QJsonObject GetJson(const QString &path, const QUrlQuery &query = QUrlQuery()) { return Json(Get(path, query)); }
    QJsonObject PostJson(const QString &path, const QUrlQuery &form) { return Json(PostForm(path, form)); }

    httplib::Client &Raw() { return *client; }

private:
    std::unique_ptr<httplib::Client> client;
};

// A query from "key", "value" pairs, values percent-encoded as the programs do.
inline QUrlQuery Query(std::initializer_list<std::pair<QString, QString>> items)
{
    QUrlQuery query;
    // Encoding first keeps separators inside a value: "a&b=c" is added as "a%26b%3Dc" and so stays
    // one item.
    for (const auto &item : items)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(item.first)),
                           QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
    return query;
}

// A refusal the programs show as it comes: Chinese words, no parameter keys.
inline bool IsUserWording(const QString &mess)
{
    // One Latin letter anywhere fails the text, so a leaked key such as "phone" is caught; digits
    // and punctuation pass.
    static const QRegularExpression latin("[A-Za-z]");
    return !mess.isEmpty() && !mess.contains(latin);
}
