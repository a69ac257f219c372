#pragma once

// main() of a service test. The suite runs each service test twice: on
// SQLite, and with BRINDLEX_TEST_DATABASE=postgres on a private PostgreSQL
// cluster. Without PostgreSQL on the machine the second run says why and ends
// with the code CTest reports as "skipped", never as a silent pass.

#include "LocalService.h"

#include <QCoreApplication>
#include <QtTest>

#include <cstdio>

constexpr int kSkippedExitCode = 77;

#define BRINDLEX_SERVICE_TEST_MAIN(TestObject)                                                                         \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        const QString unavailable = LocalService::DatabaseUnavailable();                                               \
        if (!unavailable.isEmpty()) {                                                                                  \
            std::fprintf(stderr, "SKIPPED: this run tests the service on PostgreSQL, which is not available: %s\n",   \
                         qPrintable(unavailable));                                                                     \
            return kSkippedExitCode;                                                                                   \
        }                                                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
