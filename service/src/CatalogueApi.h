#pragma once

namespace httplib {
class Server;
}

// The catalogue video search, the export query (articles or videos) and the
// field list.
class CatalogueApi
{
public:
    void Register(httplib::Server &server);
};
