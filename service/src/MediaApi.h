#pragma once

namespace httplib {
class Server;
}
class FaultSwitches;
struct ServiceContext;

// Link analysis (catalogue link -> media address, title, cover, original
// flag) and the files it points to: media, covers and the import template.
class MediaApi
{
public:
    MediaApi(const ServiceContext &context, const FaultSwitches &faults);
    void Register(httplib::Server &server);

    static const char *const kTemplatePath;

private:
    const ServiceContext &context;
    const FaultSwitches &faults;
};
