#include "XlsxCells.h"

#include <QDate>
#include <QTime>
#include <QRegularExpression>

#include <algorithm>

namespace XlsxCells {

namespace {

// Excel's default format shows at most 11 characters of a number before it
// turns to "1.23457E+11"; ids are longer and stay text.
constexpr int MaxNumberChars = 11;

bool IsNumber(const QString &text)
{
    static const QRegularExpression Plain(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?$"));
    if (text.size() > MaxNumberChars || !Plain.match(text).hasMatch())
        return false;
    // Only what the default format shows back as the same text: "0.00001"
    // would show as "1E-05".
    const double value = text.toDouble();
    const QString shown = value == qint64(value) ? QString::number(qint64(value)) : QString::number(value, 'g', 15);
    return shown == text && text != QLatin1String("-0");
}

int Digits(const QString &text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsLink(const QString &text)
{
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    if (text.size() > MaxLinkChars)
        return false;
    // An address has no blanks or control characters; text that does is a
    // sentence that starts with one.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20; });
}

bool XmlCarries(char32_t u)
{
    return u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD)
           || (u >= 0x10000 && u <= 0x10FFFF);
}

bool IsWide(char32_t u)
{
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) || (u >= 0x3041 && u <= 0x33FF)
           || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF)
           || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F)
           || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x1F300 && u <= 0x1F64F)
           || (u >= 0x1F900 && u <= 0x1F9FF) || (u >= 0x20000 && u <= 0x3FFFD);
}

QString Escaped(const QString &text)
{
    if (!text.contains(QLatin1String("_x"), Qt::CaseInsensitive))
        return text;
    static const QRegularExpression Escape(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString out = text;
    out.replace(Escape, QStringLiteral("_x005F_\\1"));
    return out;
}

}

bool DateTimeOf(const QString &text, QDate *date, QTime *time)
{
    // Read by hand: QDateTime::fromString took most of the writer's time
    // on a table of 100,000 rows.
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return false;
    const QDate day(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2));
    const QTime clock(Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2));
    // Workbooks count days from 1900.
    if (!day.isValid() || !clock.isValid() || day.year() < 1900)
        return false;
    if (date)
        *date = day;
    if (time)
        *time = clock;
    return true;
}

Kind KindOf(const QString &text)
{
    if (IsNumber(text))
        return Kind::Number;
    if (DateTimeOf(text))
        return Kind::DateTime;
    if (IsLink(text))
        return Kind::Link;
    return Kind::Text;
}

QString StoredText(const QString &text)
{
    // A line break inside a cell is LF; XML readers would turn CR LF into
    // LF anyway, and a lone CR shows as nothing.
    QString clean = text;
    clean.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (int i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c.isHighSurrogate() && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate()) {
            ++i; // a pair is a character past the basic plane, which XML carries
            continue;
        }
        if (c.isSurrogate() || !XmlCarries(c.unicode()))
            clean[i] = QLatin1Char(' ');
    }
    QString stored = Escaped(clean);
    // The limit counts the stored text; never cut a character in two.
    for (int keep = MaxCellChars; stored.size() > MaxCellChars; keep -= stored.size() - MaxCellChars) {
        QString cut = clean.left(keep);
        if (!cut.isEmpty() && cut.at(cut.size() - 1).isHighSurrogate())
            cut.chop(1);
        stored = Escaped(cut);
    }
    return stored;
}

int DisplayWidth(const QString &text)
{
    int widest = 0;
    int width = 0;
    const QVector<uint> points = text.toUcs4();
    for (const uint u : points) {
        if (u == '\n') {
            width = 0;
            continue;
        }
        width += IsWide(u) ? 2 : 1;
        widest = std::max(widest, width);
    }
    return widest;
}

double ColumnWidth(int widestText)
{
    // A character's worth on top, so the text does not touch the next cell.
    return std::clamp(double(widestText) + 1, MinColumnWidth, MaxColumnWidth);
}

}
