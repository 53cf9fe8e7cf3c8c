#pragma once
// Login: the user combo and the password, checked against the salted hashes of userinfo.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;

namespace hostdb {
class Connection;
}

namespace payrollhost {

enum class LoginResult { Ok, UnknownUser, WrongPassword };

class Login {
public:
    // Users of the host, the administrator first, then by name.
    static QStringList users(hostdb::Connection *conn);
    static bool userExists(hostdb::Connection *conn, const QString &user);
    static LoginResult check(
        hostdb::Connection *conn, const QString &user, const QString &password);
    // The message text for a refused login.
    static QString refusal(LoginResult result);
};

class LoginForm : public QDialog {
    Q_OBJECT
public:
    explicit LoginForm(
        hostdb::Connection *conn, const QString &presetUser = {}, QWidget *parent = nullptr);
    QString user() const;

private:
    void tryLogin();

    hostdb::Connection *m_conn;
    QComboBox *m_users;
    QLineEdit *m_password;
};

} // namespace payrollhost
