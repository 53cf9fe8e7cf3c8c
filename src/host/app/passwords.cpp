/*
 * Derives password keys with PBKDF2 and checks a typed password against a stored one. make and
 * verify both go through pbkdf2 with the UTF-8 form of the password; salt and key travel as hex
 * text in PasswordHash.
 */
#include "passwords.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace payrollhost {

QByteArray Passwords::pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    // PBKDF2 appends the block number to the salt as four big-endian bytes; one block is enough
    // for a 32-byte key.
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray u = mac.result();
    QByteArray out = u;
    // Starts at 1 because the result above is already the first iteration.
    for (int i = 1; i < iterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int k = 0; k < out.size(); ++k)
            out[k] = char(out[k] ^ u[k]);
    }
    return out;
}

PasswordHash Passwords::make(const QString &password, int iterations)
{
    QByteArray salt(16, Qt::Uninitialized);
    // Filled as 32-bit words: 16 bytes give 4 words, so the salt size must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    PasswordHash h;
    h.salt = QString::fromLatin1(salt.toHex());
    h.iterations = iterations;
    h.hash = QString::fromLatin1(pbkdf2(password.toUtf8(), salt, iterations).toHex());
    return h;
}

bool Passwords::verify(const QString &password, const PasswordHash &stored)
{
    // An incomplete record matches no password.
    if (stored.salt.isEmpty() || stored.hash.isEmpty() || stored.iterations < 1)
        return false;
    const QByteArray key
        = pbkdf2(password.toUtf8(), QByteArray::fromHex(stored.salt.toLatin1()), stored.iterations);
    const QByteArray expected = QByteArray::fromHex(stored.hash.toLatin1());
    if (key.size() != expected.size())
        return false;
    // Compare in constant time.
    char diff = 0;
    for (int i = 0; i < key.size(); ++i)
        diff = char(diff | (key[i] ^ expected[i]));
    return diff == 0;
}

} // namespace payrollhost
