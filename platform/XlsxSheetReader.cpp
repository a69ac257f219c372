/*
 * Turns an .xlsx workbook into a SheetContent with the text of its first worksheet, or into an
 * error. Workbook drives the read and asks Package for one zip part after another; Package streams
 * each part through BoundedPart into a QXmlStreamReader and hands the tokens to a visitor lambda.
 * The order matters: relationships lead to the workbook part, which gives the tab order and the
 * date base, and shared strings and styles must be loaded before the sheet, whose cells refer to
 * them by index. Failures travel back as SheetError values.
 */
#include "XlsxSheetReader.h"

#include "SheetGrid.h"
#include "SheetValueText.h"

#include <quazip5/quazip.h>
#include <quazip5/quazipfile.h>
#include <quazip5/quazipfileinfo.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QVector>
#include <QXmlStreamReader>

#include <climits>
#include <functional>

namespace {

// Hands an inflated part to the XML reader a piece at a time and ends it
// once the part passes its bound: a few kilobytes of zip can inflate to
// gigabytes. Also where a reading thread notices that it should stop.
class BoundedPart : public QIODevice
{
public:
    // The inner device is borrowed: it must already be open and must outlive this object. Parse
    // sees to that by declaring its QuaZipFile first.
    BoundedPart(QIODevice *inner, qint64 limit)
        : m_inner(inner)
        , m_limit(limit)
    {
        // Unbuffered keeps QIODevice from reading ahead into a buffer of its own, so m_total
        // follows what the XML reader asked for.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    bool passedLimit() const { return m_passedLimit; }
    bool failed() const { return m_failed; }
    bool cancelled() const { return m_cancelled; }

protected:
    // A stop is reported as 0 bytes, which the XML reader takes for a document that ends early.
    // Parse then asks the flags for the cause, so a new kind of stop needs a flag of its own.
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The flags stick: after one is set, later reads deliver nothing and the first cause stays
        // the one reported.
        if (m_passedLimit || m_failed || m_cancelled)
            return 0;
        if (QThread::currentThread()->isInterruptionRequested()) {
            m_cancelled = true;
            return 0;
        }
        const qint64 got = m_inner->read(data, maxSize);
        if (got < 0) {
            m_failed = true;
            return 0;
        }
        // The piece that crosses the bound is counted but withheld. With a limit of 100 and pieces
        // of 60, the first passes (60) and the second does not (120); a part of exactly 100 bytes
        // is still accepted.
        m_total += got;
        if (m_total > m_limit) {
            m_passedLimit = true;
            return 0;
        }
        return got;
    }
    // QIODevice requires this override; -1 is its answer for a failed write.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice *m_inner;
    qint64 m_limit;
    qint64 m_total = 0;
    bool m_passedLimit = false;
    bool m_failed = false;
    bool m_cancelled = false;
};

// Sees each token of a part; returns false once it has what it needs.
using Visitor = std::function<bool(QXmlStreamReader &)>;

// One open zip and the way Workbook reaches its parts. QuaZip keeps a single current file, so
// parts are read one at a time: Has selects the part and Parse reads it. Open must have succeeded
// before either is called.
class Package
{
public:
    Package(const QString &path, const SheetLimits &limits)
        : m_file(path)
        , m_limits(limits)
    {
    }

