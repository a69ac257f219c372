#pragma once

#include "DemoDataGenerator.h"
#include "FaultSwitches.h"
#include "PublisherKeys.h"
#include "ServiceContext.h"

#include <memory>

namespace httplib {
class Stream;
}

class AccountApi;
class BoundedServer;
class DatabaseWorkers;
class AuthorApi;
class CatalogueApi;
class MediaApi;
class SlowQueryProbe;
class VersionApi;

// The whole service: prepares the data folder (settings, database, demo data,
// publisher keys, installer) and serves every endpoint family on one port.
class BrindlexService
{
public:
    explicit BrindlexService(const ServiceOptions &options);
    ~BrindlexService();

    struct Preparation
    {
        bool generated = false;
        DemoDataGenerator::Counts counts;
        qint64 generationMs = 0;
    };

    bool Prepare(Preparation &preparation, QString &error);
    // Binds the listening socket; returns the port or -1.
    int Bind(QString &error);
    // Serves until Stop(); blocks.
    bool Listen();
    void Stop();
    // One request from raw bytes, after Bind(); see BoundedServer::ServeStream.
    bool ServeStream(httplib::Stream &stream);

    const ServiceContext &Context() const { return context; }
    const PublisherKeys &Keys() const { return keys; }

private:
    bool PrepareData(Preparation &preparation, QString &error);
    void Configure();

    ServiceContext context;
    PublisherKeys keys;
    FaultSwitches faults;
    std::unique_ptr<AccountApi> accounts;
    std::unique_ptr<AuthorApi> authors;
    std::unique_ptr<CatalogueApi> catalogue;
    std::unique_ptr<MediaApi> media;
    std::unique_ptr<VersionApi> version;
    std::unique_ptr<SlowQueryProbe> slowQueries;
    // Declared before the server, which is gone first: its handlers wait on it.
    std::unique_ptr<DatabaseWorkers> databaseWorkers;
    std::unique_ptr<BoundedServer> server;
};
