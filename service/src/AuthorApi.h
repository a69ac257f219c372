#pragma once

#include <QString>

namespace httplib {
class Server;
}
struct ServiceContext;

// The author crawl: the first POST names the continuation address (or asks for
// a platform web login first), continuation pages carry the author's videos.
class AuthorApi
{
public:
    explicit AuthorApi(const ServiceContext &context);
    void Register(httplib::Server &server);

    // The author of a catalogue video link or an author home page link, or -1.
    static qint64 AuthorOfLink(const QString &link);

private:
    const ServiceContext &context;
};
