#pragma once

#include <QByteArray>
#include <QString>

// The detached signature published beside the installer (its address with
// ".sig" added to the path) and the publisher key from the settings file
// ("/Update/PublisherKey", base64 of the 32 key bytes).
namespace PublisherSignature {

// The raw key bytes; empty when none is configured.
QByteArray Key();
// The query string and fragment of the installer address stay where they
// were: "https://h/i.msi?t=1" gives "https://h/i.msi.sig?t=1".
QString SignatureUrl(const QString &installerUrl);
// `signatureBody` as served: one line of base64.
bool Check(const QString &installerPath, const QByteArray &signatureBody, const QByteArray &key);

}
