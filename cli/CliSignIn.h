#pragma once
#include "MemberIdentity.h"

#include <QString>

// The sign-in of the command-line program, as the desktop program does it:
// the account in the settings file, the password only in protected form, the
// member token in memory for this process only.
namespace CliSignIn {

struct Result {
    bool ok = false;
    QString message; // the service's own text, or why nothing was asked
    MemberIdentity member; // who member requests name, once signed in
};

// Asks the service; on success the member token is set for this process.
Result SignIn(const QString &account, const QString &password);

// Remembers the account and the password (protected). False when no secret
// store answered: the password is then not stored at all.
bool Remember(const QString &account, const QString &password);

// A QR sign-in has no password: what later runs sign in with is its member
// token, kept only in protected form, with the member it names.
struct QrSession {
    QString token;
    MemberIdentity member;
    QString name; // the WeChat name, for the messages
};
// False when no secret store answered: nothing is kept then.
bool RememberQr(const QrSession &session);
// Empty token when there is none.
QrSession RememberedQr();
// A password sign-in replaces a remembered QR sign-in.
void ForgetQr();

QString RememberedAccount();
QString RememberedPassword();

// One line from standard input without its line end; on a terminal the
// typed characters are not shown.
QString ReadPassword(bool prompt);

}
