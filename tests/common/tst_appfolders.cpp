/*
 * Checks where settings, shipped data and the helper program are found in three situations: a
 * writable config folder, an installed prefix and a config folder that cannot be written. The
 * first and last run inside this process. The installed case copies a probe program into a
 * temporary tree and starts it as a child, because the answer depends on where the program lies.
 * The probe prints name=value lines, which ReadProbe turns into a map. Saved values are read back
 * with plain QSettings, independently of the code that wrote them.
 */
#include "AppFolders.h"
#include "Comm.h"
#include "PrivateMounts.h"
#include "SandboxDir.h"
#include "ServiceConfig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates the parent folders first, and returns false when the file cannot be opened, takes fewer
// bytes than given or refuses the execute bit. That bit is added for the owner only; other
// permissions stay as they were.
bool WriteFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// Takes whatever output has arrived, so the process must have finished before the call.
QMap<QString, QString> ReadProbe(QProcess &probe)
{
    QMap<QString, QString> values;
    // Splits at the first equals sign only: "a=b=c" gives the key a and the value b=c.
    for (const QString &line : QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    return values;
}

}

class TestAppFolders : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writableConfigFolderHoldsEverything();
    void installedProgramUsesTheUsersFolder();
    void readOnlyConfigFolderIsPassedOver();
};

void TestAppFolders::writableConfigFolderHoldsEverything()
{
    const SandboxDir sandbox;
    sandbox.copyShippedConfig();
    // These paths are relative, so they hold only for the current working folder. The last
    // comparison opens the same file through the sandbox's own path.
    QCOMPARE(QString(ServiceConfig::SettingsFile), QStringLiteral("./config/BrindlexConfig.ini"));
    QCOMPARE(AppFolders::ShippedFile(QStringLiteral("brindlex/video/3.json")), QStringLiteral("./config/brindlex/video/3.json"));
    Comm().SetConfigValue(ServiceConfig::SettingsFile, QStringLiteral("/addFile/LastFielDir"), QStringLiteral("D:/x"));
    QCOMPARE(QSettings(sandbox.settingsFile(), QSettings::IniFormat).value(QStringLiteral("addFile/LastFielDir")).toString(),
             QStringLiteral("D:/x"));
}

void TestAppFolders::installedProgramUsesTheUsersFolder()
{
    // A prefix laid out as the package lays it out, the program started from
    // a home folder without config/ (as a menu entry starts it).
    QTemporaryDir root;
    const QString prefix = root.filePath(QStringLiteral("usr"));
    const QString probe = prefix + QStringLiteral("/bin/appfolders_probe");
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/bin")));
    // The probe has to be built into the same folder as this test.
    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/appfolders_probe"), probe));
    const QString helper = prefix + QStringLiteral("/libexec/brindlex-video/brindlex-xls-reader");
    QVERIFY(WriteFile(helper, "#!/bin/sh\n", true));
    const QString data = prefix + QStringLiteral("/share/brindlex-video");
    // This host is the marker: seeing it in the probe's output proves that the shipped defaults
    // were read.
    QVERIFY(WriteFile(data + QStringLiteral("/BrindlexConfig.ini"), "[Service]\nApiHost=http://catalogue.example:8620\n"));
    QVERIFY(WriteFile(data + QStringLiteral("/config/platform.json"), "{\"article\":[]}"));
    const QString home = root.filePath(QStringLiteral("home"));
    const QString userConfig = root.filePath(QStringLiteral("xdg"));
    QVERIFY(QDir().mkpath(home));

    // XDG_CONFIG_HOME is changed for the child alone, so the real user's settings stay out of the
    // test. If the probe does not start, the map is empty and the comparisons below fail.
    const auto run = [&](const QString &value) {
        QProcess process;
        process.setWorkingDirectory(home);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), userConfig);
        process.setProcessEnvironment(environment);
        process.start(probe, {value});
        process.waitForFinished();
        return ReadProbe(process);
    };
    const QString settings = userConfig + QStringLiteral("/BrindlexVideo/BrindlexConfig.ini");
    const QMap<QString, QString> first = run(QStringLiteral("/home/u/视频"));
    QCOMPARE(first.value("settings"), settings);
    QCOMPARE(QDir::cleanPath(first.value("vocabulary")), QDir::cleanPath(data + QStringLiteral("/config/platform.json")));
    // Only the expected side is cleaned, so the probe has to print a path without ".." already.
    // For the vocabulary file both sides are cleaned.
    QCOMPARE(first.value("helper"), QDir::cleanPath(helper));
    QCOMPARE(first.value("apiHost"), QStringLiteral("http://catalogue.example:8620"));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/config")));
    // Secrets are sealed in it, but it is the user's file alone all the same.
    QCOMPARE(QFile(settings).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    // The next start keeps what the user saved: the defaults seed a new file only.
    QVERIFY(WriteFile(data + QStringLiteral("/BrindlexConfig.ini"), "[Service]\nApiHost=http://other.example\n"));
    const QMap<QString, QString> second = run(QStringLiteral("/home/u/下载"));
    QCOMPARE(second.value("apiHost"), QStringLiteral("http://catalogue.example:8620"));
    // The saved folder is replaced by the second run while the seeded host beside it survives.
    QCOMPARE(QSettings(settings, QSettings::IniFormat).value(QStringLiteral("addFile/LastFielDir")).toString(),
             QStringLiteral("/home/u/下载"));
}

void TestAppFolders::readOnlyConfigFolderIsPassedOver()
{
    if (!PrivateMounts::Available())
        QSKIP(qPrintable(PrivateMounts::Reason()));
    const SandboxDir sandbox;
    QString error;
    QVERIFY2(PrivateMounts::MakeReadOnly(sandbox.filePath(QStringLiteral("config")), &error), qPrintable(error));
    // The generic location carries no application name, so the folder is appended by hand.
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/BrindlexVideo/BrindlexConfig.ini");
    // The config folder exists here, so its presence alone must not be enough to choose it.
    QCOMPARE(QString(ServiceConfig::SettingsFile), expected);
    Comm().SetConfigValue(ServiceConfig::SettingsFile, QStringLiteral("/addFile/LastFielDir"), QStringLiteral("/tmp/a"));
    // Has to follow the write above, which would otherwise meet a writable folder.
    PrivateMounts::Unmount(sandbox.filePath(QStringLiteral("config")));
    QCOMPARE(QSettings(expected, QSettings::IniFormat).value(QStringLiteral("addFile/LastFielDir")).toString(),
             QStringLiteral("/tmp/a"));
}

BRINDLEX_TEST_MAIN_WITH_PRIVATE_MOUNTS(TestAppFolders)
#include "tst_appfolders.moc"