    // The zip is read from the file mapped into memory: QuaZip seeks and
    // reads a few bytes at a time, and through QFile each of those refilled
    // a 16 KiB buffer. A damaged 5 KiB workbook whose directory sends the
    // reader back and forth took 5-9 s so (found by fuzzing); mapped, every
    // seek and read is a copy within memory.
    bool Open()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        const qint64 size = m_file.size();
        // An empty file cannot be mapped, and mapping can fail for others too; a null pointer
        // sends QuaZip to the plain file below.
        uchar *mapped = size > 0 ? m_file.map(0, size) : nullptr;
        if (mapped) {
            // fromRawData does not copy, so these bytes are valid only while m_file keeps the
            // mapping. QByteArray sizes are int, hence the cap before the conversion.
            m_bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), int(qMin<qint64>(size, INT_MAX)));
            m_buffer.setBuffer(&m_bytes);
            m_zip.setIoDevice(&m_buffer);
        } else {
            m_zip.setIoDevice(&m_file);
        }
        return m_zip.open(QuaZip::mdUnzip);
    }

    // More than a test: on success the part is left as the zip's current file, which Parse relies
    // on when it opens a QuaZipFile without a name. Case is ignored in the match.
    bool Has(const QString &part) { return !part.isEmpty() && m_zip.setCurrentFile(part, QuaZip::csInsensitive); }

    // Feeds tokens to the visitor until the document ends, an error occurs or the visitor returns
    // false. A visitor's own stop counts as success, so one that stops because of bad data must
    // note that itself, as ReadSheet does with badCell.
    SheetError Parse(const QString &part, const Visitor &visit)
    {
        if (!Has(part))
            return SheetError::Damaged;
        QuaZipFileInfo64 info;
        if (m_zip.getCurrentFileInfo(&info) && (info.flags & 1))
            return SheetError::Encrypted; // a zip password, not an Office one
        QuaZipFile file(&m_zip);
        if (!file.open(QIODevice::ReadOnly))
            return SheetError::Damaged;
        BoundedPart bounded(&file, m_limits.maxPartBytes);
        QXmlStreamReader xml(&bounded);
        bool stopped = false;
        while (!xml.atEnd()) {
            xml.readNext();
            // Checked before the visitor runs, so visitors never see the invalid token that stands
            // for an error.
            if (xml.hasError())
                break;
            // Workbook parts never declare a DTD; one can only be there to
            // play games with entities.
            if (xml.tokenType() == QXmlStreamReader::DTD)
                return SheetError::Damaged;
            if (!visit(xml)) {
                stopped = true;
                break;
            }
        }
        // The flags come before the XML error because a cancelled or over-long part also looks
        // like a truncated document. Asked the other way round, both would be reported as Damaged.
        if (bounded.cancelled())
            return SheetError::Cancelled;
        if (bounded.passedLimit())
            return SheetError::TooLarge;
        // After a deliberate stop the rest of the part is unread, so the XML state counts only
        // when the visitor did not stop.
        if (bounded.failed() || (!stopped && xml.hasError()))
            return SheetError::Damaged;
        return SheetError::None;
    }

private:
    // Declared before the zip, which reads from them until it is gone.
    QFile m_file;
    QByteArray m_bytes;
    QBuffer m_buffer;
    QuaZip m_zip;
    SheetLimits m_limits;
};

// Held in hashes under the relationship's id. The type is a long URI, and callers compare only its
// ending.
struct Relationship {
    QString type;
    QString target; // part name inside the zip
};

