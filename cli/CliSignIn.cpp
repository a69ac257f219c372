/*
 * Signs a member in through the web service and keeps what later runs need in an INI settings
 * file. SignIn turns the service's JSON reply into a Result and hands the token to MemberToken; it
 * saves no credentials itself, so that takes a separate call to Remember or RememberQr. Both of
 * these write the secret through ProtectedSetting, then read it back to decide what they return.
 * Password and QR sign-ins have their own keys, and saving one does not clear the other.
 */
#include "CliSignIn.h"

#include "AccountRequests.h"
#include "MemberToken.h"
#include "ProtectedSetting.h"
#include "ProtectedValue.h"
#include "ServiceClient.h"
#include "ServiceConfig.h"

#include <QJsonObject>
#include <QSettings>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace CliSignIn {

namespace {
// The desktop program's keys, so either one signs in from what the other stored.
const QString UserPhoneKey = QStringLiteral("/User/userPhone");
const QString UserPasswdKey = QStringLiteral("/User/userPasswd");
// The command line's own: the desktop program remembers no QR sign-in.
const QString QrTokenKey = QStringLiteral("/Cli/qrToken");
const QString QrPhoneKey = QStringLiteral("/Cli/qrPhone");
const QString QrVipKey = QStringLiteral("/Cli/qrVipNum");
const QString QrNameKey = QStringLiteral("/Cli/qrName");
}

Result SignIn(const QString &account, const QString &password)
{
    const ServiceClient client;
    const QJsonObject reply = client.ParseReplyObject(client.HttpGet(AccountRequests::AccountLoginUrl(account, password)));
    const QString mess = reply.value(QStringLiteral("mess")).toString();
    // A state that is missing or not a number reads as 0 and fails here. The generic network text
    // stands in only when the reply carries no mess.
    if (reply.value(QStringLiteral("state")).toInt() != 1)
        return {false, mess.isEmpty() ? QStringLiteral("网络错误") : mess};
    const QJsonObject datas = reply.value(QStringLiteral("datas")).toObject();
    // Set only after the state check, so a refused sign-in leaves an earlier token in place.
    MemberToken::Set(datas.value(QStringLiteral("token")).toString());
    Result result{true, mess, {account, 0}};
    // As the program reads it: anything that is not a base-10 number is 0.
    result.member.vipNum = datas.value(QStringLiteral("vipNum")).toVariant().toString().toInt(nullptr, 10);
    return result;
}

bool Remember(const QString &account, const QString &password)
{
    ServiceClient::SetConfigValue(ServiceConfig::SettingsFile, UserPhoneKey, account);
    ProtectedSetting::Write(ServiceConfig::SettingsFile, UserPasswdKey, password);
    // The raw value is read past ProtectedSetting to see the form it has in the file. Both tests
    // must hold: a password that reads back correctly but is not in protected form still returns
    // false.
    const QString stored = QSettings(ServiceConfig::SettingsFile, QSettings::IniFormat).value(UserPasswdKey).toString();
    return ProtectedValue::IsProtected(stored) && ProtectedSetting::Read(ServiceConfig::SettingsFile, UserPasswdKey) == password;
}

bool RememberQr(const QrSession &session)
{
    ProtectedSetting::Write(ServiceConfig::SettingsFile, QrTokenKey, session.token);
    const QString stored = QSettings(ServiceConfig::SettingsFile, QSettings::IniFormat).value(QrTokenKey).toString();
    if (!ProtectedValue::IsProtected(stored) || ProtectedSetting::Read(ServiceConfig::SettingsFile, QrTokenKey) != session.token) {
        // Removes all four keys, since the phone, number and name of an earlier QR sign-in would
        // otherwise stay behind without a token.
        ForgetQr();
        return false;
    }
    // The member's details follow only once the token is known to be readable, so a failed save
    // never leaves new details in the file.
    ServiceClient::SetConfigValue(ServiceConfig::SettingsFile, QrPhoneKey, session.member.phone);
    ServiceClient::SetConfigValue(ServiceConfig::SettingsFile, QrVipKey, QString::number(session.member.vipNum));
    ServiceClient::SetConfigValue(ServiceConfig::SettingsFile, QrNameKey, session.name);
    return true;
}

QrSession RememberedQr()
{
    QrSession session;
    // The token decides whether there is a session at all: without one, any leftover phone or name
    // is not read.
    if (QSettings(ServiceConfig::SettingsFile, QSettings::IniFormat).value(QrTokenKey).toString().isEmpty())
        return session;
    session.token = ProtectedSetting::Read(ServiceConfig::SettingsFile, QrTokenKey);
    session.member.phone = ServiceClient::GetConfigValue(ServiceConfig::SettingsFile, QrPhoneKey);
    session.member.vipNum = ServiceClient::GetConfigValue(ServiceConfig::SettingsFile, QrVipKey).toInt(nullptr, 10);
    session.name = ServiceClient::GetConfigValue(ServiceConfig::SettingsFile, QrNameKey);
    return session;
}

void ForgetQr()
{
    QSettings settings(ServiceConfig::SettingsFile, QSettings::IniFormat);
    for (const QString &key : {QrTokenKey, QrPhoneKey, QrVipKey, QrNameKey})
        settings.remove(key);
}

QString RememberedAccount()
{
    return ServiceClient::GetConfigValue(ServiceConfig::SettingsFile, UserPhoneKey);
}

QString RememberedPassword()
{
    return ProtectedSetting::Read(ServiceConfig::SettingsFile, UserPasswdKey);
}

QString ReadPassword(bool prompt)
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        // Only the echo bit is cleared, so line editing such as backspace keeps working. TCSAFLUSH
        // also drops anything typed before the echo went off.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    if (prompt) {
        // Written to stderr so that redirected standard output does not pick up the prompt.
        std::fputs("密码：", stderr);
        std::fflush(stderr);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed either, so the line break has to be written here.
        std::fputs("\n", stderr);
    }
    return line;
}

}
