#pragma once

#include <QString>

// Checks a downloaded installer against the detached signature published
// beside it (the installer address + ".sig") and the publisher key from the
// settings file ("/Update/PublisherKey", base64 of the 32 key bytes).
namespace PublisherSignature {

bool Check(const QString &installerPath, const QString &installerUrl);

}