// Part names are relative to the folder of the part that names them, or
// absolute from the package root when they start with "/".
QString ResolvePart(const QString &sourcePart, const QString &target)
{
    // Targets are written as URIs, so a "%20" has to become a space before it can match a name in
    // the zip.
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    QString joined;
    if (decoded.startsWith(QLatin1Char('/'))) {
        joined = decoded;
    } else {
        const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
        // From "xl/workbook.xml" the folder "xl/" is kept, so "worksheets/sheet1.xml" becomes
        // "xl/worksheets/sheet1.xml". Without a slash in the source, lastIndexOf gives -1 and the
        // folder is empty.
        joined = sourcePart.left(slash + 1) + decoded;
    }
    // The slash in front makes ".." steps resolve from the package root: "/xl/../docs/a.xml"
    // becomes "/docs/a.xml". It is taken off again because names in the zip start without one.
    QString clean = QDir::cleanPath(QLatin1Char('/') + joined);
    while (clean.startsWith(QLatin1Char('/')))
        clean.remove(0, 1);
    return clean;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels": the file name moves into a "_rels" folder
// beside the part and gains ".rels".
QString RelationshipsPart(const QString &sourcePart)
{
    const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
    return sourcePart.left(slash + 1) + QStringLiteral("_rels/") + sourcePart.mid(slash + 1)
        + QStringLiteral(".rels");
}

// Compares the local name, so an element matches whatever namespace prefix the writer chose.
bool IsStart(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.isStartElement() && xml.name() == name;
}

bool IsEnd(const QXmlStreamReader &xml, QLatin1String name)
{
    return xml.isEndElement() && xml.name() == name;
}

// The relationship id of an element: the "id" attribute in the relationships
// namespace, whatever prefix the writer gave it.
QString RelationshipId(const QXmlStreamReader &xml)
{
    for (const QXmlStreamAttribute &attribute : xml.attributes()) {
        // The namespace test passes over a plain, unqualified "id". An element without a qualified
        // one yields an empty id.
        if (attribute.name() == QLatin1String("id") && !attribute.namespaceUri().isEmpty())
            return attribute.value().toString();
    }
    return QString();
}

// Text in workbooks escapes characters XML cannot hold as "_xHHHH_".
QString Unescape(QString text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    // Matches do not overlap, which keeps escaped underscores right: in "_x005F_x000D_" the first
    // seven characters become "_" and the rest has lost its leading underscore, so the result is
    // the literal text "_x000D_".
    static const QRegularExpression Escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    int from = 0;
    QRegularExpressionMatchIterator it = Escape.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.midRef(from, match.capturedStart() - from);
        out += QChar(match.captured(1).toUShort(nullptr, 16));
        from = match.capturedEnd();
    }
    out += text.midRef(from);
    return out;
}

// Collects the text of a string item (<si> or <is>): plain <t>, or the <t>
// of each rich-text run, never the phonetic guide (<rPh>) beside them.
class StringItem
{
public:
    // One object serves many items in turn, so this must run at the start of each or the texts
    // would run together.
    void Start() { m_text.clear(); m_phonetic = 0; m_inText = false; }
    // Expects the tokens between an item's start and end in document order. Text is appended, not
    // assigned, since one item can hold several runs and one text can arrive in several tokens.
    void See(const QXmlStreamReader &xml)
    {
        if (IsStart(xml, QLatin1String("rPh")))
            ++m_phonetic;
        else if (IsEnd(xml, QLatin1String("rPh")))
            --m_phonetic;
        else if (IsStart(xml, QLatin1String("t")))
            m_inText = m_phonetic == 0;
        else if (IsEnd(xml, QLatin1String("t")))
            m_inText = false;
        else if (m_inText && xml.isCharacters())
            m_text += xml.text();
    }
    // Unescapes the joined text, not each piece, so an escape split between two tokens is still
    // recognised.
    QString Text() const { return Unescape(m_text); }

private:
    QString m_text;
    int m_phonetic = 0;
    bool m_inText = false;
};

// "AB12" → column 27, row 11 (from 0). False for anything else or past the
// largest sheet any spreadsheet program makes.
bool ParseCellReference(const QStringRef &reference, int *row, int *column)
{
    int i = 0;
    qint64 col = 0;
    while (i < reference.size() && reference.at(i).isLetter() && reference.at(i).unicode() < 128) {
        col = col * 26 + (reference.at(i).toUpper().unicode() - 'A' + 1);
        // Tested inside the loop so that a long run of letters cannot overflow col. The last
        // column allowed is XFD: 24*676 + 6*26 + 4 = 16384.
        if (col > 16384)
            return false;
        ++i;
    }
    // Both halves are needed: "12" stops at i == 0 and "AB" uses up the whole reference.
    if (i == 0 || i == reference.size())
        return false;
    bool ok = false;
    const qint64 r = reference.mid(i).toLongLong(&ok);
    // The outputs are written only after this last check, so on failure the caller's row and
    // column are unchanged.
    if (!ok || r < 1 || r > 1048576)
        return false;
    *row = int(r - 1);
    *column = int(col - 1);
    return true;
}

// Reads one file once. The shared strings, date formats and overflow flag build up during Read and
// are not reset, so each read needs a new object.
class Workbook
{
public:
    Workbook(const QString &path, const SheetLimits &limits)
        : m_package(path, limits)
        , m_limits(limits)
    {
    }

