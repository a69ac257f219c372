#pragma once

#include "SheetReader.h"

// Old-format workbooks (.xls, BIFF inside an OLE2 compound file) through
// freexl. Also recognises the OLE2 wrapper that password-protected .xlsx
// files travel in.
class XlsSheetReader : public SheetReader
{
public:
    explicit XlsSheetReader(const SheetLimits &limits = SheetLimits());
    SheetContent Read(const QString &path) const override;

private:
    SheetLimits m_limits;
};
