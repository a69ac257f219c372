#pragma once

#include <QString>
#include <QStringList>

namespace httplib {
struct Request;
}

// The address a request comes from, as the limits on guessing count it.
// Behind a reverse proxy every connection comes from the proxy, so one
// client's guesses held back everyone behind it; but a forwarded address is
// only believed from a proxy the operator named (--trusted-proxy), or anyone
// could pick a fresh address for every guess.
namespace ClientAddress {

// True for an address or a subnet ("10.0.0.5", "10.0.0.0/8", "::1").
bool IsProxyText(const QString &text);
// Proxies given by IsProxyText-valid texts; set once before serving.
void SetTrustedProxies(const QStringList &proxies);

// The connection's peer; when that is a trusted proxy, the rightmost entry of
// X-Forwarded-For that is not itself a trusted proxy (the address the
// outermost trusted proxy saw). Entries left of it were written by the client
// and are not believed.
QString Of(const httplib::Request &req);

} // namespace ClientAddress