    SheetContent Read()
    {
        if (!m_package.Open())
            return SheetContent::Failed(SheetError::Damaged);
        const QString workbookPart = FindWorkbook();
        // A zip that opens but has no workbook part is some other kind of archive, hence
        // NotSpreadsheet and not Damaged.
        if (!m_package.Has(workbookPart))
            return SheetContent::Failed(SheetError::NotSpreadsheet);
        QStringList sheetIds;
        SheetError error = ReadWorkbook(workbookPart, &sheetIds);
        if (error != SheetError::None)
            return SheetContent::Failed(error);
        QHash<QString, Relationship> relationships;
        const QString relsPart = RelationshipsPart(workbookPart);
        if (m_package.Has(relsPart)) {
            error = ReadRelationships(relsPart, workbookPart, &relationships);
            if (error != SheetError::None)
                return SheetContent::Failed(error);
        }
        QString sheetPart;
        // Takes the first tab that is a worksheet, so a chart sheet in front of it is passed over.
        // An id without a relationship yields an empty type and is passed over too.
        for (const QString &id : sheetIds) {
            const Relationship relationship = relationships.value(id);
            if (relationship.type.endsWith(QLatin1String("/worksheet"))) {
                sheetPart = relationship.target;
                break;
            }
        }
        if (sheetPart.isEmpty()) {
            // Some writers leave the relationships out; the first sheet part
            // then has its customary name.
            if (!sheetIds.isEmpty() && relationships.isEmpty())
                sheetPart = ResolvePart(workbookPart, QStringLiteral("worksheets/sheet1.xml"));
            else
                return SheetContent::Failed(SheetError::Damaged);
        }
        // The hash gives no fixed order, which does no harm because the two loads do not depend on
        // each other. Error is None on entry, so relationships of other types pass the check
        // below.
        for (const Relationship &relationship : qAsConst(relationships)) {
            if (relationship.type.endsWith(QLatin1String("/sharedStrings")))
                error = ReadSharedStrings(relationship.target);
            else if (relationship.type.endsWith(QLatin1String("/styles")))
                error = ReadStyles(relationship.target);
            if (error != SheetError::None)
                return SheetContent::Failed(error);
        }
        return ReadSheet(sheetPart);
    }

private:
    // Root relationships that are missing or cannot be parsed are not fatal here: the customary
    // name is tried, and Read checks that the part exists.
    QString FindWorkbook()
    {
        QString workbook;
        const QString rootRels = QStringLiteral("_rels/.rels");
        QHash<QString, Relationship> relationships;
        if (m_package.Has(rootRels) && ReadRelationships(rootRels, QString(), &relationships) == SheetError::None) {
            for (const Relationship &relationship : qAsConst(relationships)) {
                if (relationship.type.endsWith(QLatin1String("/officeDocument")))
                    workbook = relationship.target;
            }
        }
        return workbook.isEmpty() ? QStringLiteral("xl/workbook.xml") : workbook;
    }

    SheetError ReadRelationships(const QString &part, const QString &sourcePart,
                                 QHash<QString, Relationship> *relationships)
    {
        return m_package.Parse(part, [&](QXmlStreamReader &xml) {
            // External targets lie outside the zip, so they are left out before their address
            // could be resolved to a part name.
            if (IsStart(xml, QLatin1String("Relationship"))
                && xml.attributes().value(QLatin1String("TargetMode")) != QLatin1String("External")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                relationships->insert(attributes.value(QLatin1String("Id")).toString(),
                                      {attributes.value(QLatin1String("Type")).toString(),
                                       ResolvePart(sourcePart, attributes.value(QLatin1String("Target")).toString())});
            }
            return true;
        });
    }

    // The sheets in the workbook's own order, which is the order of their
    // tabs and need not be the order of their part names.
    SheetError ReadWorkbook(const QString &part, QStringList *sheetIds)
    {
        return m_package.Parse(part, [&](QXmlStreamReader &xml) {
            if (IsStart(xml, QLatin1String("workbookPr"))) {
                const QStringRef date1904 = xml.attributes().value(QLatin1String("date1904"));
                m_from1904 = date1904 == QLatin1String("1") || date1904 == QLatin1String("true");
            } else if (IsStart(xml, QLatin1String("sheet"))) {
                sheetIds->append(RelationshipId(xml));
            } else if (IsEnd(xml, QLatin1String("sheets"))) {
                // Nothing after the sheet list is needed. The date setting is still seen, as
                // workbookPr stands before sheets in a workbook part.
                return false;
            }
            return true;
        });
    }

