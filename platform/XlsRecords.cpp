/*
 * Reads the cells of the first listed sheet of a binary workbook, working on bytes already in
 * memory. CompoundFile treats those bytes as a small file system: Open loads the sector table,
 * after which Find can put a named stream together from its scattered sectors. Workbook then walks
 * that stream record by record, first the globals for the date system, number formats and sheet
 * position, then the sheet, whose numbers are turned into text through those formats. Both classes
 * refer to the caller's bytes without copying them, so the bytes must outlive the objects. Results
 * carry an Outcome, and failures carry no cells.
 */
#include "XlsRecords.h"

#include "SheetValueText.h"

#include <QHash>
#include <QtEndian>

#include <cstring>

namespace XlsRecords {

namespace {

// Stands in the table where the number of the next sector would be, after the last sector of a
// chain.
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;

// U16, U32 and F64 check no bounds: the caller must know that the whole value lies inside the
// bytes.
quint16 U16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 U32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

double F64(const QByteArray &bytes, int at)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData() + at);
    double value;
    // Copying the bits gives the double without reading an integer through a pointer of another
    // type.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The sectors of an OLE2 compound file and its allocation table.
class CompoundFile
{
public:
    explicit CompoundFile(const QByteArray &file)
        : m_file(file)
    {
    }

