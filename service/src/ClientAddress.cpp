#include "ClientAddress.h"

#include <QHostAddress>
#include <QPair>
#include <QVector>

#include <httplib.h>

namespace {

QVector<QPair<QHostAddress, int>> g_trusted;

// "::ffff:10.0.0.5" (an IPv4 client on a dual-stack socket) is 10.0.0.5.
QHostAddress Plain(const QString &text)
{
    QHostAddress address(text.trimmed());
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(ipv4) : address;
}

bool IsTrusted(const QHostAddress &address)
{
    for (const auto &subnet : g_trusted)
        if (address.isInSubnet(subnet))
            return true;
    return false;
}

} // namespace

namespace ClientAddress {

// "10.0.0.0/8", or one address as a subnet of its own.
QPair<QHostAddress, int> Subnet(const QString &text)
{
    QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(text.trimmed());
    const QHostAddress address = Plain(text);
    if (subnet.first.isNull() && !address.isNull())
        subnet = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
    return subnet;
}

bool IsProxyText(const QString &text)
{
    return !Subnet(text).first.isNull();
}

void SetTrustedProxies(const QStringList &proxies)
{
    g_trusted.clear();
    for (const QString &text : proxies)
        if (IsProxyText(text))
            g_trusted.append(Subnet(text));
}

QString Of(const httplib::Request &req)
{
    const QHostAddress peer = Plain(QString::fromStdString(req.remote_addr));
    if (g_trusted.isEmpty() || !IsTrusted(peer))
        return peer.isNull() ? QString::fromStdString(req.remote_addr) : peer.toString();
    // Every X-Forwarded-For line in order, as one list.
    QStringList hops;
    const size_t lines = req.get_header_value_count("X-Forwarded-For");
    for (size_t i = 0; i < lines; ++i)
        hops += QString::fromStdString(req.get_header_value("X-Forwarded-For", i)).split(QLatin1Char(','));
    QHostAddress client = peer;
    for (int i = hops.size() - 1; i >= 0; --i) {
        const QHostAddress hop = Plain(hops.at(i));
        // Not an address: no proxy of ours wrote it; the last good hop stands.
        if (hop.isNull())
            break;
        client = hop;
        if (!IsTrusted(hop))
            break;
    }
    return client.toString();
}

} // namespace ClientAddress
