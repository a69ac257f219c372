#pragma once

#include "FixtureServer.h"

#include <QApplication>
#include <QStringList>
#include <QtTest>

// Test entry for suites that build widgets holding a web view: the web engine
// needs shared GL contexts before the application object exists.
#define BRINDLEX_WEB_TEST_MAIN(TestClass)                               \
    int main(int argc, char *argv[])                                    \
    {                                                                   \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);     \
        QApplication app(argc, argv);                                   \
        TestClass test;                                                 \
        return QTest::qExec(&test, argc, argv);                         \
    }

// Serves a tiny HTML page naming its own path at each of `paths`, plus the
// favicon the browser asks for. Every reply closes its connection: a browser
// holding a kept-alive connection would stall the server's shutdown by
// seconds.
inline void ServeSite(FixtureServer &server, const QStringList &paths)
{
    for (const QString &path : paths + QStringList{QStringLiteral("/favicon.ico")}) {
        FixtureServer::Reply page;
        page.body = QStringLiteral("<html><body>%1</body></html>").arg(path).toUtf8();
        page.contentType = "text/html; charset=utf-8";
        page.headers.insert("Cache-Control", "no-store");
        page.headers.insert("Connection", "close");
        server.setReply(path, page);
    }
}
