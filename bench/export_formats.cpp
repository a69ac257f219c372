// Writes one table in the three export types (tab-separated .xls, .xlsx, UTF-8
// .csv) into a folder, with the cells a spreadsheet program should show for
// each, and the time each type took. bench/export_libreoffice.sh opens the
// files with LibreOffice and compares every cell.
//
//   build/bench/bench_export_formats FOLDER [extra rows=0]
//
// FOLDER/table.xls, table.xlsx, table.csv; FOLDER/expected-<type>.json holds
// the rows (header first) as a program showing the file should show them.
#include "CsvExport.h"
#include "ExportFile.h"
#include "SheetExport.h"
#include "XlsxCells.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

namespace {

// Five cells a row, in the order of the header in main. They cover what a format can damage: tabs,
// quotes and line breaks inside a cell, text that starts like a formula, leading zeros (007), a
// date that does not exist (2024-02-30) and a 19-digit number that a double cannot hold exactly.
QList<QStringList> KindsOfCells()
{
    return {
        {"猫咪的一天", "12345", "2024-03-01 12:05:07", "https://www.example.org/v/1?a=1&b=2", ""},
        {"🐱😀 表情", "0", "1999-12-31 23:59:59", "http://example.org/v/%E7%8C%AB#t=5", "say \"hi\", ok"},
        {"a\tb", "-5", "2024-02-30 10:00:00", "https://www.example.org/v/" + QString(3000, 'a'), "第一行\n第二行"},
        {"=HYPERLINK(\"http://x\",\"y\")", "007", "2024-03-01", "http://a b/with blank", "line\r\nbreak"},
        {"+86 138", "6912345678901234567", "", "ftp://x/1", "@SUM(A1)"},
        {"-2+3", "3.14", "2024-3-1 1:2:3", "", "_x0041_ stays"},
        {"a,b;c", "12.50", "", "", "semi;colon"},
        {"𠀀 rare", "123456789012", "", "", ""},
    };
}

// Cells stay JSON strings, so 007 and 12.50 are compared as written, not as the numbers 7 and
// 12.5.
QJsonArray Json(const QList<QStringList> &rows)
{
    QJsonArray out;
    for (const QStringList &row : rows)
        out.append(QJsonArray::fromStringList(row));
    return out;
}

// Replaces an existing file; false if it cannot be opened or write() takes fewer bytes than given.
bool Save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_export_formats FOLDER [extra rows]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Text that is not a number gives 0, which leaves just the fixed rows.
    const int extra = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    const QStringList header{"标题", "播放", "时间", "链接", "备注"};
    QList<QStringList> rows = KindsOfCells();
    // With i = 2 the plays are 74 and the note is 备注,"2", so the comma and the quotes need care in
    // each extra row as well.
    for (int i = 0; i < extra; ++i)
        rows.append({QStringLiteral("视频标题 %1 🎬").arg(i), QString::number(i * 37), "2023-11-05 08:30:00",
                     QStringLiteral("https://www.example.org/v/%1").arg(i), QStringLiteral("备注,\"%1\"").arg(i)});

    const struct {
        const char *name;
        ExportFile::Format format;
    } types[] = {{"table.xls", ExportFile::Format::TabText},
                 {"table.xlsx", ExportFile::Format::Workbook},
                 {"table.csv", ExportFile::Format::Csv}};
    for (const auto &type : types) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!ExportFile::Write(folder.filePath(type.name), type.format, header, rows, &error)) {
            std::fprintf(stderr, "%s: %s\n", type.name, qPrintable(error));
            return 1;
        }
        // The time is read before the expected cells are worked out, so it covers the export
        // alone. The row count leaves out the header.
        std::printf("%-11s %6d rows %8lld ms %10lld bytes\n", type.name, int(rows.size()), timer.elapsed(),
                    QFileInfo(folder.filePath(type.name)).size());

        // What a spreadsheet should show for each cell.
        QList<QStringList> shown{header};
        for (const QStringList &row : rows) {
            QStringList cells;
            for (const QString &cell : row) {
                switch (type.format) {
                case ExportFile::Format::TabText:
                    cells << SheetExport::CellText(cell);
                    break;
                case ExportFile::Format::Workbook:
                    // In .xlsx text _xHHHH_ stands for a character, so a literal underscore before
                    // such a pattern is stored as _x005F_. A reader turns it back: stored
                    // _x005F_x0041_ shows as _x0041_.
                    cells << XlsxCells::StoredText(cell).replace(QLatin1String("_x005F_"), QLatin1String("_"));
                    break;
                case ExportFile::Format::Csv: {
                    QString text = cell;
                    // CSV has no hidden text marker, so the apostrophe before a cell that counts
                    // as a formula is part of what is shown.
                    cells << (SheetExport::RunsAsFormula(text) ? QLatin1Char('\'') + text : text);
                    break;
                }
                }
            }
            shown << cells;
        }
        // table.xlsx gives expected-xlsx.json. The suffix alone tells these files apart, so two
        // types sharing one would overwrite each other's.
        const QString expected = folder.filePath(QStringLiteral("expected-%1.json").arg(QFileInfo(type.name).suffix()));
        if (!Save(expected, QJsonDocument(Json(shown)).toJson()))
            return 1;
    }
    return 0;
}
