/*
 * Turns the number stored in a cell into the text a sheet would show. BuiltInDateFormat maps a
 * format id to a format code, IsDateFormat tells whether a code contains date or time parts, and
 * Date renders a serial day number with it. The last two both rely on Tokenise, so they agree on
 * what counts as a date part. Number gives the plain form and is also Date's fallback for serials
 * out of range. The functions share no mutable state.
 */
#include "SheetValueText.h"

#include <QDate>
#include <QVector>

#include <cmath>

namespace SheetValueText {

QString Number(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    // The bound keeps the cast well inside qint64. Whole numbers print without a decimal point,
    // and negative zero becomes "0".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3.
    return QString::number(value, 'g', 15);
}

QString BuiltInDateFormat(int id)
{
    const QString yearMonth = QStringLiteral("yyyy\"年\"m\"月\"");
    const QString monthDay = QStringLiteral("m\"月\"d\"日\"");
    const QString hourMinute = QStringLiteral("上午/下午h\"时\"mm\"分\"");
    const QString hourSecond = QStringLiteral("上午/下午h\"时\"mm\"分\"ss\"秒\"");
    // An id not listed gives an empty code, which has no tokens, so IsDateFormat returns false for
    // it.
    switch (id) {
    case 14: return QStringLiteral("yyyy/m/d");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy/m/d h:mm");
    case 27: case 36: case 50: case 52: case 57: return yearMonth;
    case 28: case 29: case 51: case 53: case 54: case 58: return monthDay;
    case 30: return QStringLiteral("m-d-yy");
    case 31: return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 32: return QStringLiteral("h\"时\"mm\"分\"");
    case 33: return QStringLiteral("h\"时\"mm\"分\"ss\"秒\"");
    case 34: case 55: return hourMinute;
    case 35: case 56: return hourSecond;
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    default: return QString();
    }
}

namespace {

// Month is also the first reading of an unbracketed m; the second pass in Tokenise turns some of
// these into Minute.
enum class Kind { Literal, Year, Month, Day, Hour, Minute, Second, ElapsedHour, AmPm };

struct Token {
    Kind kind;
    int width = 0;   // letters in the code (yyyy, mm, …)
    QString literal; // for Literal; the pair of names for AmPm
};

// The first section of a format code as tokens. Month and minute share the
// letter m and are told apart afterwards.
QVector<Token> Tokenise(const QString &code)
{
    QVector<Token> tokens;
    auto literal = [&tokens](const QString &text) {
        if (!tokens.isEmpty() && tokens.last().kind == Kind::Literal)
            tokens.last().literal += text;
        else
            tokens.append({Kind::Literal, 0, text});
    };
    const int n = code.size();
    // Each branch advances i itself. An unclosed quote or bracket takes the rest of the code, so
    // the loop still ends.
    for (int i = 0; i < n;) {
        const QChar c = code.at(i);
        const QChar lower = c.toLower();
        // Semicolons inside quotes or after a backslash are consumed by the branches below and do
        // not end the section.
        if (c == QLatin1Char(';'))
            break;
        if (c == QLatin1Char('"')) {
            const int end = code.indexOf(QLatin1Char('"'), i + 1);
            literal(code.mid(i + 1, end < 0 ? -1 : end - i - 1));
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('\\') && i + 1 < n) {
            literal(code.at(i + 1));
            i += 2;
        } else if (c == QLatin1Char('_') && i + 1 < n) {
            // An underscore reserves the width of the next character, shown here as one space. The
            // asterisk below means a repeated fill character, which is dropped along with its
            // operand.
            literal(QStringLiteral(" "));
            i += 2;
        } else if (c == QLatin1Char('*') && i + 1 < n) {
            i += 2;
        } else if (c == QLatin1Char('[')) {
            const int end = code.indexOf(QLatin1Char(']'), i);
            const QString inside = code.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            i = end < 0 ? n : end + 1;
            // Brackets holding a run of one letter, such as [h] or [hh], are time parts. Others,
            // such as [Red] or a locale tag, add nothing to the text.
            if (!inside.isEmpty() && inside.count(inside.at(0)) == inside.size()) {
                if (inside.at(0) == QLatin1Char('h'))
                    tokens.append({Kind::ElapsedHour, inside.size(), {}});
                else if (inside.at(0) == QLatin1Char('m'))
                    tokens.append({Kind::Minute, inside.size(), {}});
                else if (inside.at(0) == QLatin1Char('s'))
                    tokens.append({Kind::Second, inside.size(), {}});
            }
        } else if (code.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            // The markers are matched before the single letters; otherwise the M in AM/PM would be
            // read as a month.
            tokens.append({Kind::AmPm, 0, QStringLiteral("AM/PM")});
            i += 5;
        } else if (code.mid(i, 5) == QStringLiteral("上午/下午")) {
            tokens.append({Kind::AmPm, 0, QStringLiteral("上午/下午")});
            i += 5;
        } else if (code.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            tokens.append({Kind::AmPm, 0, QStringLiteral("A/P")});
            i += 3;
        } else if (QStringLiteral("ymdhs").contains(lower)) {
            // A run of one letter forms a single token, so yyyy is one Year of width 4.
            int width = 1;
            while (i + width < n && code.at(i + width).toLower() == lower)
                ++width;
            const Kind kind = lower == QLatin1Char('y') ? Kind::Year
                : lower == QLatin1Char('m')             ? Kind::Month
                : lower == QLatin1Char('d')             ? Kind::Day
                : lower == QLatin1Char('h')             ? Kind::Hour
                                                        : Kind::Second;
            tokens.append({kind, width, {}});
            i += width;
        } else if (lower == QLatin1Char('e') && i + 1 < n && code.at(i + 1).toLower() == QLatin1Char('e')) {
            // A single e stays literal, so a number format such as 0.00E+00 is not taken for a
            // date.
            tokens.append({Kind::Year, 4, {}}); // "ee": the year in East Asian formats
            i += 2;
        } else {
            literal(c);
            ++i;
        }
    }
    // An m right after an hour or right before a second counts minutes.
    int previous = -1;
    // In "yyyy/m/d h:mm" the first m follows a year and stays a month, while mm follows an hour
    // and becomes minutes. In "mm:ss" the second that comes next decides it. Three or more letters
    // always mean a month name.
    for (int i = 0; i < tokens.size(); ++i) {
        // Skipped without updating previous, so the colon in h:mm does not hide the hour from the
        // m.
        if (tokens[i].kind == Kind::Literal || tokens[i].kind == Kind::AmPm)
            continue;
        if (tokens[i].kind == Kind::Month && tokens[i].width <= 2) {
            bool afterHour = previous >= 0
                && (tokens[previous].kind == Kind::Hour || tokens[previous].kind == Kind::ElapsedHour);
            bool beforeSecond = false;
            for (int j = i + 1; j < tokens.size(); ++j) {
                if (tokens[j].kind == Kind::Literal || tokens[j].kind == Kind::AmPm)
                    continue;
                beforeSecond = tokens[j].kind == Kind::Second;
                break;
            }
            if (afterHour || beforeSecond)
                tokens[i].kind = Kind::Minute;
        }
        previous = i;
    }
    return tokens;
}

// Pads to at most two digits and never shortens: 5 gives "5" at width 1 and "05" at width 2, while
// 100 stays "100".
QString Padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width >= 2 ? 2 : 1, QLatin1Char('0'));
}

