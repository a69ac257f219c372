/*
 * Turns the command line into a CliOptions value, or into a Chinese error message. Parse takes the
 * command from the first argument, walks the remaining ones through small readers for values,
 * numbers and dates, and finally checks which options fit together. The readers share one error
 * string, and the first message written to it ends the walk. Since some options are accepted or
 * limited according to the command, the command has to be known before the options are read.
 */
#include "CliOptions.h"

#include <QRegularExpression>

namespace {

// Options that take a value, and what a missing or wrong value is called.
bool TakeValue(const QStringList &args, int &i, QString &value, QString &error)
{
    // A following argument that begins with two dashes counts as a missing value, so "--account
    // --json" is reported instead of naming an account "--json". A single dash passes:
    // "--min-plays -5" gets as far as ReadInt and fails on its range.
    if (i + 1 >= args.size() || args.at(i + 1).startsWith(QLatin1String("--"))) {
        error = QStringLiteral("选项 %1 缺少取值").arg(args.at(i));
        return false;
    }
    // Moves the caller's index onto the value, so that the loop in Parse continues with the next
    // option and does not read the value as one.
    value = args.at(++i);
    return true;
}

// Both limits are inclusive: with 0 to 4, "4" is accepted and "5" refused. The target is written
// only on success, so a refused value leaves the earlier or default one in place. The fixed base
// 10 makes "010" ten and refuses "0x10".
bool ReadInt(const QString &name, const QString &text, int lower, int upper, int &out, QString &error)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < lower || value > upper) {
        error = QStringLiteral("选项 %1 的取值应为 %2 到 %3 之间的整数：%4").arg(name).arg(lower).arg(upper).arg(text);
        return false;
    }
    out = value;
    return true;
}

// Unlike ReadInt, this overwrites the target even on failure, leaving an invalid date there. The
// calendar is checked as well as the shape, so 2024-02-30 is refused.
bool ReadDate(const QString &name, const QString &text, QDate &out, QString &error)
{
    out = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!out.isValid()) {
        error = QStringLiteral("选项 %1 的日期应写成 年-月-日（如 2024-03-01）：%2").arg(name, text);
        return false;
    }
    return true;
}

} // namespace

