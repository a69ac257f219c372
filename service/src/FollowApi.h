#pragma once

namespace httplib {
class Server;
}

// Per-member followed authors: follow, unfollow, list by page, page count and
// the collected videos of the followed authors.
class FollowApi
{
public:
    static const int kAuthorsPerPage = 10;

    void Register(httplib::Server &server);
};