const char *const MonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char *const DayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

}

// Quoted letters are literals and do not count, so 0.00"d" is still a number format.
bool IsDateFormat(const QString &code)
{
    for (const Token &token : Tokenise(code)) {
        if (token.kind != Kind::Literal)
            return true;
    }
    return false;
}

QString Date(double serial, bool from1904, const QString &code)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // past 9999-12-31
        return Number(serial);
    // Rounding to whole seconds comes before the split, so a time just short of midnight carries
    // into the next day: 0.999999 becomes 86400 seconds, which is day 1 at 0:00. A serial of
    // 45292.5 gives day 45292, or 2024-01-01, and 43200 seconds, which is noon.
    qint64 seconds = qint64(std::llround(serial * 86400.0));
    qint64 days = seconds / 86400;
    const qint64 secondOfDay = seconds % 86400;
    QDate date;
    if (from1904) {
        // Here serial 0 is 1 January 1904 itself, and no leap-day correction is needed.
        date = QDate(1904, 1, 1).addDays(days);
    } else {
        // The 1900 system counts a 29 February 1900 that never was: days
        // before it start one day later than a plain count would.
        date = QDate(1899, 12, 30).addDays(days < 61 ? days + 1 : days);
        // Serial 60 is the day that never was. The line above would give 1 March, which belongs to
        // serial 61, so it shows 28 February, the same as serial 59.
        if (days == 60)
            date = QDate(1900, 2, 28);
    }
    const QVector<Token> tokens = Tokenise(code);
    // Found in a pass of its own because AM/PM usually stands after the hour it affects.
    bool twelveHour = false;
    for (const Token &token : tokens)
        twelveHour = twelveHour || token.kind == Kind::AmPm;
    const int hour = int(secondOfDay / 3600);
    QString text;
    for (const Token &token : tokens) {
        switch (token.kind) {
        case Kind::Literal:
            text += token.literal;
            break;
        case Kind::Year:
            text += token.width <= 2 ? Padded(date.year() % 100, 2) : QString::number(date.year());
            break;
        case Kind::Month:
            // Widths 1 and 2 give the number, 3 the short name, 4 the full name, and 5 or more
            // just the first letter.
            if (token.width <= 2)
                text += Padded(date.month(), token.width);
            else if (token.width == 3)
                text += QString::fromLatin1(MonthNames[date.month() - 1]).left(3);
            else if (token.width == 4)
                text += QString::fromLatin1(MonthNames[date.month() - 1]);
            else
                text += QString::fromLatin1(MonthNames[date.month() - 1]).left(1);
            break;
        case Kind::Day:
            if (token.width <= 2)
                text += Padded(date.day(), token.width);
            else if (token.width == 3)
                text += QString::fromLatin1(DayNames[date.dayOfWeek() - 1]).left(3);
            else
                text += QString::fromLatin1(DayNames[date.dayOfWeek() - 1]);
            break;
        case Kind::Hour:
            // On the twelve-hour clock both 0 and 12 show as 12, and 13 shows as 1.
            text += Padded(twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour, token.width);
            break;
        case Kind::ElapsedHour:
            // Counts hours from serial 0 and not from midnight: 1.5 shows 36 under [h] but 12
            // under h.
            text += Padded(seconds / 3600, token.width);
            break;
        case Kind::Minute:
            text += Padded(secondOfDay / 60 % 60, token.width);
            break;
        case Kind::Second:
            text += Padded(secondOfDay % 60, token.width);
            break;
        case Kind::AmPm: {
            // The token carries both names, so the marker keeps the code's style: 9:00 gives AM, A
            // or 上午.
            const QStringList names = token.literal.split(QLatin1Char('/'));
            text += hour < 12 ? names.value(0) : names.value(1);
            break;
        }
        }
    }
    return text;
}

}
