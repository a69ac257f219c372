/*
 * Turns the bytes of a text file into rows of cells. Read checks the size limit before loading the
 * file, Decode picks the encoding, and the layout given to the constructor then sends the text to
 * ParseRows or ParseLines. ParseRows guesses the separator from the first line and hands its cells
 * to a SheetGrid, while ParseLines builds the rows itself. The parsers keep no state between
 * calls, and failures come back as a SheetContent holding an error.
 */
#include "TextSheetReader.h"

#include "SheetGrid.h"

#include <QFile>
#include <QTextCodec>
#include <QThread>

namespace {

// Cells are separated by whichever of comma, semicolon and tab the first
// line uses most outside quotes: spreadsheet programs in some languages
// save with semicolons, and "Unicode text" is tab-separated.
QChar Separator(const QString &text)
{
    int counts[3] = {0, 0, 0};
    const QChar candidates[3] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')};
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        for (int i = 0; i < 3; ++i)
            counts[i] += !quoted && c == candidates[i];
    }
    // A later candidate must have strictly more hits, so ties go to the comma, then the semicolon.
    // The line a;b;c,d counts 1, 2 and 0 and picks the semicolon; a line with no separator picks
    // the comma.
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (counts[i] > counts[best])
            best = i;
    }
    return candidates[best];
}

bool Interrupted()
{
    return QThread::currentThread()->isInterruptionRequested();
}

}

TextSheetReader::TextSheetReader(Layout layout, const SheetLimits &limits)
    : m_layout(layout)
    , m_limits(limits)
{
}

SheetContent TextSheetReader::Read(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SheetContent::Failed(SheetError::CannotOpen);
    if (file.size() > m_limits.maxFileBytes)
        return SheetContent::Failed(SheetError::TooLarge);
    QString text;
    // Qt sets the whole requested length aside before it reads: asking for
    // the bound took 256 MiB for every small list. The size is within it.
    if (!Decode(file.read(file.size()), &text))
        return SheetContent::Failed(SheetError::NotSpreadsheet);
    return m_layout == Layout::Rows ? ParseRows(text, m_limits) : ParseLines(text, m_limits);
}

bool TextSheetReader::Decode(const QByteArray &bytes, QString *text)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *text = QString::fromUtf8(bytes.mid(3));
        return true;
    }
    // This test has to come before the NUL test below, because UTF-16 stores plain Latin letters
    // with a zero byte.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        *text = QTextCodec::codecForName("UTF-16")->toUnicode(bytes);
        return true;
    }
    // Text never holds a NUL byte; pictures, archives and programs do.
    if (bytes.contains('\0'))
        return false;
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a multi-byte character cut off at the end of the file, which
    // invalidChars alone would miss.
    if (state.invalidChars == 0 && state.remainingChars == 0) {
        *text = utf8;
        return true;
    }
    *text = QTextCodec::codecForName("GB18030")->toUnicode(bytes);
    return true;
}

SheetContent TextSheetReader::ParseRows(const QString &text, const SheetLimits &limits)
{
    SheetGrid grid(limits);
    const QChar separator = Separator(text);
    int row = 0;
    int column = 0;
    QString cell;
    bool quoted = false;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != QLatin1Char('"')) {
                cell += c;
            } else if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == QLatin1Char('"') && cell.isEmpty()) {
            quoted = true;
        } else if (c == separator) {
            if (!grid.Add(row, column, cell))
                break;
            cell.clear();
            ++column;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is one line break; without the skip the LF would add an empty row.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            if (!grid.Add(row, column, cell))
                break;
            cell.clear();
            column = 0;
            ++row;
            if (row % 4096 == 0 && Interrupted())
                return SheetContent::Failed(SheetError::Cancelled);
        } else {
            cell += c;
        }
    }
    // Text need not end in a line break, so the last cell is still waiting here.
    grid.Add(row, column, cell);
    return grid.Take();
}

SheetContent TextSheetReader::ParseLines(const QString &text, const SheetLimits &limits)
{
    SheetContent content;
    content.rows.append(QStringList());
    const QVector<QStringRef> lines = text.splitRef(QLatin1Char('\n'));
    for (const QStringRef &line : lines) {
        // Trimming also removes the CR that splitting at LF leaves behind.
        const QString link = line.trimmed().toString();
        if (link.isEmpty())
            continue;
        // The empty header counts towards the limit: with maxRows at 3, two links fit and a third
        // fails.
        if (content.rows.size() >= limits.maxRows)
            return SheetContent::Failed(SheetError::TooLarge);
        content.rows.append(QStringList{link});
    }
    // With no links found, the header goes too, so the result has no rows.
    if (content.rows.size() == 1)
        content.rows.clear();
    return content;
}
