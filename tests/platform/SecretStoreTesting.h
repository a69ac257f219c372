#pragma once

#include <QtTest>

// The protected values need the desktop secret store. scripts/test.sh runs the
// suite inside a private session bus with an unlocked gnome-keyring; a bare
// ctest run without any bus skips these checks instead of failing them.
#define REQUIRE_SECRET_STORE()                                                                        \
    do {                                                                                          \
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))                              \
            QSKIP("needs a session bus with an unlocked secret store (run through scripts/test.sh)"); \
    } while (false)

// Points the process at a bus that does not exist, so no secret store can be
// reached. Must run before the first secret store request of the process.
inline void CutOffSecretStore()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brindlex-no-bus");
}