// Expects the arguments without the program name, because the first one is taken as the command.
// An empty list asks for help.
CliOptions CliOptions::Parse(const QStringList &args)
{
    CliOptions o;
    if (args.isEmpty()) {
        o.command = Command::Help;
        return o;
    }
    const QString verb = args.first();
    if (verb == QLatin1String("--help") || verb == QLatin1String("-h") || verb == QLatin1String("help"))
        o.command = Command::Help;
    else if (verb == QLatin1String("login"))
        o.command = Command::Login;
    else if (verb == QLatin1String("search"))
        o.command = Command::Search;
    else if (verb == QLatin1String("followed"))
        o.command = Command::Followed;
    else if (verb == QLatin1String("links"))
        o.command = Command::Links;
    else if (verb == QLatin1String("author"))
        o.command = Command::Author;
    else {
        o.error = QStringLiteral("未知命令：%1（可用命令：login、search、followed、links、author；--help 查看说明）").arg(verb);
        return o;
    }

    QString value;
    // An alias of the result's error field: whatever a reader writes here stops the loop below and
    // is already part of the returned value.
    QString &err = o.error;
    for (int i = 1; i < args.size() && err.isEmpty(); ++i) {
        const QString a = args.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Help replaces the command and skips the rest of the line, but a faulty option
            // standing before it has already ended the loop with its error.
            o.command = Command::Help;
            return o;
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--password-stdin")) {
            o.passwordStdin = true;
        } else if (a == QLatin1String("--qr") && o.command == Command::Login) {
            // The branch also tests the command, so with any command but login this option falls
            // through to the unrecognised argument message.
            o.qr = true;
        } else if (a == QLatin1String("--covers")) {
            o.covers = true;
        } else if (a == QLatin1String("--skip-existing")) {
            o.skipExisting = true;
        } else if (a == QLatin1String("--in-tags")) {
            o.form.searchTags = true;
        } else if (a == QLatin1String("--account")) {
            if (TakeValue(args, i, value, err))
                o.account = value;
        } else if (a == QLatin1String("--download")) {
            if (TakeValue(args, i, value, err))
                o.downloadFolder = value;
        } else if (a == QLatin1String("--export")) {
            if (TakeValue(args, i, value, err))
                o.exportFile = value;
        } else if (a == QLatin1String("--threads")) {
            if (TakeValue(args, i, value, err))
                ReadInt(a, value, 1, BatchDownload::MaxThreads, o.threads, err);
        } else if (a == QLatin1String("--size-limit")) {
            int mb = 0;
            // The number is read only if a value was taken, and stored only if it is in range. The
            // upper limit is 1048576 megabytes. Going through int also normalises the text, so
            // "007" is stored as "7".
            if (TakeValue(args, i, value, err) && ReadInt(a, value, 1, 1 << 20, mb, err))
                o.sizeLimitMb = QString::number(mb);
        } else if (a == QLatin1String("--platform")) {
            // Number 0 is accepted only for followed; elsewhere the lowest is 1. The flag takes
            // the result of ReadInt, so it becomes true only for a valid number.
            if (TakeValue(args, i, value, err))
                o.platformGiven = ReadInt(a, value, o.command == Command::Followed ? 0 : 1, 99, o.form.platformId, err);
        } else if (a == QLatin1String("--author")) {
            int id = 0;
            // The limit of 2000000000 lies below 2147483647, the largest 32-bit int, so an
            // accepted number fits.
            if (TakeValue(args, i, value, err) && ReadInt(a, value, 0, 2000000000, id, err))
                o.authorId = QString::number(id);
        } else if (a == QLatin1String("--min-likes")) {
            int n = 0;
            if (TakeValue(args, i, value, err) && ReadInt(a, value, 0, 2000000000, n, err))
                o.minLikes = QString::number(n);
        } else if (a == QLatin1String("--field")) {
            int tag = 0;
            if (TakeValue(args, i, value, err) && ReadInt(a, value, 0, 9999, tag, err))
                o.form.tag = QString::number(tag);
        } else if (a == QLatin1String("--words")) {
            if (TakeValue(args, i, value, err)) {
                // Splits at the ASCII comma, the full-width comma and the vertical bar. "a, b,,c"
                // gives a, b and c: the empty piece is dropped and the spaces are trimmed.
                // Repeating the option adds to the list instead of replacing it.
                const QStringList words = value.split(QRegularExpression(QStringLiteral("[,，|]")), Qt::SkipEmptyParts);
                for (const QString &w : words)
                    if (!w.trimmed().isEmpty())
                        o.form.words.append(w.trimmed());
            }
        } else if (a == QLatin1String("--from")) {
            if (TakeValue(args, i, value, err))
                ReadDate(a, value, o.form.startDate, err);
        } else if (a == QLatin1String("--to")) {
            if (TakeValue(args, i, value, err))
                ReadDate(a, value, o.form.endDate, err);
        } else if (a == QLatin1String("--duration")) {
            if (TakeValue(args, i, value, err))
                ReadInt(a, value, 0, 4, o.form.durationId, err);
        } else if (a == QLatin1String("--original")) {
            if (TakeValue(args, i, value, err))
                ReadInt(a, value, 0, 2, o.form.originalId, err);
        } else if (a == QLatin1String("--min-plays")) {
            int n = 0;
            if (TakeValue(args, i, value, err) && ReadInt(a, value, 0, 2000000000, n, err))
                o.form.minPlays = QString::number(n);
        } else if (a == QLatin1String("--min-comments")) {
            int n = 0;
            if (TakeValue(args, i, value, err) && ReadInt(a, value, 0, 2000000000, n, err))
                o.form.minComments = QString::number(n);
        } else if (a == QLatin1String("--order")) {
            int n = 0;
            if (TakeValue(args, i, value, err) && ReadInt(a, value, 0, 99, n, err))
                o.form.orderY = QString::number(n);
        } else if (a == QLatin1String("--count")) {
            // The flag records that a number was given, which the value alone cannot show when it
            // equals the default.
            if (TakeValue(args, i, value, err))
                o.countGiven = ReadInt(a, value, 1, 100000, o.form.wanted, err);
        } else if (o.command == Command::Links && o.linkSource.isEmpty() && (a == QLatin1String("-") || !a.startsWith(QLatin1String("--")))) {
            // Plain arguments are tested after the named options. The first becomes the source,
            // where a lone dash is allowed; a second one finds linkSource filled and is reported
            // as unrecognised.
            o.linkSource = a;
        } else if (o.command == Command::Author && o.authorLink.isEmpty() && !a.startsWith(QLatin1String("--"))) {
            // Takes the first plain argument whatever it looks like; whether it is a web link is
            // checked after the loop.
            o.authorLink = a;
        } else {
            err = QStringLiteral("无法识别的参数：%1").arg(a);
        }
    }
    // Help leaves before the checks below, so it never asks for a folder or a link.
    if (!err.isEmpty() || o.command == Command::Help)
        return o;

    // The checks form one chain, so only the first conflict is reported, and their order matters.
    // Once the test for a lone date has passed, either both dates are valid or neither is, and the
    // next test can compare them. Equal dates pass as a range of one day.
    if (o.qr && (o.passwordStdin || !o.account.isEmpty()))
        err = QStringLiteral("--qr 扫码登录不需要账号和密码");
    else if (o.form.startDate.isValid() != o.form.endDate.isValid())
        err = QStringLiteral("--from 和 --to 需要一起给出");
    else if (o.form.startDate.isValid() && o.form.startDate > o.form.endDate)
        err = QStringLiteral("开始日期晚于结束日期");
    else if (o.command == Command::Author && !(o.authorLink.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                                                || o.authorLink.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)))
        err = QStringLiteral("author 需要作者的一个视频链接（http/https）");
    else if (o.command == Command::Links && o.linkSource.isEmpty())
        err = QStringLiteral("links 需要一个链接文件（.xls/.xlsx/.csv/.txt），或用 - 表示标准输入");
    else if (o.command == Command::Links && o.linkSource == QLatin1String("-") && o.passwordStdin)
        err = QStringLiteral("标准输入不能同时用于链接和密码");
    else if (o.command == Command::Links && !o.exportFile.isEmpty())
        err = QStringLiteral("--export 只用于查询结果（search）");
    else if ((o.command == Command::Search || o.command == Command::Followed || o.command == Command::Author)
             && o.downloadFolder.isEmpty() && o.exportFile.isEmpty())
        err = QStringLiteral("请用 --download 目录 指定保存位置，或用 --export 文件 导出查询结果");
    else if (o.command == Command::Links && o.downloadFolder.isEmpty())
        err = QStringLiteral("请用 --download 目录 指定保存位置");
    return o;
}

