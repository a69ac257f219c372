#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// The publisher's Ed25519 key pair. Created in the data folder on first start;
// only the public half ever leaves the service.
class PublisherKeys
{
public:
    static bool LoadOrCreate(const QString &dataDir, PublisherKeys &keys, QString &error);

    // Base64 of the 32 raw public key bytes.
    QString PublicKeyBase64() const { return publicKeyBase64; }
    QString PublicKeyFile() const { return publicKeyFile; }
    // Detached signature (64 bytes) of `message`, empty on failure.
    QByteArray Sign(const QByteArray &message) const;

private:
    std::shared_ptr<EVP_PKEY> key;
    QString publicKeyBase64;
    QString publicKeyFile;
};
