// brindlex-xlsx-writer OUTPUT: reads a table from standard input (the
// stream XlsxExport.h describes) and writes it as a workbook to OUTPUT.
// A process of its own because libxlsxwriter's minizip clashes with
// QuaZip's; links Qt Core and libxlsxwriter only.
#include "XlsxCells.h"
#include "XlsxExport.h"

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One cell's bytes as the program sends them; the text is cut to the cell
// limit here, so a longer cell is no fault of the stream.
constexpr quint32 MaxCellBytes = 16u << 20;

class Input
{
public:
    explicit Input(FILE *in)
        : m_in(in)
    {
    }
    bool Number(quint32 &value)
    {
        char bytes[4];
        if (std::fread(bytes, 1, 4, m_in) != 4)
            return false;
        value = qFromLittleEndian<quint32>(bytes);
        return true;
    }
    bool Text(QString &text)
    {
        quint32 length = 0;
        if (!Number(length) || length > MaxCellBytes)
            return false;
        m_buffer.resize(int(length));
        if (length > 0 && std::fread(m_buffer.data(), 1, length, m_in) != length)
            return false;
        text = QString::fromUtf8(m_buffer);
        return true;
    }
    bool Mark(const char *mark)
    {
        char bytes[4];
        return std::fread(bytes, 1, 4, m_in) == 4 && std::equal(bytes, bytes + 4, mark);
    }
    bool AtEnd() { return std::fgetc(m_in) == EOF; }

private:
    FILE *m_in;
    QByteArray m_buffer;
};

class Workbook
{
public:
    Workbook(const QByteArray &path, const QByteArray &tempFolder)
        : m_tempFolder(tempFolder)
    {
        // Rows go to a temporary file as they are written, so a table of a
        // million rows takes no more memory than one row.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tempFolder.data();
        m_book = workbook_new_opt(path.constData(), &options);
        if (!m_book)
            return;
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "yyyy-mm-dd hh:mm:ss");
        worksheet_freeze_panes(m_sheet, 1, 0);
    }
    ~Workbook()
    {
        // A book never closed is freed without writing.
        if (m_book)
            lxw_workbook_free(m_book);
    }
    bool IsOpen() const { return m_book && m_sheet; }

    bool Cell(lxw_row_t row, lxw_col_t column, const QString &text)
    {
        if (text.isEmpty())
            return true;
        if (row == 0)
            return Text(row, column, text, m_bold);
        switch (XlsxCells::KindOf(text)) {
        case XlsxCells::Kind::Number:
            Widen(column, text);
            return worksheet_write_number(m_sheet, row, column, text.toDouble(), nullptr) == LXW_NO_ERROR;
        case XlsxCells::Kind::DateTime: {
            QDate day;
            QTime clock;
            XlsxCells::DateTimeOf(text, &day, &clock);
            lxw_datetime value{day.year(), day.month(), day.day(), clock.hour(), clock.minute(), double(clock.second())};
            Widen(column, text);
            return worksheet_write_datetime(m_sheet, row, column, &value, m_date) == LXW_NO_ERROR;
        }
        case XlsxCells::Kind::Link: {
            const QByteArray url = text.toUtf8();
            // Past Excel's link length or count the library refuses the
            // link: the address is still all there, as text.
            if (worksheet_write_url(m_sheet, row, column, url.constData(), nullptr) == LXW_NO_ERROR) {
                Widen(column, text);
                return true;
            }
            return Text(row, column, text, nullptr);
        }
        case XlsxCells::Kind::Text:
            break;
        }
        return Text(row, column, text, nullptr);
    }

    int Close()
    {
        for (lxw_col_t column = 0; column < m_widest.size(); ++column) {
            if (m_widest[column] > 0)
                worksheet_set_column(m_sheet, column, column, XlsxCells::ColumnWidth(m_widest[column]), nullptr);
        }
        lxw_workbook *book = m_book;
        m_book = nullptr;
        return workbook_close(book) == LXW_NO_ERROR ? XlsxExport::Written : XlsxExport::WriteFailed;
    }

private:
    bool Text(lxw_row_t row, lxw_col_t column, const QString &text, lxw_format *format)
    {
        // Written as a string, never as a formula, so "=1+1" shows as typed
        // without the apostrophe the text files need.
        const QString stored = XlsxCells::StoredText(text);
        Widen(column, stored);
        return worksheet_write_string(m_sheet, row, column, stored.toUtf8().constData(), format) == LXW_NO_ERROR;
    }

    void Widen(lxw_col_t column, const QString &text)
    {
        if (column >= m_widest.size())
            m_widest.resize(column + 1, 0);
        m_widest[column] = std::max(m_widest[column], XlsxCells::DisplayWidth(text));
    }

    QByteArray m_tempFolder;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_date = nullptr;
    std::vector<int> m_widest;
};

}

int main(int argc, char *argv[])
{
    if (argc != 2)
        return XlsxExport::Usage;
    const QByteArray path = argv[1];
    // The library's own temporary files go beside the workbook, into the
    // program's private folder.
    const QByteArray tempFolder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());

    Input input(stdin);
    quint32 rows = 0;
    quint32 columns = 0;
    if (!input.Mark("BXW1") || !input.Number(rows) || !input.Number(columns))
        return XlsxExport::BadInput;
    if (rows > quint32(XlsxCells::MaxRows) || columns > quint32(XlsxCells::MaxColumns))
        return XlsxExport::TooLarge;

    Workbook book(path, tempFolder);
    if (!book.IsOpen())
        return XlsxExport::WriteFailed;
    QString text;
    for (quint32 row = 0; row < rows; ++row) {
        quint32 cells = 0;
        if (!input.Number(cells) || cells > columns)
            return XlsxExport::BadInput;
        for (quint32 column = 0; column < cells; ++column) {
            if (!input.Text(text))
                return XlsxExport::BadInput;
            if (!book.Cell(row, lxw_col_t(column), text))
                return XlsxExport::WriteFailed;
        }
    }
    if (!input.AtEnd())
        return XlsxExport::BadInput;
    return book.Close();
}
