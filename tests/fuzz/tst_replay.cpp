/*
 * Turns stored input files into test rows and runs each one through the fuzz function whose folder
 * it sits in. The data method walks two kinds of folder and, within each, one folder per
 * registered target; the test method reads a row's file whole and finds the function again by its
 * name. An empty text from that function is a pass, and any other text becomes the failure
 * message.
 */
#include "FuzzEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

// Every seed of the fuzz corpus and every input that once made a fuzz target
// crash or break its property, replayed through the same entry functions.
class TestReplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inputsStillPass_data();
    void inputsStillPass();
};

void TestReplay::inputsStillPass_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file");
    const QDir root(QStringLiteral(BRINDLEX_FUZZ_INPUTS));
    int found = 0;
    for (const char *kind : {"corpus", "regressions"}) {
        for (const FuzzEntries::Target &target : FuzzEntries::Targets()) {
            const QDir folder(root.filePath(QLatin1String(kind) + QLatin1Char('/') + QLatin1String(target.name)));
            for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
                const QString row = QStringLiteral("%1/%2/%3").arg(QLatin1String(kind), QLatin1String(target.name), name);
                QTest::newRow(qPrintable(row)) << QString::fromLatin1(target.name) << folder.filePath(name);
                ++found;
            }
        }
    }
    // With no inputs at all, this one row carries an empty file name, which the first check of the
    // test turns into a failure, so a wrong folder cannot pass unnoticed.
    if (found == 0)
        QTest::newRow("no inputs") << QString() << QString();
}

void TestReplay::inputsStillPass()
{
    QFETCH(QString, target);
    QFETCH(QString, file);
    QVERIFY2(!file.isEmpty(), "the fuzz inputs folder is empty or missing");
    QFile input(file);
    QVERIFY(input.open(QIODevice::ReadOnly));
    const QByteArray bytes = input.readAll();
    for (const FuzzEntries::Target &entry : FuzzEntries::Targets()) {
        if (target == QLatin1String(entry.name)) {
            const QString failure = entry.run(bytes);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
    }
    QFAIL("unknown target");
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
