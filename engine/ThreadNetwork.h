#pragma once

class QNetworkAccessManager;

// The network manager of the calling thread: made on first use, shared by
// every request that thread sends, deleted when the thread ends (the GUI
// thread's when the application object goes). A manager is costly (its own
// HTTP thread, connection pool and lookups), and sharing one also lets
// requests to the same host reuse an open connection.
//
// It keeps no cookies: each request is sent as if by a fresh client, as it
// was when every call made its own manager. Settings that belong to one
// request (redirects, time limits) go on the request, never on the manager.
namespace ThreadNetwork {
QNetworkAccessManager *manager();
}
