#include "SheetReader.h"

#include "TextSheetReader.h"
#include "XlsSheetReader.h"
#include "XlsxSheetReader.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray Ole2Magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
const QByteArray ZipMagic("PK\x03\x04", 4);

// Reads a file without an office program: the format comes from the file's
// first bytes, so a workbook saved under the wrong ending still opens and a
// web page saved as ".xls" is refused instead of being taken for text.
class DirectSheetReader : public SheetReader
{
public:
    explicit DirectSheetReader(const SheetLimits &limits)
        : m_limits(limits)
    {
    }

    SheetContent Read(const QString &path) const override
    {
        const QFileInfo info(path);
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            return SheetContent::Failed(SheetError::CannotOpen);
        if (file.size() > m_limits.maxFileBytes)
            return SheetContent::Failed(SheetError::TooLarge);
        const QByteArray head = file.read(8);
        file.close();
        if (head == Ole2Magic)
            return XlsSheetReader(m_limits).Read(path);
        if (head.startsWith(ZipMagic))
            return XlsxSheetReader(m_limits).Read(path);
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("csv"))
            return TextSheetReader(TextSheetReader::Layout::Rows, m_limits).Read(path);
        if (suffix == QLatin1String("txt"))
            return TextSheetReader(TextSheetReader::Layout::Lines, m_limits).Read(path);
        // A workbook cut short before its first bytes were written.
        if (head.isEmpty() && (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx")))
            return SheetContent::Failed(SheetError::Damaged);
        return SheetContent::Failed(SheetError::NotSpreadsheet);
    }

private:
    SheetLimits m_limits;
};

}

std::unique_ptr<SheetReader> SheetReader::Create(const SheetLimits &limits)
{
    // A Windows build may return a reader that drives an installed office
    // program through COM automation here instead.
    return std::make_unique<DirectSheetReader>(limits);
}
