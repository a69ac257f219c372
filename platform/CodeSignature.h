#pragma once

#include <QByteArray>
#include <QString>

// Our stand-in for the operating system's code-signature check of a
// downloaded installer: a detached Ed25519 signature over the whole file,
// checked against the publisher's public key.
namespace CodeSignature {

// signature: the 64 raw signature bytes; publicKey: the 32 raw key bytes.
bool Verify(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey);

}
