#pragma once

#include "SheetReader.h"

// Link lists kept as text: comma-separated rows (.csv, header first, as
// spreadsheet programs save them) or bare lists with one link a line (.txt,
// no header). Text in UTF-8 (with or without a byte-order mark), UTF-16 with
// a mark, or else GB18030, the encoding Chinese Windows saves in.
class TextSheetReader : public SheetReader
{
public:
    enum class Layout { Rows, Lines };

    TextSheetReader(Layout layout, const SheetLimits &limits = SheetLimits());
    SheetContent Read(const QString &path) const override;

    // The text of a file's bytes; false for bytes that are not text at all.
    static bool Decode(const QByteArray &bytes, QString *text);
    // Splits comma-, semicolon- or tab-separated text into cells, with
    // quoted cells as spreadsheet programs write them.
    static SheetContent ParseRows(const QString &text, const SheetLimits &limits);
    // A bare list: one cell a non-empty line, after an empty header row so
    // that the first line counts as a link.
    static SheetContent ParseLines(const QString &text, const SheetLimits &limits);

private:
    Layout m_layout;
    SheetLimits m_limits;
};
