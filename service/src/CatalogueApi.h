#pragma once

class CatalogueFilter;
class DatabaseWorkers;

namespace httplib {
class Server;
struct Request;
struct Response;
}

// The catalogue video search, the export query (articles or videos) and the
// field list.
class CatalogueApi
{
public:
    // The listings run on `workers`, which must outlive the server.
    explicit CatalogueApi(DatabaseWorkers &workers)
        : workers(workers)
    {
    }
    void Register(httplib::Server &server);

    // Reads a listing request (`/get_new_video.php` or
    // `/get_brindlex_all_article.php`) into `filter` as the endpoint does;
    // false with the refusal written into `res` when it cannot be answered
    // by a listing. The load harness builds the very statements this way.
    static bool PrepareListing(const httplib::Request &req, CatalogueFilter &filter, httplib::Response &res);

private:
    DatabaseWorkers &workers;
};
