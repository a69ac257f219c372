#pragma once

#include "SheetReader.h"

class SheetGrid;
namespace XlsRecords {
struct Reading;
}

// Old-format workbooks (.xls, BIFF inside an OLE2 compound file) through
// freexl. Also recognises the OLE2 wrapper that password-protected .xlsx
// files travel in.
//
// freexl reads past its own buffers on some crafted files (a fuzzer found
// it: a string record handed to iconv with a length far beyond the record),
// and what it reads would end up in cell text, then in links sent out.
// So the reading runs in a helper process of its own, brindlex-xls-reader,
// which gives up its rights (XlsSandbox) before freexl sees the file: a
// crafted file that takes it over can read files and write to the reply
// pipe, nothing more. Whatever freexl reads there is the file and nothing of
// ours; a crash there is a damaged file here, and the reply is read within
// the sheet's bounds like any file.
class XlsSheetReader : public SheetReader
{
public:
    explicit XlsSheetReader(const SheetLimits &limits = SheetLimits());
    SheetContent Read(const QString &path) const override;
    // The reading itself, in the calling process: what the helper runs.
    // freexl reads the text cells, XlsRecords the numbers in their formats,
    // booleans, formula results and whether a password protects the file.
    SheetContent ReadHere(const QString &path) const;
    // Our own record reading alone, without freexl.
    SheetContent ReadRecordsOnly(const QString &path) const;

    // The helper's side: `brindlex-xls-reader PATH ROWS COLUMNS CELLS BYTES`
    // writes the content to standard output.
    static int RunHelper(int argc, char *argv[]);

    // The address space the helper may take beyond what it has at start:
    // freexl holds the workbook stream and a cell table of the sheet's
    // claimed size; a claim past this is refused as too large.
    static constexpr qint64 HelperMemoryBytes = 1LL << 30;

    // The helper's reply: what it writes and how the program reads it back.
    // Reading checks every count against the bounds before taking anything.
    static QByteArray EncodeReply(const SheetContent &content);
    static SheetContent DecodeReply(const QByteArray &reply, const SheetLimits &limits);

    // The helper is looked for beside the program, then where the build puts
    // it. Tests hand in stand-ins. The fuzzer reads in its own process with
    // our code only: freexl's overreads are known and stay in the helper.
    static void SetHelperProgram(const QString &program);
    static void SetOwnReadingOnly(bool ownOnly);

private:
    SheetContent WithRecords(const XlsRecords::Reading &records, SheetGrid &grid) const;

    SheetLimits m_limits;
};
