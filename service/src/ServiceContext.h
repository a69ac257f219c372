#pragma once

#include "ServiceOptions.h"
#include "ServiceSettings.h"

#include <QString>

namespace httplib {
struct Request;
}

// What every endpoint family needs to know about the running service.
struct ServiceContext
{
    ServiceOptions options;
    ServiceSettings settings;
    QString dataDir;
    QString listenBaseUrl; // used when a request names no usable Host

    QString BaseUrl(const httplib::Request &req) const;
};