    // Cells name a string by its position, so an item is appended even when its text is empty.
    SheetError ReadSharedStrings(const QString &part)
    {
        StringItem item;
        bool inItem = false;
        const SheetError error = m_package.Parse(part, [&](QXmlStreamReader &xml) {
            if (IsStart(xml, QLatin1String("si"))) {
                // Tested before the item is read, so the list never grows past maxCells. The flag
                // is needed because Parse reports a visitor's stop as None.
                if (m_sharedStrings.size() >= m_limits.maxCells) {
                    m_sharedOverflow = true;
                    return false;
                }
                item.Start();
                inItem = true;
            } else if (IsEnd(xml, QLatin1String("si"))) {
                m_sharedStrings.append(item.Text());
                inItem = false;
            } else if (inItem) {
                item.See(xml);
            }
            return true;
        });
        return m_sharedOverflow ? SheetError::TooLarge : error;
    }

    // Builds m_dateFormats, indexed like the xf entries in cellXfs. It relies on the numFmt
    // entries coming first, as they do in a styles part, because each code is looked up as soon as
    // its xf is seen.
    SheetError ReadStyles(const QString &part)
    {
        QHash<int, QString> customFormats;
        bool inCellFormats = false;
        return m_package.Parse(part, [&](QXmlStreamReader &xml) {
            if (IsStart(xml, QLatin1String("numFmt"))) {
                const QXmlStreamAttributes attributes = xml.attributes();
                customFormats.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                                     attributes.value(QLatin1String("formatCode")).toString());
            } else if (IsStart(xml, QLatin1String("cellXfs"))) {
                inCellFormats = true;
            } else if (IsEnd(xml, QLatin1String("cellXfs"))) {
                // Stops before later sections. The xf entries of cellStyleXfs are skipped by
                // inCellFormats; counting them would shift the indices.
                return false;
            } else if (inCellFormats && IsStart(xml, QLatin1String("xf"))) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                QString code = customFormats.value(id);
                if (code.isEmpty())
                    code = SheetValueText::BuiltInDateFormat(id);
                // A format that is not a date still takes a place, as an empty string. The third
                // xf must land at index 2, because a cell refers to it as s="2".
                m_dateFormats.append(SheetValueText::IsDateFormat(code) ? code : QString());
            }
            return true;
        });
    }

    // Gathers a cell's attributes at its start, its value from the tokens inside, and adds it to
    // the grid at its end. The variables here carry that state from token to token.
    SheetContent ReadSheet(const QString &part)
    {
        SheetGrid grid(m_limits);
        int row = -1;
        int column = 0;
        int nextColumn = 0;
        QString type;
        int style = 0;
        QString value;
        bool inValue = false;
        bool inInline = false;
        bool badCell = false;
        StringItem inlineItem;
        const SheetError error = m_package.Parse(part, [&](QXmlStreamReader &xml) {
            if (xml.isStartElement()) {
                const QStringRef name = xml.name();
                if (name == QLatin1String("row")) {
                    bool ok = false;
                    const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
                    // Without a usable number a row follows the one before: after r="5" (index 4)
                    // an unnumbered row gets index 5, and the first row of a sheet gets 0.
                    row = ok && r >= 1 && r <= 1048576 ? r - 1 : row + 1;
                    nextColumn = 0;
                } else if (name == QLatin1String("c")) {
                    const QXmlStreamAttributes attributes = xml.attributes();
                    int cellRow = row;
                    column = nextColumn;
                    const QStringRef reference = attributes.value(QLatin1String("r"));
                    // A cell without a reference keeps the current row and the next free column.
                    // One with an unreadable reference fails the whole sheet, so no data lands in
                    // the wrong place.
                    if (!reference.isEmpty() && !ParseCellReference(reference, &cellRow, &column)) {
                        badCell = true;
                        return false;
                    }
                    // The cell's own reference wins over the row element, and later cells without
                    // one follow it.
                    row = cellRow;
                    type = attributes.value(QLatin1String("t")).toString();
                    style = attributes.value(QLatin1String("s")).toInt();
                    // Cleared for each cell, otherwise an empty cell would take over the text of
                    // the one before.
                    value.clear();
                    inlineItem.Start();
                } else if (name == QLatin1String("v")) {
                    inValue = true;
                } else if (name == QLatin1String("is")) {
                    inInline = true;
                } else if (inInline) {
                    inlineItem.See(xml);
                }
            } else if (xml.isEndElement()) {
                const QStringRef name = xml.name();
                if (name == QLatin1String("v")) {
                    inValue = false;
                } else if (name == QLatin1String("is")) {
                    inInline = false;
                } else if (inInline) {
                    inlineItem.See(xml);
                } else if (name == QLatin1String("c")) {
                    bool ok = true;
                    const QString text = CellText(type, style, value, inlineItem, &ok);
                    if (!ok) {
                        badCell = true;
                        return false;
                    }
                    // After a cell in column C (index 2) the next cell without a reference goes to
                    // index 3.
                    nextColumn = column + 1;
                    if (row < 0)
                        row = 0;
                    return grid.Add(row, column, text);
                } else if (name == QLatin1String("sheetData")) {
                    return false;
                }
            } else if (xml.isCharacters()) {
                if (inValue)
                    value += xml.text();
                else if (inInline)
                    inlineItem.See(xml);
            }
            return true;
        });
        // Parse returns None after a visitor's stop, so the grid and badCell are asked first;
        // otherwise a sheet cut short would pass for a complete one.
        if (grid.Overflowed())
            return SheetContent::Failed(SheetError::TooLarge);
        if (badCell)
            return SheetContent::Failed(SheetError::Damaged);
        if (error != SheetError::None)
            return SheetContent::Failed(error);
        return grid.Take();
    }

    // Turns the raw value into text according to the cell type. Only a shared string can set ok to
    // false.
    QString CellText(const QString &type, int style, const QString &value, const StringItem &inlineItem, bool *ok)
    {
        if (type == QLatin1String("s")) {
            bool isIndex = false;
            // With three shared strings the valid indices are 0 to 2. A missing or non-numeric
            // index also counts as damage.
            const int index = value.trimmed().toInt(&isIndex);
            *ok = isIndex && index >= 0 && index < m_sharedStrings.size();
            return *ok ? m_sharedStrings.at(index) : QString();
        }
        if (type == QLatin1String("inlineStr"))
            return inlineItem.Text();
        // Formula strings, error codes such as "#DIV/0!" and ISO dates are already text and are
        // shown as written.
        if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d"))
            return Unescape(value);
        if (type == QLatin1String("b"))
            return value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (value.isEmpty())
            return QString();
        bool isNumber = false;
        const double number = value.trimmed().toDouble(&isNumber);
        // A value that does not parse as a number is kept as it stands, so its content is not
        // lost.
        if (!isNumber)
            return value;
        // A style index beyond the table yields an empty string, so the value is shown as a plain
        // number.
        const QString dateFormat = m_dateFormats.value(style);
        return dateFormat.isEmpty() ? SheetValueText::Number(number)
                                    : SheetValueText::Date(number, m_from1904, dateFormat);
    }

    Package m_package;
    SheetLimits m_limits;
    bool m_from1904 = false;
    bool m_sharedOverflow = false;
    QStringList m_sharedStrings;
    QVector<QString> m_dateFormats; // by cell format index; empty where not a date
};

}

XlsxSheetReader::XlsxSheetReader(const SheetLimits &limits)
    : m_limits(limits)
{
}

SheetContent XlsxSheetReader::Read(const QString &path) const
{
    // A new Workbook for each call keeps this const method free of state left by an earlier file.
    Workbook workbook(path, m_limits);
    return workbook.Read();
}