    // Checks the header and loads the allocation table into m_fat. Find depends on the fields set
    // here, so it may run just after this has returned true.
    bool Open()
    {
        static const QByteArray magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        if (m_file.size() < 512 || !m_file.startsWith(magic))
            return false;
        // Sizes are stored as powers of two: 9 means 512-byte sectors and 12 means 4096. The small
        // pieces must be 64 bytes (6), which MiniStream takes for granted.
        const int shift = U16(m_file, 0x1E);
        const int miniShift = U16(m_file, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return false;
        m_sectorSize = 1 << shift;
        // Sector 0 starts after the header, which takes one sector's room.
        const qint64 sectors = qint64(m_file.size()) / m_sectorSize - 1;
        if (sectors < 1)
            return false;
        // Counts whole sectors: a 5120-byte file with 512-byte sectors has 10 - 1 = 9. A shorter
        // tail is left out, so a sector number below this count can be read in full.
        m_sectors = quint32(sectors);
        const quint32 fatSectors = U32(m_file, 0x2C);
        m_directoryStart = U32(m_file, 0x30);
        m_miniCutoff = U32(m_file, 0x38);
        m_miniFatStart = U32(m_file, 0x3C);
        quint32 difat = U32(m_file, 0x44);
        const quint32 difatSectors = U32(m_file, 0x48);
        // A table cannot fill more sectors than the file has; this also bounds the loops below.
        if (fatSectors > m_sectors)
            return false;
        // The allocation table's own sectors: 109 named in the header, the
        // rest in a chain of DIFAT sectors.
        QVector<quint32> fatIds;
        // The 109 numbers end at byte 76 + 436 = 512, within the header size checked above.
        for (int i = 0; i < 109 && quint32(fatIds.size()) < fatSectors; ++i)
            fatIds.append(U32(m_file, 0x4C + 4 * i));
        // The last slot of a DIFAT sector links to the next one, which leaves 127 table sector
        // numbers in a 512-byte sector.
        const int perDifat = m_sectorSize / 4 - 1;
        for (quint32 d = 0; d < difatSectors && quint32(fatIds.size()) < fatSectors; ++d) {
            if (difat >= m_sectors)
                return false;
            const int base = Offset(difat);
            for (int i = 0; i < perDifat && quint32(fatIds.size()) < fatSectors; ++i)
                fatIds.append(U32(m_file, base + 4 * i));
            difat = U32(m_file, base + 4 * perDifat);
        }
        if (quint32(fatIds.size()) < fatSectors)
            return false;
        m_fat.reserve(int(fatSectors) * (m_sectorSize / 4));
        // The order matters: the entry for sector n must land at m_fat[n], so the table sectors
        // are joined in the order they were listed.
        for (const quint32 id : qAsConst(fatIds)) {
            if (id >= m_sectors)
                return false;
            const int base = Offset(id);
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat.append(U32(m_file, base + 4 * i));
        }
        return true;
    }

    // A chain of whole sectors; false on a loop, a sector past the file or
    // a chain shorter than `minBytes`.
    bool Chain(quint32 start, qint64 minBytes, QByteArray *out) const
    {
        // Whole sectors are copied, so the result can be longer than asked: 600 bytes from
        // 512-byte sectors give 1024. Callers that need the exact length cut it afterwards. Asking
        // for 0 bytes succeeds with an empty result.
        out->clear();
        quint32 sector = start;
        qint64 steps = 0;
        while (sector != EndOfChain && out->size() < minBytes) {
            if (!Step(sector, &steps))
                return false;
            out->append(m_file.constData() + Offset(sector), m_sectorSize);
            sector = m_fat.at(int(sector));
        }
        return out->size() >= minBytes;
    }

    // Every sector of a chain whose length is not known beforehand.
    bool WholeChain(quint32 start, QByteArray *out) const
    {
        out->clear();
        quint32 sector = start;
        qint64 steps = 0;
        // Here the end mark is the one way to succeed, since there is no length to stop at.
        while (sector != EndOfChain) {
            if (!Step(sector, &steps))
                return false;
            out->append(m_file.constData() + Offset(sector), m_sectorSize);
            sector = m_fat.at(int(sector));
        }
        return true;
    }

    // Scans the directory from front to back as a plain list of 128-byte entries and does not
    // follow its tree links. The first stream entry with a matching name decides the result, even
    // when its data then turns out to be unreadable.
    bool Find(const QString &name, QByteArray *stream) const
    {
        QByteArray directory;
        if (!WholeChain(m_directoryStart, &directory) || directory.size() < 128)
            return false;
        // The first entry is the root; its stream holds the pieces of the small streams.
        const quint32 rootStart = U32(directory, 116);
        const quint64 rootSize = qFromLittleEndian<quint64>(directory.constData() + 120);
        for (int at = 0; at + 128 <= directory.size(); at += 128) {
            const int nameBytes = U16(directory, at + 64);
            // Type 2 marks a stream; storages, the root and unused entries are passed over.
            if (directory.at(at + 66) != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            QString entry;
            // The stored length is in bytes and includes a closing zero: "Book" has 10, so 10 / 2
            // - 1 = 4 characters are read.
            for (int i = 0; i + 1 < nameBytes / 2; ++i)
                entry += QChar(U16(directory, at + 2 * i));
            if (entry.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = U32(directory, at + 116);
            // Version 3 files keep only the low half of the size.
            const quint64 size = m_sectorSize == 512 ? U32(directory, at + 120)
                                                     : qFromLittleEndian<quint64>(directory.constData() + at + 120);
            // No stream can be larger than its file. This also keeps the size within int for the
            // casts that follow.
            if (size > quint64(m_file.size()))
                return false;
            // The cutoff decides where the start number points: with 4096, a stream of 4095 bytes
            // starts at a small piece and one of 4096 at an ordinary sector.
            if (size < m_miniCutoff)
                return MiniStream(rootStart, rootSize, start, qint64(size), stream);
            if (!Chain(start, qint64(size), stream))
                return false;
            stream->truncate(int(size));
            return true;
        }
        return false;
    }

private:
    // A chain visits each sector of the file at most once: a longer one
    // loops, and following it would copy the file over and over.
    bool Step(quint32 sector, qint64 *steps) const
    {
        // The range tests keep the callers' reads of m_file and m_fat in bounds. They also turn
        // away the special marks, which are larger than any sector number.
        return sector < m_sectors && sector < quint32(m_fat.size()) && ++*steps <= qint64(m_sectors);
    }

    // The added 1 skips the header: with 512-byte sectors, sector 0 starts at byte 512 and sector
    // 3 at 2048.
    int Offset(quint32 sector) const { return int((qint64(sector) + 1) * m_sectorSize); }

    // A small stream lives in 64-byte pieces of the root entry's stream,
    // chained by the mini allocation table.
    bool MiniStream(quint32 rootStart, quint64 rootSize, quint32 start, qint64 size, QByteArray *out) const
    {
        QByteArray mini;
        QByteArray miniFat;
        if (rootSize > quint64(m_file.size()) || !Chain(rootStart, qint64(rootSize), &mini)
            || !WholeChain(m_miniFatStart, &miniFat))
            return false;
        out->clear();
        quint32 piece = start;
        qint64 steps = 0;
        const quint32 pieces = quint32(miniFat.size() / 4);
        while (out->size() < size) {
            // One number indexes both the table and the piece data, so it must fit both. An end
            // mark reached too early fails the first test, and the step count stops a loop.
            if (piece >= pieces || qint64(piece + 1) * 64 > mini.size() || ++steps > pieces)
                return false;
            out->append(mini.constData() + qint64(piece) * 64, 64);
            piece = U32(miniFat, int(piece) * 4);
        }
        // A 100-byte stream takes two pieces, 128 bytes, and is cut back here.
        out->truncate(int(size));
        return true;
    }

    const QByteArray &m_file;
    int m_sectorSize = 512;
    quint32 m_sectors = 0;
    quint32 m_directoryStart = EndOfChain;
    quint32 m_miniCutoff = 4096;
    quint32 m_miniFatStart = EndOfChain;
    QVector<quint32> m_fat;
};

// Record numbers of the BIFF5/BIFF8 stream.
enum Record : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    FilePass = 0x002F,
    DateMode = 0x0022,
    Format = 0x041E,
    Xf = 0x00E0,
    BoundSheet = 0x0085,
    Number = 0x0203,
    Rk = 0x027E,
    MulRk = 0x00BD,
    BoolErr = 0x0205,
    Formula = 0x0006,
    String = 0x0207,
    Continue = 0x003C,
    SharedFormula = 0x04BC,
    Array = 0x0221,
    Table = 0x0236,
};

// One record without its 4-byte header; `next` is the position of the following header in the
// stream.
struct RecordAt {
    quint16 type = 0;
    QByteArray data;
    int next = 0;
};

// The record at `at`; false at the end or when the record runs past it.
bool RecordOf(const QByteArray &stream, int at, RecordAt *record)
{
    if (at < 0 || qint64(at) + 4 > stream.size())
        return false;
    record->type = U16(stream, at);
    // The length leaves out the header: a record at 100 with length 8 has its data at 104 and the
    // next record at 112. As `next` is at least 4 further on, a walk over the records comes to an
    // end.
    const int length = U16(stream, at + 2);
    if (qint64(at) + 4 + length > stream.size())
        return false;
    record->data = stream.mid(at + 4, length);
    record->next = at + 4 + length;
    return true;
}

// Codes outside the list read as #N/A, so an error cell still shows an error.
QString ErrorText(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

// Unpacks a number squeezed into 32 bits. Bit 1 marks a signed 30-bit integer, otherwise the upper
// 30 bits are the top of a double; bit 0 asks for division by 100. For example 0x1EF is 123
// shifted left by two with both bits set, giving 1.23.
double RkValue(quint32 rk)
{
    double value;
    if (rk & 2) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// Characters of a BIFF8 string that may go on in CONTINUE records, each
// continuation starting with its own flags byte.
class StringPieces
{
public:
    // `data` holds the string from its character count on; `countBytes` is
    // 1 or 2 (short and long strings).
    bool Start(const QByteArray &data, int countBytes)
    {
        if (data.size() < countBytes + 1)
            return false;
        // Counts characters, not bytes, because the width may change from one piece to the next.
        m_left = countBytes == 1 ? uchar(data.at(0)) : U16(data, 0);
        return Take(data, countBytes);
    }
    // Call this with the data of the following CONTINUE record while Done is false; there the
    // flags byte comes first, with no count before it.
    bool More(const QByteArray &continuation) { return Take(continuation, 0); }
    bool Done() const { return m_left == 0; }
    QString Text() const { return m_text; }

private:
    bool Take(const QByteArray &data, int at)
    {
        // Nothing is left to read, so a missing flags byte does not matter.
        if (m_left == 0)
            return true;
        if (at >= data.size())
            return false;
        // Bit 0 of the flags means two bytes a character; without it a byte is the character code
        // itself.
        const bool wide = data.at(at) & 1;
        ++at;
        const int available = (data.size() - at) / (wide ? 2 : 1);
        const int count = qMin(m_left, available);
        for (int i = 0; i < count; ++i)
            m_text += wide ? QChar(U16(data, at + 2 * i)) : QChar(uchar(data.at(at + i)));
        m_left -= count;
        return true;
    }

    int m_left = 0;
    QString m_text;
};

// A BIFF5 byte string: no character set of its own (the workbook's code
// page). Only plain ASCII is taken as it stands.
bool AsciiText(const QByteArray &bytes, QString *text)
{
    // One byte of 0x80 or above rejects the whole string and leaves `text` untouched.
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    *text = QString::fromLatin1(bytes);
    return true;
}

// Reads one workbook stream. Make a new object for each stream: the globals pass adds to
// m_xfFormats and keeps the first sheet it finds.
class Workbook
{
public:
    Workbook(const QByteArray &stream, const SheetLimits &limits)
        : m_stream(stream)
        , m_limits(limits)
    {
    }

    // The globals must be read before the sheet, since they supply its position and the formats
    // its numbers are shown in. A workbook that lists no sheet is a successful reading without
    // cells.
    Reading Read()
    {
        RecordAt record;
        if (!RecordOf(m_stream, 0, &record) || record.data.size() < 4)
            return Failed(Outcome::Damaged);
        // Older BOFs (BIFF2 to 4) have other record numbers.
        if (record.type != Bof)
            return Failed(Outcome::NotHandled);
        const quint16 version = U16(record.data, 0);
        if (version != 0x0600 && version != 0x0500)
            return Failed(Outcome::NotHandled);
        // Chooses between the string layouts in ReadFormat and ReadSheet.
        m_biff8 = version == 0x0600;
        const Outcome globals = ReadGlobals(record.next);
        if (globals != Outcome::Read)
            return Failed(globals);
        if (m_firstSheet < 0)
            return Reading{Outcome::Read, {}, {}};
        return ReadSheet();
    }

private:
    static Reading Failed(Outcome outcome) { return Reading{outcome, {}, {}}; }

    // Runs from the record after the first BOF to the EOF. A stream that ends before the EOF
    // counts as damaged.
    Outcome ReadGlobals(int at)
    {
        RecordAt record;
        while (RecordOf(m_stream, at, &record)) {
            at = record.next;
            const QByteArray &data = record.data;
            switch (record.type) {
            case Eof:
                return Outcome::Read;
            case FilePass:
                // Stops at once, because the contents of the records that follow are encrypted.
                return Outcome::Encrypted;
            case DateMode:
                if (data.size() >= 2)
                    m_from1904 = U16(data, 0) == 1;
                break;
            case Format:
                ReadFormat(data);
                break;
            case Xf:
                if (data.size() >= 4)
                    m_xfFormats.append(U16(data, 2));
                break;
            case BoundSheet:
                // Later sheets are ignored. The cap keeps a huge offset from turning negative,
                // which would read as "no sheet"; RecordOf then rejects it as past the end.
                if (m_firstSheet < 0 && data.size() >= 4)
                    m_firstSheet = int(qMin<quint32>(U32(data, 0), quint32(INT_MAX)));
                break;
            default:
                break;
            }
        }
        return Outcome::Damaged;
    }

    void ReadFormat(const QByteArray &data)
    {
        if (data.size() < 3)
            return;
        const int id = U16(data, 0);
        QString code;
        // BIFF8 has a two-byte character count and a flags byte, BIFF5 a one-byte length followed
        // by single-byte characters.
        if (m_biff8) {
            StringPieces pieces;
            if (!pieces.Start(data.mid(2), 2))
                return;
            code = pieces.Text();
        } else {
            const int length = uchar(data.at(2));
            code = QString::fromLatin1(data.mid(3, length));
        }
        m_formats.insert(id, code);
    }

    // How the sheet shows a number in the cell format `xf`.
    QString NumberText(int xf, double value) const
    {
        if (xf >= 0 && xf < m_xfFormats.size()) {
            const int id = m_xfFormats.at(xf);
            // A format stored in the workbook wins over the built-in one with the same id. A cell
            // whose format is unknown or shows no date falls through to the plain number.
            QString code = m_formats.value(id);
            if (code.isEmpty())
                code = SheetValueText::BuiltInDateFormat(id);
            if (!code.isEmpty() && SheetValueText::IsDateFormat(code))
                return SheetValueText::Date(value, m_from1904, code);
        }
        return SheetValueText::Number(value);
    }

    // False means the limit is reached and the cell was not added; ReadSheet then gives up the
    // whole reading as too large.
    bool Add(Reading &reading, int row, int column, const QString &text)
    {
        if (reading.cells.size() >= m_limits.maxCells)
            return false;
        reading.cells.append({row, column, text});
        return true;
    }

    // Walks the sheet's records, testing its states in a fixed order: inside an embedded part,
    // inside a continued string, waiting for a formula's text, and then ordinary cells. An EOF
    // reached in the last state is what returns the cells.
    Reading ReadSheet()
    {
        RecordAt record;
        if (!RecordOf(m_stream, m_firstSheet, &record) || record.type != Bof || record.data.size() < 4)
            return Failed(Outcome::Damaged);
        // Only worksheets hold cells; a chart or macro sheet first shows none.
        if (U16(record.data, 2) != 0x0010)
            return Reading{Outcome::Read, {}, {}};
        Reading reading{Outcome::Read, {}, {}};
        int at = record.next;
        int depth = 0;           // charts embedded in the sheet bring their own BOF … EOF
        int pendingRow = -1;     // a formula whose text result is in the next STRING record
        int pendingColumn = -1;
        StringPieces pending;
        bool inString = false;
        // Drops the cells gathered so far, so that no partial list gets out, and names the cell
        // that stopped the reading.
        auto unreadable = [&reading](int row, int column) {
            reading.outcome = Outcome::UnreadableCell;
            reading.cells.clear();
            reading.cell = CellName(row, column);
            return reading;
        };
        while (RecordOf(m_stream, at, &record)) {
            at = record.next;
            const QByteArray &data = record.data;
            // Tested before the depth, so that parts nested in other parts are counted too: BOF,
            // BOF, EOF, EOF takes the depth through 1, 2, 1 and 0.
            if (record.type == Bof) {
                ++depth;
                continue;
            }
            if (depth > 0) {
                // Without the depth, the EOF of an embedded chart would end the sheet early and
                // lose the cells after it.
                if (record.type == Eof)
                    --depth;
                continue;
            }
            if (inString) {
                // An unfinished string must go on in the very next record; anything else, or an
                // empty CONTINUE, makes the cell unreadable.
                if (record.type == Continue && pending.More(data)) {
                    if (pending.Done()) {
                        inString = false;
                        if (!Add(reading, pendingRow, pendingColumn, pending.Text()))
                            return Failed(Outcome::TooLarge);
                        pendingRow = -1;
                    }
                    continue;
                }
                return unreadable(pendingRow, pendingColumn);
            }
            if (pendingRow >= 0) {
                if (record.type == String) {
                    QString text;
                    bool read = false;
                    if (m_biff8) {
                        pending = StringPieces();
                        read = pending.Start(data, 2);
                        if (read && !pending.Done()) {
                            inString = true;
                            continue;
                        }
                        text = pending.Text();
                    } else if (data.size() >= 2) {
                        const int length = U16(data, 0);
                        // The size is checked first because mid() would quietly return a shorter
                        // text.
                        read = data.size() >= 2 + length && AsciiText(data.mid(2, length), &text);
                    }
                    if (!read)
                        return unreadable(pendingRow, pendingColumn);
                    if (!Add(reading, pendingRow, pendingColumn, text))
                        return Failed(Outcome::TooLarge);
                    pendingRow = -1;
                    continue;
                }
                // These three may stand between a formula and its STRING record, so they are
                // skipped and the wait goes on.
                if (record.type != SharedFormula && record.type != Array && record.type != Table)
                    return unreadable(pendingRow, pendingColumn);
                continue;
            }
            switch (record.type) {
            case Eof:
                return reading;
            case Number:
                // Row, column and format index take 6 bytes and the double 8.
                if (data.size() < 14)
                    return Failed(Outcome::Damaged);
                if (!Add(reading, U16(data, 0), U16(data, 2), NumberText(U16(data, 4), F64(data, 6))))
                    return Failed(Outcome::TooLarge);
                break;
            case Rk:
                if (data.size() < 10)
                    return Failed(Outcome::Damaged);
                if (!Add(reading, U16(data, 0), U16(data, 2), NumberText(U16(data, 4), RkValue(U32(data, 6)))))
                    return Failed(Outcome::TooLarge);
                break;
            case MulRk: {
                // Row and first column, then 6 bytes a cell (format index and packed number), then
                // a last column that is not read. The length gives the count: 24 bytes hold (24 -
                // 6) / 6 = 3 cells.
                if (data.size() < 6 || (data.size() - 6) % 6 != 0)
                    return Failed(Outcome::Damaged);
                const int row = U16(data, 0);
                const int first = U16(data, 2);
                for (int i = 0; i < (data.size() - 6) / 6; ++i) {
                    const QString text = NumberText(U16(data, 4 + 6 * i), RkValue(U32(data, 6 + 6 * i)));
                    if (!Add(reading, row, first + i, text))
                        return Failed(Outcome::TooLarge);
                }
                break;
            }
            case BoolErr: {
                if (data.size() < 8)
                    return Failed(Outcome::Damaged);
                const int value = uchar(data.at(6));
                // Byte 7 tells whether byte 6 is an error code or a truth value.
                const QString text = data.at(7) ? ErrorText(value)
                                                : (value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
                if (!Add(reading, U16(data, 0), U16(data, 2), text))
                    return Failed(Outcome::TooLarge);
                break;
            }
            case Formula: {
                if (data.size() < 20)
                    return Failed(Outcome::Damaged);
                const int row = U16(data, 0);
                const int column = U16(data, 2);
                QString text;
                // A result that is no number marks its last two bytes 0xFFFF
                // and its kind in the first.
                if (U16(data, 12) != 0xFFFF) {
                    text = NumberText(U16(data, 4), F64(data, 6));
                } else {
                    switch (uchar(data.at(6))) {
                    case 0: // text, in the STRING record that follows
                        pendingRow = row;
                        pendingColumn = column;
                        // Goes on with the record loop, not the switch, so the cell is added once
                        // its text has arrived.
                        continue;
                    case 1:
                        text = data.at(8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                        break;
                    case 2:
                        text = ErrorText(uchar(data.at(8)));
                        break;
                    // Still added below, as a cell with empty text.
                    case 3: // empty text
                        break;
                    default:
                        return unreadable(row, column);
                    }
                }
                if (!Add(reading, row, column, text))
                    return Failed(Outcome::TooLarge);
                break;
            }
            // Other records add no cell; the loop has already moved past them by their length.
            default:
                break;
            }
        }
        // The stream ended inside the sheet: cut short.
        if (pendingRow >= 0)
            return unreadable(pendingRow, pendingColumn);
        return Failed(Outcome::Damaged);
    }

    const QByteArray &m_stream;
    SheetLimits m_limits;
    bool m_biff8 = true;
    bool m_from1904 = false;
    QHash<int, QString> m_formats;
    QVector<int> m_xfFormats;
    int m_firstSheet = -1;
};

}

// False covers both a file that is no compound file and a stream that is absent or broken. The
// sector table is loaded anew on each call.
bool Stream(const QByteArray &file, const QString &name, QByteArray *stream)
{
    CompoundFile compound(file);
    return compound.Open() && compound.Find(name, stream);
}

Reading Read(const QByteArray &file, const SheetLimits &limits)
{
    CompoundFile compound(file);
    if (!compound.Open())
        return Reading{Outcome::Damaged, {}, {}};
    QByteArray stream;
    // BIFF8 names its stream "Workbook", BIFF5 "Book".
    if (!compound.Find(QStringLiteral("Workbook"), &stream) && !compound.Find(QStringLiteral("Book"), &stream))
        return Reading{Outcome::Damaged, {}, {}};
    // The workbook refers to the local `stream`, which lives until this call has finished.
    return Workbook(stream, limits).Read();
}

// Takes numbers counted from 0. Letters have no zero digit, hence the n - 1 in both places: row 4,
// column 27 starts with n = 28, gives B, goes on with n = 1, gives A, and the name is AB5.
QString CellName(int row, int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar('A' + (n - 1) % 26));
    return letters + QString::number(row + 1);
}

}
