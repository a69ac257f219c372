/*
 * Keeps the download list in an SQLite table and collects changes in memory until they can be
 * written together. Save() and Remove() only note a key and start a timer; Flush() turns the
 * collected keys into one transaction and forgets them once it is committed. Open() has to succeed
 * before Load() or Flush() touch the file. An existing file that fails its checks in Open(), or
 * breaks while Load() reads it, is renamed and an empty table takes its place. The methods share
 * one named connection and look it up when they need it.
 */
#include "DownloadListStore.h"

#include "ServiceConfig.h"
#include "Timing.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace {

// "BRLD": marks the file as this program's list, so another program's
// database under the same name is recognised as foreign.
constexpr int ApplicationId = 0x42524C44;
constexpr int SchemaVersion = 1;

// The order is a contract: Load() reads these 19 columns by position and Flush() binds 19 values
// in the same sequence, so a column added here must be added at the same place in both, and in the
// CREATE statement.
const char *const Columns = "key, section, state, link, folder, title, picture, media_url, etag, last_modified, "
                            "remote_size, file_path, size_text, bytes, total, error, tries, added_at, done_at";

const char *const CreateStatement =
    "CREATE TABLE entries (key INTEGER PRIMARY KEY, section INTEGER NOT NULL, state INTEGER NOT NULL, "
    "link TEXT, folder TEXT, title TEXT, picture TEXT, media_url TEXT, etag TEXT, last_modified TEXT, "
    "remote_size INTEGER, file_path TEXT, size_text TEXT, bytes INTEGER, total INTEGER, error TEXT, "
    "tries INTEGER, added_at INTEGER, done_at INTEGER)";

// Qt keeps connections in one table for the whole process, so two stores under one name would
// replace each other's connection. The first store gets "DownloadList-1".
QString NextConnectionName()
{
    static std::atomic<int> count{0};
    return QStringLiteral("DownloadList-%1").arg(++count);
}

// An invalid time is stored as NULL, which FromStamp() turns back into an invalid QDateTime; a
// valid one is kept as milliseconds since the epoch.
QVariant Stamp(const QDateTime &when)
{
    return when.isValid() ? QVariant(when.toMSecsSinceEpoch()) : QVariant(QVariant::LongLong);
}

QDateTime FromStamp(const QVariant &value)
{
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

// A stored number outside the enum (a newer program, a hand-edited file)
// becomes the safest value rather than an invalid state.
DownloadJob::State StateOf(int value)
{
    // Waiting is 0 and Failed is 5, so a stored 6 or -1 comes back as Paused.
    return value >= int(DownloadJob::State::Waiting) && value <= int(DownloadJob::State::Failed)
               ? DownloadJob::State(value)
               : DownloadJob::State::Paused;
}

}

QString DownloadListStore::DefaultPath()
{
    return QFileInfo(ServiceConfig::SettingsFile).dir().filePath(QStringLiteral("DownloadList.sqlite"));
}

DownloadListStore::DownloadListStore(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_connection(NextConnectionName())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DownloadListStore::Flush);
}

DownloadListStore::~DownloadListStore()
{
    // Flush() needs the connection still open, so it must come before Close().
    Flush();
    Close();
}

bool DownloadListStore::Prepare()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_path);
    // SQLite waits up to 2000 ms for a lock held by another connection before a statement fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    m_open = db.open();
    if (!m_open)
        qDebug() << "download list: cannot open" << m_path << db.lastError().text();
    return m_open;
}

void DownloadListStore::Close()
{
    {
        // The inner block ends the life of this handle before removeDatabase(), which requires
        // that nothing uses the connection any more. The false keeps the lookup from opening a
        // closed connection.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
    m_open = false;
}

bool DownloadListStore::CreateTable()
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    const bool ok = q.exec(QString::fromLatin1(CreateStatement))
                    && q.exec(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId))
                    && q.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    if (!ok)
        qDebug() << "download list: cannot create the table" << q.lastError().text();
    return ok;
}

