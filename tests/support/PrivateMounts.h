#pragma once

#include <QString>

// Mounts for fault tests: a tiny tmpfs that fills up as a real disk does, and
// a read-only view of a folder (root ignores permission bits, a read-only
// mount it cannot). They live in a mount namespace of this test process only,
// so nothing is left mounted on the machine, even when the test dies. Needs
// root or CAP_SYS_ADMIN; without it every call fails with a reason.
namespace PrivateMounts {

// Call first in main(), while the process has a single thread.
bool Enter();
bool Available();
// Why the mounts are unavailable (empty when they are).
QString Reason();

// A tmpfs of `bytes` on the existing folder `dir`.
bool MountTmpfs(const QString &dir, qint64 bytes, QString *error);
// Gives the tmpfs on `dir` a new size, as freeing space on a disk would.
bool ResizeTmpfs(const QString &dir, qint64 bytes, QString *error);
// `dir` made read-only in place.
bool MakeReadOnly(const QString &dir, QString *error);
void Unmount(const QString &dir);

}

// QTEST_MAIN for a widget test that uses these mounts.
#define BRINDLEX_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        PrivateMounts::Enter(); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject test; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&test, argc, argv); \
    }