QString CliOptions::HelpText()
{
    // The ranges and defaults in this text are typed by hand, not taken from the constants Parse
    // uses, so a changed limit has to be changed here too.
    return QStringLiteral(
        "用法：brindlex-cli 命令 [选项]\n"
        "\n"
        "命令：\n"
        "  login                     登录并记住账号（密码以受保护形式保存）\n"
        "      --account 账号        登录账号（默认用上次记住的账号）\n"
        "      --password-stdin      从标准输入读取密码（没有系统密钥库时，其他命令也用它）\n"
        "      --qr                  用微信扫描终端中显示的二维码登录（登录以受保护形式记住）\n"
        "  search                    按视频库的条件查询并下载\n"
        "      --platform 编号       平台（默认 1）\n"
        "      --field 编号          领域（默认 0，全部）\n"
        "      --words 词1,词2       关键词，逗号分隔\n"
        "      --in-tags             在标签中搜索关键词\n"
        "      --from 年-月-日 --to 年-月-日   发布日期范围\n"
        "      --duration 0-4        时长：0 全部，1 0-1分，2 1-3分，3 3-4分，4 5-10分\n"
        "      --original 0-2        0 全部，1 原创，2 非原创\n"
        "      --min-plays 数量      最少播放数\n"
        "      --min-comments 数量   最少评论数\n"
        "      --order 编号          排序方式（默认 0）\n"
        "      --count 数量          需要的视频数（默认 100）\n"
        "  followed                  关注作者的视频（可用上面的关键词、日期、数量、排序和数量条件）\n"
        "      --author 编号         只要这位作者的视频（默认全部关注的作者）\n"
        "      --platform 编号       只要这个平台的视频（默认全部平台）\n"
        "      --min-likes 数量      最少点赞数\n"
        "  links 文件|-              下载链接文件（.xls/.xlsx/.csv/.txt）中的视频，- 表示标准输入\n"
        "  author 视频链接           抓取这位作者的全部视频（--count 限制数量）；需要平台登录时，\n"
        "                            使用在 BrindlexVideo 中登录该平台后保存的登录信息\n"
        "\n"
        "下载选项：\n"
        "  --download 目录           保存位置\n"
        "  --threads 1-5             同时下载的数量（默认 4）\n"
        "  --covers                  同时下载封面（视频和封面放在以标题命名的目录中）\n"
        "  --skip-existing           跳过已经存在的视频\n"
        "  --size-limit 兆字节       跳过超过该大小的视频\n"
        "  --export 文件             把查询结果导出为表格文件：.xlsx 为 Excel 工作簿，.csv 为 UTF-8 CSV，\n"
        "                            其他名称为程序批量导出的 .xls 格式\n"
        "  --json                    每个事件输出一行 JSON\n"
        "  --password-stdin          从标准输入读取密码\n"
        "  --version                 显示版本\n"
        "\n"
        "退出码：0 全部完成（或按所选规则跳过），1 有视频下载失败，2 参数错误，\n"
        "        3 登录或服务失败，\n"
        "        4 导出文件无法写入，130 被 Ctrl-C 中断（已下载的部分保留，再次运行继续）\n");
}
