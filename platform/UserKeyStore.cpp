#include "UserKeyStore.h"

#include "Timing.h"

#include <QDebug>
#include <QEventLoop>
#include <QRecursiveMutex>
#include <QMutexLocker>
#include <QTimer>
#include <openssl/rand.h>
#include <qt5keychain/keychain.h>

namespace {

const QString ServiceName = QStringLiteral("BrindlexVideo");
const QString KeyName = QStringLiteral("settings-protection-key");

struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText = QStringLiteral("secret store did not answer");
    QByteArray data;
};

// Runs a keychain job to its end in a local loop. A locked store may prompt
// forever, so the wait is bounded; an abandoned job deletes itself later and
// its late answer goes nowhere, because the loop it was tied to is gone.
JobResult runJob(QKeychain::Job *job)
{
    JobResult result;
    bool finished = false;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        finished = true;
        result.error = done->error();
        result.errorText = done->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            result.data = read->binaryData();
        loop.quit();
    });
    job->setAutoDelete(true);
    limit.start(Timing::values().secretStoreLimitMs);
    job->start();
    if (!finished)
        loop.exec();
    return result;
}

QByteArray readKey(QKeychain::Error *error)
{
    auto *job = new QKeychain::ReadPasswordJob(ServiceName);
    job->setKey(KeyName);
    const JobResult result = runJob(job);
    *error = result.error;
    if (result.error != QKeychain::NoError && result.error != QKeychain::EntryNotFound)
        qDebug() << "secret store unavailable:" << result.errorText;
    return result.error == QKeychain::NoError ? result.data : QByteArray();
}

QByteArray createKey()
{
    QByteArray key(UserKeyStore::KeyBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), key.size()) != 1)
        return {};
    auto *job = new QKeychain::WritePasswordJob(ServiceName);
    job->setKey(KeyName);
    job->setBinaryData(key);
    const JobResult result = runJob(job);
    if (result.error != QKeychain::NoError) {
        qDebug() << "secret store refused the protection key:" << result.errorText;
        return {};
    }
    return key;
}

}

namespace UserKeyStore {

QByteArray Key(bool create)
{
    // One key per user and process: ask the store once, then keep it. A store
    // that failed or never answered is not asked again in this process, so a
    // desktop without one costs a single wait, not one per secret. The wait
    // runs a local event loop, so the GUI thread may come back in here.
    static QRecursiveMutex mutex;
    static QByteArray cached;
    static bool unreachable = false;
    const QMutexLocker lock(&mutex);
    if (!cached.isEmpty() || unreachable)
        return cached;

    QKeychain::Error error = QKeychain::NoError;
    QByteArray key = readKey(&error);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
        unreachable = true;
        return {};
    }
    if (key.isEmpty() && create) {
        key = createKey();
        unreachable = key.isEmpty();
    }
    if (key.size() != KeyBytes)
        return {};
    cached = key;
    return cached;
}

}
