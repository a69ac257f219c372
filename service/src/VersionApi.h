#pragma once

#include "PublisherKeys.h"

#include <QByteArray>
#include <QString>

namespace httplib {
class Server;
}
class FaultSwitches;
struct ServiceContext;

// The version check, the installer it names and the installer's detached
// Ed25519 signature at the installer address + ".sig".
class VersionApi
{
public:
    VersionApi(const ServiceContext &context, const FaultSwitches &faults, const PublisherKeys &keys);

    // Makes sure the installer file exists in DIR/installer (a placeholder is
    // written on first start) and signs it.
    bool PrepareInstaller(QString &error);
    void Register(httplib::Server &server);

private:
    QString InstallerName() const;

    const ServiceContext &context;
    const FaultSwitches &faults;
    const PublisherKeys &keys;
    QString installerPath;
    QByteArray signatureLine;
};
