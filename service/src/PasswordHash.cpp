/*
 * Makes and checks password hashes and supplies random bytes for salts and tokens. Make and Verify
 * share Derive: Make writes scheme, cost and salt into its text, and Verify reads them back to
 * repeat the same derivation. The cost for new hashes is a plain global without a lock, so it has
 * to be set before other threads use it.
 */
#include "PasswordHash.h"

#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const int kIterations = 210000;
int iterationsToMake = kIterations;
const int kHashBytes = 32;
const char kScheme[] = "pbkdf2-sha256";

QByteArray Derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray hash(kHashBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), secret.size(),
                                     reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(),
                                     iterations, EVP_sha256(), hash.size(),
                                     reinterpret_cast<unsigned char *>(hash.data()));
    return ok == 1 ? hash : QByteArray();
}

} // namespace

namespace PasswordHash {

QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // Ends the process rather than hand out predictable salts or tokens.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        qFatal("no random source");
    return bytes;
}

QString RandomToken(int bytes)
{
    return QString::fromLatin1(RandomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void SetIterations(int iterations)
{
    iterationsToMake = iterations;
}

int Iterations()
{
    return iterationsToMake;
}

QString Make(const QString &password)
{
    const QByteArray salt = RandomBytes(16);
    // Base64 has no '$', so Verify gets exactly four parts back.
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(iterationsToMake)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(Derive(password, salt, iterationsToMake).toBase64()));
}

bool Verify(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool numeric = false;
    const int iterations = parts.size() == 4 ? parts[1].toInt(&numeric) : 0;
    // The cost comes from stored text, so it is bounded before use; a huge one would tie up the
    // thread.
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme) || !numeric || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = Derive(password, QByteArray::fromBase64(parts[2].toLatin1()), iterations);
    // An empty result marks a failed derivation and must not match an empty stored hash. The
    // comparison takes the same time wherever the first difference lies.
    return !expected.isEmpty() && actual.size() == expected.size()
           && CRYPTO_memcmp(actual.constData(), expected.constData(), actual.size()) == 0;
}

bool VerifyAccount(const QString &password, bool known, const QString &stored)
{
    // Built once, on the first call, at the cost then in force; a later SetIterations leaves it
    // unchanged.
    static const QString decoy = Make(QStringLiteral("decoy"));
    // Verify stands first so that an unknown account still pays for the derivation.
    return Verify(password, known ? stored : decoy) && known;
}

} // namespace PasswordHash
