#pragma once

namespace httplib {
class Server;
}

// The service web site: the home page the programs embed and the import
// template page ("/?brindlexExcel=1").
class WebSite
{
public:
    void Register(httplib::Server &server);
};
