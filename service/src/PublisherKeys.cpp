/*
 * Loads the publisher's signing key from the data folder, or makes one there, and signs messages
 * with it. LoadOrCreate has to succeed before Sign is used: it fills in the key, derives the
 * public half from it and writes that half to its own file. The helpers hand keys over in a
 * shared_ptr, where null stands for failure, so one check covers both reading and generating.
 */
#include "PublisherKeys.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// EVP_PKEY_free accepts null, so the result of a failed read or generation can be wrapped too and
// then tests as false.
std::shared_ptr<EVP_PKEY> Wrap(EVP_PKEY *key)
{
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

std::shared_ptr<EVP_PKEY> ReadPrivateKey(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return Wrap(key);
}

std::shared_ptr<EVP_PKEY> GenerateKey()
{
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    return Wrap(key);
}

QByteArray PrivateKeyPem(EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    QByteArray pem;
    if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
        char *data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // The pointer leads into the BIO's own memory, so the bytes are copied before BIO_free.
        pem = QByteArray(data, static_cast<int>(size));
    }
    BIO_free(bio);
    return pem;
}

bool WriteFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the content is written, so the private key does not lie on disk under wider
    // permissions in the meantime.
    file.setPermissions(permissions);
    file.write(content);
    // QSaveFile writes to a temporary file and renames it here; a failed write makes commit return
    // false and leaves the old file as it was.
    return file.commit();
}

} // namespace

bool PublisherKeys::LoadOrCreate(const QString &dataDir, PublisherKeys &keys, QString &error)
{
    QDir dir(dataDir);
    if (!dir.mkpath(QStringLiteral("keys"))) {
        error = QStringLiteral("cannot create the keys folder");
        return false;
    }
    const QString privatePath = dir.filePath(QStringLiteral("keys/publisher_ed25519.pem"));
    QFile privateFile(privatePath);
    if (privateFile.open(QIODevice::ReadOnly)) {
        // A file that opens but does not parse leads to the error below. It is not replaced, as
        // signatures from a new key would fail against the old public key.
        keys.key = ReadPrivateKey(privateFile.readAll());
    } else {
        keys.key = GenerateKey();
        if (keys.key && !WriteFile(privatePath, PrivateKeyPem(keys.key.get()), QFile::ReadOwner | QFile::WriteOwner)) {
            error = QStringLiteral("cannot write ") + privatePath;
            return false;
        }
    }
    if (!keys.key) {
        error = QStringLiteral("cannot read or create the publisher key ") + privatePath;
        return false;
    }
    QByteArray raw(32, '\0');
    size_t length = static_cast<size_t>(raw.size());
    // A key type without a raw public form, such as RSA, fails here.
    if (EVP_PKEY_get_raw_public_key(keys.key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length) != 1
        || length != 32) {
        error = QStringLiteral("the publisher key is not an Ed25519 key");
        return false;
    }
    keys.publicKeyBase64 = QString::fromLatin1(raw.toBase64());
    keys.publicKeyFile = dir.filePath(QStringLiteral("keys/publisher_ed25519.pub"));
    // Rewritten at each load, so the file follows the private key: 44 base64 characters and a
    // newline.
    if (!WriteFile(keys.publicKeyFile, keys.publicKeyBase64.toLatin1() + '\n',
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)) {
        error = QStringLiteral("cannot write ") + keys.publicKeyFile;
        return false;
    }
    return true;
}

QByteArray PublisherKeys::Sign(const QByteArray &message) const
{
    QByteArray signature(64, '\0');
    size_t length = static_cast<size_t>(signature.size());
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so the digest argument is null and the whole message goes in
    // with a single EVP_DigestSign call.
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1
                    && EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &length,
                                      reinterpret_cast<const unsigned char *>(message.constData()),
                                      static_cast<size_t>(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return ok && length == 64 ? signature : QByteArray();
}
