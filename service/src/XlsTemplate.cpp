/*
 * Builds a small .xls file in memory, byte by byte. WorkbookStream() writes the spreadsheet
 * records, first the workbook globals and then one worksheet, and CompoundFile() wraps that stream
 * in the container format that Excel 97-2003 files use. Both rest on Bytes, which appends
 * little-endian values. Several numbers are positions or indexes into data written elsewhere, so
 * the order of records, sectors and directory entries must not change on its own.
 */
#include "XlsTemplate.h"

#include <QtEndian>

namespace {

// Little-endian record and stream builder.
class Bytes
{
public:
    void U8(quint8 v) { data.append(static_cast<char>(v)); }
    // Low byte first, whatever the host's byte order: 0x0809 is written as 09 08.
    void U16(quint16 v)
    {
        U8(v & 0xFF);
        U8(v >> 8);
    }
    void U32(quint32 v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Raw(const QByteArray &bytes) { data.append(bytes); }
    void Utf16(const QString &text)
    {
        for (const QChar c : text)
            U16(c.unicode());
    }
    // The size is the total length to reach, not the number of bytes to add. Data that is already
    // longer stays as it is.
    void PadTo(int size, char fill = '\0')
    {
        if (data.size() < size)
            data.append(QByteArray(size - data.size(), fill));
    }
    // Overwrites four bytes that must already exist; the buffer does not grow.
    void PatchU32(int at, quint32 v) { qToLittleEndian(v, data.data() + at); }
    int Size() const { return data.size(); }

    QByteArray data;
};

// A record is its type, the body length in bytes and the body. The four bytes in front of the body
// matter to code that computes positions inside a record.
void Record(Bytes &stream, quint16 type, const Bytes &body)
{
    stream.U16(type);
    stream.U16(static_cast<quint16>(body.Size()));
    stream.Raw(body.data);
}

// Opens a substream: kind 0x0005 stands for the workbook globals, 0x0010 for a worksheet. Each
// needs its own closing 0x000A record.
Bytes Bof(quint16 kind)
{
    Bytes b;
    b.U16(0x0600);
    b.U16(kind);
    b.U16(0x0DBB);
    b.U16(0x07CC);
    b.U32(0);
    b.U32(6);
    return b;
}

// Strings are always written as 16-bit characters (flag 1).
void ShortUnicode(Bytes &b, const QString &text)
{
    // The count is in 16-bit characters, not bytes, and has to fit in one byte: a four-character
    // name writes 4 and then, after the flag, eight bytes.
    b.U8(static_cast<quint8>(text.size()));
    b.U8(1);
    b.Utf16(text);
}

// Same layout as ShortUnicode() but with a 16-bit count, as the shared string table expects.
void LongUnicode(Bytes &b, const QString &text)
{
    b.U16(static_cast<quint16>(text.size()));
    b.U8(1);
    b.Utf16(text);
}

Bytes Font()
{
    Bytes b;
    b.U16(200);    // 10 point
    b.U16(0);      // no attributes
    b.U16(0x7FFF); // automatic colour
    b.U16(400);    // normal weight
    b.U16(0);
    b.U8(0);
    b.U8(0);
    b.U8(134);     // GB2312 character set
    b.U8(0);
    ShortUnicode(b, QStringLiteral("宋体"));
    return b;
}

Bytes Xf(bool style)
{
    Bytes b;
    b.U16(0);                       // font
    b.U16(0);                       // general number format
    b.U16(style ? 0xFFF5 : 0x0001); // locked; style XFs have no parent
    b.U8(0x20);                     // bottom aligned
    b.U8(0);
    b.U8(0);
    b.U8(style ? 0xF4 : 0x00);
    b.U32(0);
    b.U32(0);
    b.U16(0x20C0);
    return b;
}

QByteArray WorkbookStream(const QString &sheetName, const QStringList &headers)
{
    Bytes globals;
    Record(globals, 0x0809, Bof(0x0005));
    Bytes codepage;
    codepage.U16(1200); // UTF-16
    Record(globals, 0x0042, codepage);
    Bytes window;
    for (quint16 v : {0, 0, 0x3000, 0x2000, 0x0038, 0, 0, 1, 0x0258})
        window.U16(v);
    Record(globals, 0x003D, window);
    for (int i = 0; i < 5; ++i)
        Record(globals, 0x0031, Font());
    // These take XF indexes 0 to 14, so the cell format added next gets index 15, which the header
    // cells refer to.
    for (int i = 0; i < 15; ++i)
        Record(globals, 0x00E0, Xf(true));
    Record(globals, 0x00E0, Xf(false));
    Bytes sheet;
    sheet.U32(0); // offset of the worksheet, patched below
    sheet.U8(0);
    sheet.U8(0);
    ShortUnicode(sheet, sheetName);
    // Must be computed before the record is added: the offset field opens the body, which starts
    // after the record's type and length, two bytes each.
    const int sheetOffsetAt = globals.Size() + 4;
    Record(globals, 0x0085, sheet);
    Bytes sst;
    // Total uses and distinct strings. Each header is stored once per column, even if two are
    // equal, so both counts are the same.
    sst.U32(static_cast<quint32>(headers.size()));
    sst.U32(static_cast<quint32>(headers.size()));
    for (const QString &header : headers)
        LongUnicode(sst, header);
    Record(globals, 0x00FC, sst);
    Record(globals, 0x000A, Bytes());
    // The worksheet is appended right behind the globals, so their final size is the worksheet's
    // offset. Patching earlier would miss the records added after the sheet entry.
    globals.PatchU32(sheetOffsetAt, static_cast<quint32>(globals.Size()));

    Bytes worksheet;
    Record(worksheet, 0x0809, Bof(0x0010));
    Bytes dimensions;
    // First row and one past the last row, then the same for columns: with two headers the range
    // is rows 0 to 1 and columns 0 to 2.
    dimensions.U32(0);
    dimensions.U32(1);
    dimensions.U16(0);
    dimensions.U16(static_cast<quint16>(headers.size()));
    dimensions.U16(0);
    Record(worksheet, 0x0200, dimensions);
    Bytes window2;
    for (quint16 v : {0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0})
        window2.U16(v);
    Record(worksheet, 0x023E, window2);
    for (int column = 0; column < headers.size(); ++column) {
        Bytes cell;
        cell.U16(0);
        cell.U16(static_cast<quint16>(column));
        cell.U16(15); // the cell XF
        // The cell holds an index into the shared strings. These were written in header order, so
        // the column number serves as the index.
        cell.U32(static_cast<quint32>(column));
        Record(worksheet, 0x00FD, cell);
    }
    Record(worksheet, 0x000A, Bytes());
    return globals.data + worksheet.data;
}

const quint32 kFree = 0xFFFFFFFF;
const quint32 kEndOfChain = 0xFFFFFFFE;
const quint32 kFatSector = 0xFFFFFFFD;
const int kSector = 512;
const int kMiniSector = 64;

// Writes exactly 128 bytes: 64 for the name, 16 up to the child link, padding to 116, then start
// and size. The sibling links stay free because the root has a single child.
void DirectoryEntry(Bytes &dir, const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    const int begin = dir.Size();
    dir.Utf16(name);
    dir.PadTo(begin + 64);
    // Length in bytes including the terminating zero: "Workbook" gives (8 + 1) * 2 = 18.
    dir.U16(name.isEmpty() ? 0 : static_cast<quint16>((name.size() + 1) * 2));
    dir.U8(type);
    dir.U8(type == 0 ? 0 : 1); // black, except unused entries
    dir.U32(kFree);
    dir.U32(kFree);
    dir.U32(child);
    dir.PadTo(begin + 116); // class id, state bits, times
    dir.U32(start);
    dir.U32(size);
    dir.U32(0);
}

// Compound file (version 3) holding one small stream "Workbook". Streams under
// 4096 bytes must live in the mini stream, so the layout is: FAT, directory,
// mini FAT, then the mini stream's sectors.
QByteArray CompoundFile(const QByteArray &workbook)
{
    Q_ASSERT(workbook.size() < 4096);
    // Both divisions round up. A stream of 1000 bytes takes 16 mini sectors, or 1024 bytes, which
    // fill two 512-byte container sectors.
    const int miniSectors = (workbook.size() + kMiniSector - 1) / kMiniSector;
    const int miniStreamSize = miniSectors * kMiniSector;
    const int containerSectors = (miniStreamSize + kSector - 1) / kSector;
    const quint32 firstContainerSector = 3;

    Bytes file;
    file.Raw(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    file.PadTo(24);
    file.U16(0x003E);
    file.U16(0x0003);
    file.U16(0xFFFE);
    // Sector sizes as powers of two: 2^9 = 512 and 2^6 = 64. They must agree with kSector and
    // kMiniSector.
    file.U16(9);
    file.U16(6);
    file.PadTo(40);
    file.U32(0);            // directory sectors (always 0 in version 3)
    file.U32(1);            // FAT sectors
    file.U32(1);            // first directory sector
    file.U32(0);
    file.U32(4096);         // mini stream cutoff
    file.U32(2);            // first mini FAT sector
    file.U32(1);            // mini FAT sectors
    file.U32(kEndOfChain);  // no DIFAT sectors
    file.U32(0);
    file.U32(0);            // the FAT is sector 0
    // With the entry above this makes 109 slots, which end the header at byte 76 + 109 * 4 = 512,
    // where sector 0 begins.
    for (int i = 1; i < 109; ++i)
        file.U32(kFree);

    Bytes fat;
    // One entry per sector: the FAT itself, then the directory and the mini FAT, which are one
    // sector long each. The container sectors follow as a chain; with two of them, entry 3 holds 4
    // and entry 4 ends it.
    fat.U32(kFatSector);
    fat.U32(kEndOfChain);
    fat.U32(kEndOfChain);
    for (int i = 0; i < containerSectors; ++i)
        fat.U32(i + 1 < containerSectors ? firstContainerSector + i + 1 : kEndOfChain);
    // Filling with 0xFF bytes marks the remaining entries as kFree.
    fat.PadTo(kSector, '\xFF');
    file.Raw(fat.data);

    Bytes dir;
    // The root entry's start and size describe the mini stream's container, and its child is the
    // index of the "Workbook" entry below.
    DirectoryEntry(dir, QStringLiteral("Root Entry"), 5, 1, firstContainerSector, static_cast<quint32>(miniStreamSize));
    // Start 0 counts in mini sectors, and the size is the real length without padding.
    DirectoryEntry(dir, QStringLiteral("Workbook"), 2, kFree, 0, static_cast<quint32>(workbook.size()));
    // Two unused entries complete the sector: 4 * 128 = 512.
    DirectoryEntry(dir, QString(), 0, kFree, 0, 0);
    DirectoryEntry(dir, QString(), 0, kFree, 0, 0);
    file.Raw(dir.data);

    Bytes miniFat;
    for (int i = 0; i < miniSectors; ++i)
        miniFat.U32(i + 1 < miniSectors ? static_cast<quint32>(i + 1) : kEndOfChain);
    miniFat.PadTo(kSector, '\xFF');
    file.Raw(miniFat.data);

    file.Raw(workbook);
    // Header, three fixed sectors and the container; this pads the last container sector to its
    // full length.
    file.PadTo(kSector * (3 + 1 + containerSectors));
    return file.data;
}

} // namespace

namespace XlsTemplate {

QByteArray Workbook(const QString &sheetName, const QStringList &headers)
{
    return CompoundFile(WorkbookStream(sheetName, headers));
}

QByteArray ImportTemplate()
{
    return Workbook(QStringLiteral("导入模板"), {QStringLiteral("视频链接"), QStringLiteral("保存路径")});
}

} // namespace XlsTemplate
