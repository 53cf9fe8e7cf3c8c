#pragma once
// Salted password hashes of the host's users (PBKDF2-HMAC-SHA256). Only the salt, the
// iteration count and the derived key are stored; the password itself never is.

#include <QByteArray>
#include <QString>

namespace payrollhost {

struct PasswordHash {
    QString salt; // hex
    QString hash; // hex
    int iterations = 0;
};

class Passwords {
public:
    static constexpr int DefaultIterations = 20000;
    // A new random salt and the derived key of `password`.
    static PasswordHash make(const QString &password, int iterations = DefaultIterations);
    // True when `password` derives `stored.hash` with its salt and iterations.
    static bool verify(const QString &password, const PasswordHash &stored);
    // PBKDF2-HMAC-SHA256, one 32-byte block.
    static QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations);
};

} // namespace payrollhost
