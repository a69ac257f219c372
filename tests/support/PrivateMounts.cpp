/*
 * Moves the process into its own mount namespace, then mounts, resizes, write-protects and
 * detaches folders there through mount() and umount2(). Enter() has to succeed first: it sets
 * g_available, which the mounting calls test before they touch the system. When one of them fails,
 * the caller's error receives g_reason if the namespace is not ready, else the failed step with
 * the system's message.
 */
#include "PrivateMounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

QString g_reason = QStringLiteral("PrivateMounts::Enter() was not called");
bool g_available = false;

// Reads errno, so it has to run directly after the failed call, before another call can overwrite
// the value.
QString Failure(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

}

namespace PrivateMounts {

bool Enter()
{
    if (unshare(CLONE_NEWNS) != 0) {
        g_reason = Failure("no mount namespace of our own (needs root)");
        return false;
    }
    // Without this the mounts would still propagate to the machine's namespace.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_reason = Failure("cannot make the mounts private");
        return false;
    }
    g_available = true;
    g_reason.clear();
    return true;
}

bool Available()
{
    return g_available;
}

QString Reason()
{
    return g_reason;
}

bool MountTmpfs(const QString &dir, qint64 bytes, QString *error)
{
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
    if (!g_available || mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                              options.constData()) != 0) {
        *error = g_available ? Failure("mount tmpfs") : g_reason;
        return false;
    }
    return true;
}

bool ResizeTmpfs(const QString &dir, qint64 bytes, QString *error)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    if (!g_available || mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                              options.constData()) != 0) {
        *error = g_available ? Failure("remount tmpfs") : g_reason;
        return false;
    }
    return true;
}

bool MakeReadOnly(const QString &dir, QString *error)
{
    const QByteArray path = QFile::encodeName(dir);
    if (!g_available || mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        *error = g_available ? Failure("bind mount") : g_reason;
        return false;
    }
    // Linux ignores MS_RDONLY on the call that creates a bind mount, so read-only takes this
    // second, remounting call.
    if (mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        *error = Failure("remount read-only");
        // The message above is built first because umount2() may change errno. Detaching keeps a
        // failed attempt from leaving a writable bind mount on the folder.
        umount2(path.constData(), MNT_DETACH);
        return false;
    }
    return true;
}

void Unmount(const QString &dir)
{
    // MNT_DETACH takes the mount out of the tree even while files in it are still open.
    umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
}

}
