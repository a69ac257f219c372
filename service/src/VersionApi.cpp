/*
 * Answers the version check and serves the installer together with its signature. PrepareInstaller
 * must succeed before requests are served: it sets installerPath and signatureLine, which the
 * routes added by Register only read. The installer itself goes out through ResourceResponder,
 * while the signature is sent whole from memory. The constructor keeps references, so the context,
 * fault switches and keys must outlive this object, and this object must outlive the routes.
 */
#include "VersionApi.h"

#include "FaultSwitches.h"
#include "HttpReply.h"
#include "MediaContent.h"
#include "ResourceResponder.h"
#include "ServiceContext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>

#include <httplib.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Bounds what PrepareInstaller loads, since signing takes the whole file in memory. Exactly 1 GiB
// still passes.
const qint64 kMaxSignedSize = Q_INT64_C(1) << 30;

// Route patterns are regular expressions; the installer name is a setting.
std::string LiteralPattern(const QString &text)
{
    // Puts a backslash before each special character: "Setup+1.deb" becomes "Setup\+1\.deb".
    std::string pattern;
    for (const char c : text.toStdString()) {
        if (std::strchr(".^$|()[]{}*+?\\", c))
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

} // namespace

VersionApi::VersionApi(const ServiceContext &context, const FaultSwitches &faults, const PublisherKeys &keys)
    : context(context)
    , faults(faults)
    , keys(keys)
{
}

QString VersionApi::InstallerName() const
{
    // A file name only: the setting must not reach outside the installer folder.
    const QString name = QFileInfo(context.settings.release.installerName).fileName();
    // "../x/a.deb" has already become "a.deb"; an empty name, ".." and hidden names fall back to
    // the default.
    return name.isEmpty() || name.startsWith(QLatin1Char('.')) ? QStringLiteral("BrindlexVideo_32.deb") : name;
}

bool VersionApi::PrepareInstaller(QString &error)
{
    QDir dir(context.dataDir);
    dir.mkpath(QStringLiteral("installer"));
    installerPath = dir.filePath(QStringLiteral("installer/") + InstallerName());
    // An existing file is left alone, so an installer put there by hand survives restarts.
    // QSaveFile makes the new file appear under its name only on commit, never half written.
    if (!QFileInfo::exists(installerPath)) {
        // Stands in for a real installer until one is dropped into the folder.
        QSaveFile placeholder(installerPath);
        if (!placeholder.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write ") + installerPath;
            return false;
        }
        placeholder.write(QByteArrayLiteral("Brindlex Video installer placeholder\n"));
        placeholder.write(MediaContent::Bytes(-1, 0, 256 * 1024));
        if (!placeholder.commit()) {
            error = QStringLiteral("cannot write ") + installerPath;
            return false;
        }
    }
    QFile installer(installerPath);
    if (!installer.open(QIODevice::ReadOnly) || installer.size() > kMaxSignedSize) {
        error = QStringLiteral("cannot read the installer (or it is over 1 GiB): ") + installerPath;
        return false;
    }
    // The signature covers the bytes read at this moment, so replacing the installer calls for
    // another run of this method.
    const QByteArray signature = keys.Sign(installer.readAll());
    if (signature.isEmpty()) {
        error = QStringLiteral("cannot sign the installer");
        return false;
    }
    signatureLine = signature.toBase64() + '\n';
    // A failure here is not an error, because the .sig route answers from signatureLine and not
    // from this file.
    QSaveFile sigFile(installerPath + QStringLiteral(".sig"));
    if (sigFile.open(QIODevice::WriteOnly)) {
        sigFile.write(signatureLine);
        sigFile.commit();
    }
    return true;
}

void VersionApi::Register(httplib::Server &server)
{
    // The plain path goes into the address given to clients, the escaped one into the route.
    const std::string installerUrlPath = ("/download/" + InstallerName()).toStdString();
    const std::string installerPattern = "/download/" + LiteralPattern(InstallerName());

    server.Get("/version/down_update.php", [this, installerUrlPath](const httplib::Request &req, httplib::Response &res) {
        const ReleaseInfo &release = context.settings.release;
        // Taking the later of now and release.time + 1 keeps the announced time above the
        // configured one even when that lies ahead: 1620403200 gives at least 1620403201.
        const bool announce = !context.options.announceVersion.isEmpty();
        // An announced version is newer than anything built: its time is now.
        const qint64 time = announce ? qMax(QDateTime::currentSecsSinceEpoch(), release.time + 1) : release.time;
        HttpReply::Json(res, QJsonObject{{"state", 1},
                                         {"Version", announce ? context.options.announceVersion : release.version},
                                         {"Time", time},
                                         {"UpdateContent", release.notes},
                                         {"DownloadUri", context.BaseUrl(req) + QString::fromStdString(installerUrlPath)}});
    });

    server.Get(installerPattern, [this](const httplib::Request &req, httplib::Response &res) {
        // Looked up on each request, so size, tag and date follow the file on disk. 5000 bytes
        // last changed at second 1620403200 give the tag i5000-1620403200.
        const QFileInfo info(installerPath);
        ByteResource installer;
        installer.size = static_cast<quint64>(info.size());
        installer.contentType = QStringLiteral("application/x-msi");
        installer.etag = QStringLiteral("i%1-%2").arg(info.size()).arg(info.lastModified().toSecsSinceEpoch());
        installer.modified = info.lastModified();
        // Each request has its own file object, opened at the first read, so a 304 or 416 never
        // opens it. It closes when the last copy of the reader is gone.
        auto file = std::make_shared<QFile>(installerPath);
        auto mutex = std::make_shared<std::mutex>();
        installer.read = [file, mutex](quint64 offset, char *out, size_t length) {
            std::lock_guard<std::mutex> lock(*mutex);
            if (!file->isOpen() && !file->open(QIODevice::ReadOnly))
                return false;
            // A short read counts as a failure and ends the reply, as the promised length could no
            // longer be met.
            return file->seek(static_cast<qint64>(offset))
                   && file->read(out, static_cast<qint64>(length)) == static_cast<qint64>(length);
        };
        res.set_header("Content-Disposition", ("attachment; filename=\"" + info.fileName() + "\"").toStdString());
        ResourceResponder::Serve(faults, context.BaseUrl(req), req, res, installer);
    });

    // The whole path has to match a route, so the installer's pattern does not catch this address.
    server.Get(installerPattern + "\\.sig", [this](const httplib::Request &req, httplib::Response &res) {
        ResourceResponder::IgnoreRange(req);
        res.set_content(signatureLine.toStdString(), "text/plain");
    });
}
