/*
 * Encrypts text into the marker followed by base64 of nonce, ciphertext and tag, and reverses
 * that. protect() and unprotect() fetch the key from UserKeyStore on each call and leave the
 * cipher work to seal() and open(). A missing key or a failed OpenSSL step yields an empty result,
 * never partial output.
 */
#include "ProtectedValue.h"

#include "UserKeyStore.h"

#include <QByteArray>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// These sizes define the stored layout. Changing either one makes existing values unreadable.
constexpr int NonceBytes = 12;
constexpr int TagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

// The marker is authenticated too, so a value cannot be moved to another format.
const QByteArray &associatedData()
{
    static const QByteArray aad = ProtectedValue::Marker.toUtf8();
    return aad;
}

// nonce | ciphertext | tag
QByteArray seal(const QByteArray &key, const QByteArray &plain)
{
    // GCM breaks down if a nonce repeats under one key, so each value gets a fresh random one.
    // Protecting the same text twice therefore gives different results.
    QByteArray nonce(NonceBytes, Qt::Uninitialized);
    if (RAND_bytes(bytes(nonce), NonceBytes) != 1)
        return {};
    const CipherContext ctx = newContext();
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    QByteArray tag(TagBytes, Qt::Uninitialized);
    int length = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and then key and nonce
    // are loaded. The associated data goes in with a null output before the text, and the tag
    // exists only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_EncryptUpdate(ctx.get(), nullptr, &length, bytes(associatedData()), associatedData().size()) != 1
        || EVP_EncryptUpdate(ctx.get(), bytes(cipher), &length, bytes(plain), plain.size()) != 1
        || EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, tag.data()) != 1)
        return {};
    return nonce + cipher + tag;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed)
{
    // Shorter input would give the ciphertext a negative length. Exactly 28 bytes is valid and
    // means an empty text; 33 bytes hold 5 bytes of ciphertext.
    if (sealed.size() < NonceBytes + TagBytes)
        return std::nullopt;
    const QByteArray nonce = sealed.left(NonceBytes);
    const QByteArray cipher = sealed.mid(NonceBytes, sealed.size() - NonceBytes - TagBytes);
    QByteArray tag = sealed.right(TagBytes);
    const CipherContext ctx = newContext();
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    int length = 0;
    // The tag must be set before the final step, which compares it. Until that succeeds, plain
    // holds unverified bytes, so it is returned only afterwards.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_DecryptUpdate(ctx.get(), nullptr, &length, bytes(associatedData()), associatedData().size()) != 1
        || EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, bytes(cipher), cipher.size()) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &length) != 1)
        return std::nullopt;
    return plain;
}

}

namespace ProtectedValue {

bool IsProtected(const QString &stored)
{
    return stored.startsWith(Marker);
}

QString protect(const QString &clear)
{
    const QByteArray key = UserKeyStore::Key(true);
    if (key.isEmpty())
        return {};
    const QByteArray sealed = seal(key, clear.toUtf8());
    // A successful seal has at least 28 bytes even for empty text, so empty here means failure.
    if (sealed.isEmpty())
        return {};
    return Marker + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> unprotect(const QString &stored)
{
    if (!IsProtected(stored))
        return std::nullopt;
    const QByteArray key = UserKeyStore::Key(false);
    if (key.isEmpty())
        return std::nullopt;
    // Strict decoding refuses a stray character instead of skipping it.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(Marker.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const std::optional<QByteArray> plain = open(key, *decoded);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

}
