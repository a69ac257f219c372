/*
 * Checks a detached Ed25519 signature by mapping the whole file and passing it to OpenSSL in a
 * single call. A wrong length, an unreadable file and a failed OpenSSL setup all return false,
 * just as a mismatch does, so callers cannot tell them apart.
 */
#include "CodeSignature.h"

#include <QDebug>
#include <QFile>
#include <memory>
#include <openssl/evp.h>

namespace {

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

constexpr int Ed25519KeySize = 32;
constexpr int Ed25519SignatureSize = 64;

}

namespace CodeSignature {

bool Verify(const QString &filePath, const QByteArray &signature, const QByteArray &publicKey)
{
    if (signature.size() != Ed25519SignatureSize || publicKey.size() != Ed25519KeySize)
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Ed25519 signs the message in one piece; mapping the file lets the
    // kernel page it in instead of copying an installer onto the heap.
    static const uchar empty = 0;
    // An empty range cannot be mapped, so an empty file uses a dummy byte with length 0. A null
    // pointer below therefore means that mapping failed.
    const uchar *data = file.size() > 0 ? file.map(0, file.size()) : &empty;
    if (!data)
        return false;

    const PKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                               size_t(publicKey.size())),
                   &EVP_PKEY_free);
    const MdContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing, and OpenSSL rejects a
    // separate digest for it.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    const int result = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                                        size_t(signature.size()), data, size_t(file.size()));
    if (result != 1)
        qDebug() << "installer signature rejected:" << filePath;
    return result == 1;
}

}
