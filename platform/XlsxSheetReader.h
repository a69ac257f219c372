#pragma once

#include "SheetReader.h"

// Office Open XML workbooks (.xlsx): the zip is read with QuaZip and every
// part is parsed as it inflates, each part held to SheetLimits::maxPartBytes.
class XlsxSheetReader : public SheetReader
{
public:
    explicit XlsxSheetReader(const SheetLimits &limits = SheetLimits());
    SheetContent Read(const QString &path) const override;

private:
    SheetLimits m_limits;
};
