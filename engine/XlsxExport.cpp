/*
 * Turns a table into a workbook by running a helper process and then copies the result to the
 * chosen path. Write checks the table against the sheet limits, sends it encoded to the helper's
 * standard input and opens the target only once the exit code reports success. Its failures leave
 * through Fail as false with a reason. The helper's path is shared by the whole process, so an
 * override set once applies to later exports too.
 */
#include "XlsxExport.h"

#include "AppFolders.h"
#include "XlsxCells.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>

namespace XlsxExport {

namespace {

// Measured (bench_export_formats): 100,000 rows of 5 cells took 7.4 s on a
// machine with 2 cores under a load of 10; a helper still busy after this
// long is stuck.
constexpr int HelperLimitMs = 10 * 60 * 1000;

// Returned by reference so that SetHelperProgram can assign to the one static string HelperProgram
// reads.
QString &HelperOverride()
{
    static QString program;
    return program;
}

QString HelperProgram()
{
    if (!HelperOverride().isEmpty())
        return HelperOverride();
    return AppFolders::HelperProgram(QStringLiteral("brindlex-xlsx-writer"));
}

// The byte order is fixed whatever the machine: 258 goes out as 02 01 00 00.
void AppendNumber(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The result is false in every case, so a caller can store the reason and leave in one statement.
bool Fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Usage and BadInput have no text of their own and show their number, such as 3.
QString HelperFailure(int code)
{
    switch (code) {
    case TooLarge:
        return QStringLiteral("表格超过 Excel 工作簿的行数或列数上限");
    case WriteFailed:
        return QStringLiteral("临时文件写入失败（磁盘空间不足？）");
    default:
        return QStringLiteral("Excel 工作簿写入程序出错（代码 %1）").arg(code);
    }
}

}

QByteArray EncodeTable(const QStringList &header, const QList<QStringList> &rows)
{
    // The widest row counts, not the header: 2 headings over a row of 3 cells give 3. The helper
    // rejects a row with more cells than announced.
    int columns = header.size();
    for (const QStringList &row : rows)
        columns = std::max(columns, int(row.size()));
    QByteArray out("BXW1");
    AppendNumber(out, quint32(rows.size() + 1));
    AppendNumber(out, quint32(columns));
    auto appendRow = [&out](const QStringList &cells) {
        AppendNumber(out, quint32(cells.size()));
        for (const QString &cell : cells) {
            const QByteArray text = cell.toUtf8();
            // Bytes, not characters: "é" is one character but counts 2.
            AppendNumber(out, quint32(text.size()));
            out += text;
        }
    };
    appendRow(header);
    for (const QStringList &row : rows)
        appendRow(row);
    return out;
}

bool Write(const QString &path, const QStringList &header, const QList<QStringList> &rows, QString *error)
{
    // Refused before anything runs: a workbook cut at the limit would look whole.
    if (qint64(rows.size()) + 1 > XlsxCells::MaxRows)
        return Fail(error, QStringLiteral("表格共 %1 行（含表头），超过 Excel 工作簿 %2 行的上限，请改存为 CSV 文件")
                               .arg(qint64(rows.size()) + 1)
                               .arg(XlsxCells::MaxRows));
    int columns = header.size();
    for (const QStringList &row : rows)
        columns = std::max(columns, int(row.size()));
    if (columns > XlsxCells::MaxColumns)
        return Fail(error, QStringLiteral("表格共 %1 列，超过 Excel 工作簿 %2 列的上限，请改存为 CSV 文件")
                               .arg(columns)
                               .arg(XlsxCells::MaxColumns));

    const QString program = HelperProgram();
    if (!QFileInfo(program).isExecutable())
        return Fail(error, QStringLiteral("找不到 Excel 工作簿写入程序 %1").arg(program));
    // Private to this user (0700) and gone once the export ends, whatever happens.
    QTemporaryDir folder;
    if (!folder.isValid())
        return Fail(error, QStringLiteral("临时文件夹无法建立：%1").arg(folder.errorString()));
    const QString workbook = folder.filePath(QStringLiteral("export.xlsx"));

    QProcess helper;
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    helper.start(program, {workbook});
    if (!helper.waitForStarted(30000))
        return Fail(error, QStringLiteral("Excel 工作簿写入程序无法启动：%1").arg(helper.errorString()));
    helper.write(EncodeTable(header, rows));
    // The helper checks for the end of its input after the last row, so with the channel left open
    // it would wait until the time limit.
    helper.closeWriteChannel();
    if (!helper.waitForFinished(HelperLimitMs)) {
        helper.kill();
        helper.waitForFinished(5000);
        return Fail(error, QStringLiteral("Excel 工作簿写入超时"));
    }
    // Checked first because the exit code means nothing after a crash.
    if (helper.exitStatus() != QProcess::NormalExit)
        return Fail(error, QStringLiteral("Excel 工作簿写入程序意外退出"));
    if (helper.exitCode() != Written)
        return Fail(error, HelperFailure(helper.exitCode()));

    QFile written(workbook);
    if (!written.open(QIODevice::ReadOnly))
        return Fail(error, written.errorString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, file.errorString());
    while (!written.atEnd()) {
        const QByteArray chunk = written.read(1 << 20);
        // An empty chunk before the end is a failed read; without this test the loop could go
        // round forever.
        if (chunk.isEmpty() || file.write(chunk) != chunk.size()) {
            file.cancelWriting();
            return Fail(error, file.errorString().isEmpty() ? written.errorString() : file.errorString());
        }
    }
    if (!file.commit())
        return Fail(error, file.errorString());
    return true;
}

void SetHelperProgram(const QString &program)
{
    // An empty string brings back the normal lookup.
    HelperOverride() = program;
}

}