// Ours: readable, intact, marked with our id and holding our table. An empty
// database (a zero-byte file) is adopted as a new list.
bool DownloadListStore::IsOurs()
{
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // A healthy file answers with the single row "ok"; a file that is no database already fails in
    // exec().
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok"))
        return false;
    if (!q.exec(QStringLiteral("PRAGMA application_id")) || !q.next())
        return false;
    const int id = q.value(0).toInt();
    // SQLite reports 0 for a file whose id was never set. With any table in it, it belongs to
    // somebody else; with an empty schema it is adopted.
    if (id == 0) {
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.next() || q.value(0).toInt() != 0)
            return false;
        return CreateTable();
    }
    if (id != ApplicationId)
        return false;
    // A file with a higher version than this code knows is refused rather than overwritten with a
    // layout it may not have.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next() || q.value(0).toInt() > SchemaVersion)
        return false;
    // LIMIT 0 fetches no rows, yet the statement fails when the table or one of the columns is
    // missing.
    return q.exec(QStringLiteral("SELECT %1 FROM entries LIMIT 0").arg(QLatin1String(Columns)));
}

// Renamed, never deleted: the user (or support) may still want what is in it.
void DownloadListStore::SetAside()
{
    // The connection must let go of the file first; Windows refuses to rename an open one.
    Close();
    QString target = m_path + QStringLiteral(".damaged");
    if (QFileInfo::exists(target))
        target += QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-hhmmss-zzz"));
    if (!QFile::rename(m_path, target)) {
        qDebug() << "download list: cannot set aside" << m_path;
        return;
    }
    // SQLite finds a rollback journal by the database's name. Left behind, it could be applied to
    // the fresh list created under the old path, so it moves along under the matching name.
    const QString journal = m_path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal))
        QFile::rename(journal, target + QStringLiteral("-journal"));
    // Set only after the rename worked: callers take a non-empty value as the sign that the path
    // is free for a new file.
    m_setAside = target;
}

bool DownloadListStore::Open()
{
    Close();
    m_setAside.clear();
    // Has to be asked before Prepare(), because opening a missing SQLite file creates it.
    const bool existed = QFileInfo::exists(m_path);
    if (!existed)
        QDir().mkpath(QFileInfo(m_path).absolutePath());
    bool ok = Prepare() && (existed ? IsOurs() : CreateTable());
    if (!ok && existed) {
        SetAside();
        ok = !m_setAside.isEmpty() && Prepare() && CreateTable();
    }
    if (!ok) {
        Close();
        return false;
    }
    QSqlQuery q(QSqlDatabase::database(m_connection));
    // Keys continue above the highest saved one: with 3 and 7 stored the next is 8. An empty table
    // gives NULL, read as 0, so the next is 1. The qMax keeps keys already handed out from being
    // repeated after a second Open().
    if (q.exec(QStringLiteral("SELECT MAX(key) FROM entries")) && q.next())
        m_nextKey = qMax<qint64>(m_nextKey, q.value(0).toLongLong() + 1);
    return true;
}

QList<DownloadJob> DownloadListStore::Load()
{
    QList<DownloadJob> jobs;
    if (!m_open)
        return jobs;
    QSqlQuery q(QSqlDatabase::database(m_connection));
    q.setForwardOnly(true);
    // Section 0 sorts first, and there the CASE yields 0 for every row, so the key alone decides.
    // Section 1 sorts by done_at, with the key settling equal times.
    const QString select = QStringLiteral("SELECT %1 FROM entries ORDER BY section, "
                                          "CASE section WHEN 1 THEN done_at ELSE 0 END, key")
                               .arg(QLatin1String(Columns));
    bool ok = q.exec(select);
    while (ok && q.next()) {
        DownloadJob job;
        job.setKey(q.value(0).toLongLong());
        const auto section = q.value(1).toInt() == 1 ? DownloadJob::Section::Done : DownloadJob::Section::Downloading;
        job.setLink(q.value(3).toString());
        job.setFolder(q.value(4).toString());
        job.setTitle(q.value(5).toString());
        job.setPicture(q.value(6).toString());
        job.setMediaUrl(q.value(7).toString());
        MediaValidator validator;
        validator.etag = q.value(8).toString().toLatin1();
        validator.lastModified = q.value(9).toString().toLatin1();
        // NULL stands for an unknown size, held as -1 in memory; Flush() writes it the same way.
        validator.size = q.value(10).isNull() ? -1 : q.value(10).toLongLong();
        job.setValidator(validator);
        job.setFilePath(q.value(11).toString());
        job.setSizeText(q.value(12).toString());
        job.setAddedAt(FromStamp(q.value(17)));
        // Negative counts are raised to 0 here, and a failed job's reason is worked out again from
        // its error text, since the reason has no column.
        job.setProgressState(StateOf(q.value(2).toInt()), section, q.value(13).toLongLong(), q.value(14).toLongLong(),
                             q.value(15).toString(), q.value(16).toInt(), FromStamp(q.value(18)));
        jobs.append(job);
    }
    // Damage deep inside the file shows only while reading it.
    if (!ok || q.lastError().isValid()) {
        qDebug() << "download list: cannot read" << m_path << q.lastError().text();
        // Releases the statement, which would otherwise still use the connection that SetAside()
        // closes and removes.
        q = QSqlQuery();
        SetAside();
        if (!m_setAside.isEmpty() && Prepare())
            CreateTable();
        return {};
    }
    return jobs;
}

void DownloadListStore::Save(const DownloadJob &job)
{
    if (job.key() <= 0)
        return;
    // A later save of the same key replaces the earlier one, so only the newest state is written.
    // Taking the key out of the other collection keeps the two disjoint.
    m_pending.insert(job.key(), job);
    m_removed.remove(job.key());
    // A running timer is not restarted, so a steady stream of changes cannot put off the write
    // again and again.
    if (!m_timer.isActive())
        m_timer.start(Timing::values().listSaveMs);
}

void DownloadListStore::Remove(qint64 key)
{
    if (key <= 0)
        return;
    m_pending.remove(key);
    // Noted even if the entry never reached the file: a DELETE that matches no row is not an
    // error.
    m_removed.insert(key);
    if (!m_timer.isActive())
        m_timer.start(Timing::values().listSaveMs);
}

void DownloadListStore::Flush()
{
    m_timer.stop();
    if (!m_open || (m_pending.isEmpty() && m_removed.isEmpty()))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    if (!db.transaction()) {
        qDebug() << "download list: cannot write" << db.lastError().text();
        return;
    }
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"));
    QSqlQuery write(db);
    write.prepare(QStringLiteral("INSERT OR REPLACE INTO entries (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "?, ?, ?, ?, ?, ?)")
                      .arg(QLatin1String(Columns)));
    bool ok = true;
    // No key is in both collections, so deleting first cannot undo a write below. The first
    // failure ends both loops.
    for (auto key = m_removed.cbegin(); ok && key != m_removed.cend(); ++key) {
        remove.addBindValue(*key);
        ok = remove.exec();
    }
    for (auto it = m_pending.cbegin(); ok && it != m_pending.cend(); ++it) {
        const DownloadJob &job = it.value();
        const MediaValidator validator = job.validator();
        const QVariantList values{job.key(),
                                  job.section() == DownloadJob::Section::Done ? 1 : 0,
                                  int(job.state()),
                                  job.link(),
                                  job.folder(),
                                  job.title(),
                                  job.picture(),
                                  job.mediaUrl(),
                                  QString::fromLatin1(validator.etag),
                                  QString::fromLatin1(validator.lastModified),
                                  validator.size < 0 ? QVariant(QVariant::LongLong) : QVariant(validator.size),
                                  job.filePath(),
                                  job.sizeText(),
                                  job.bytes(),
                                  job.total(),
                                  job.error(),
                                  job.tries(),
                                  Stamp(job.addedAt()),
                                  Stamp(job.doneAt())};
        // Values fill the placeholders from left to right, and after exec() the next
        // addBindValue() begins at the first one again.
        for (const QVariant &value : values)
            write.addBindValue(value);
        ok = write.exec();
    }
    if (ok && db.commit()) {
        m_pending.clear();
        m_removed.clear();
        return;
    }
    // Kept for the next change: a full disk may have room again by then.
    qDebug() << "download list: cannot write" << m_path << remove.lastError().text() << write.lastError().text()
             << db.lastError().text();
    // Undoes the statements that did succeed. Both collections are still complete, so a later
    // Flush() can repeat the whole batch.
    db.rollback();
}
