/*
 * Reads the users from userinfo, checks a password against the stored hash and wraps both in a
 * modal-style dialog. Login holds the database side and needs no window, so a check can also run
 * without the form. LoginForm fills its combo from Login::users, and its login button runs
 * Login::check, closing the dialog only on success. The connection is borrowed and must outlive
 * the form.
 */
#include "loginform.h"

#include "passwords.h"

#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace payrollhost {

QStringList Login::users(hostdb::Connection *conn)
{
    const hostdb::QueryResult r
        = conn->query(QStringLiteral("select user_name from userinfo order by user_name"));
    QStringList names;
    const QString admin = QString::fromUtf8(tessik::AdministratorName);
    for (const QVariantList &row : r.rows) {
        const QString name = row.value(0).toString();
        // The query already sorts by name, so moving this one entry to the front leaves the others
        // in order.
        if (name == admin)
            names.prepend(name);
        else
            names << name;
    }
    return names;
}

bool Login::userExists(hostdb::Connection *conn, const QString &user)
{
    const hostdb::QueryResult r
        = conn->query(QStringLiteral("select count(*) from userinfo where user_name=?"), { user });
    // A failed query counts as "does not exist".
    return r.ok() && !r.rows.isEmpty() && r.rows.first().value(0).toInt() > 0;
}

LoginResult Login::check(hostdb::Connection *conn, const QString &user, const QString &password)
{
    const hostdb::QueryResult r = conn->query(
        QStringLiteral("select pw_salt,pw_hash,pw_iter from userinfo where user_name=?"), { user });
    // A query error gives the same result as a missing row, so callers cannot tell the two apart.
    if (!r.ok() || r.rows.isEmpty())
        return LoginResult::UnknownUser;
    const QVariantList &row = r.rows.first();
    PasswordHash stored;
    stored.salt = row.value(0).toString();
    stored.hash = row.value(1).toString();
    stored.iterations = row.value(2).toInt();
    // A row with no salt, no hash or an iteration count below 1 makes verify return false and so
    // ends as WrongPassword.
    return Passwords::verify(password, stored) ? LoginResult::Ok : LoginResult::WrongPassword;
}

QString Login::refusal(LoginResult result)
{
    // Meant for refused results only: Ok would get the wrong-password text.
    return result == LoginResult::UnknownUser ? QStringLiteral("没有此用户！")
                                              : QStringLiteral("密码错误，请重新输入！");
}

LoginForm::LoginForm(hostdb::Connection *conn, const QString &presetUser, QWidget *parent)
    : QDialog(parent)
    , m_conn(conn)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("用户登录"));

    auto *title = new QLabel(QStringLiteral("人事工资管理系统"), this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);

    m_users = new QComboBox(this);
    m_users->setObjectName(QStringLiteral("UserCombo"));
    m_users->addItems(Login::users(conn));
    m_users->setMinimumWidth(180);
    if (!presetUser.isEmpty()) {
        const int i = m_users->findText(presetUser);
        // findText gives -1 for a name that is not in the list; the combo then stays on its first
        // entry.
        if (i >= 0)
            m_users->setCurrentIndex(i);
    }
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    m_password->setEchoMode(QLineEdit::Password);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名："), m_users);
    form->addRow(QStringLiteral("密  码："), m_password);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("登录"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("LoginButton"));
    // Enter in the password field triggers this button.
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    // Connected to tryLogin and not to accept, so the dialog cannot close as accepted before the
    // password has been checked.
    connect(ok, &QPushButton::clicked, this, &LoginForm::tryLogin);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The user is usually preselected, so typing can start with the password.
    m_password->setFocus();
}

QString LoginForm::user() const
{
    return m_users->currentText();
}

void LoginForm::tryLogin()
{
    const LoginResult r = Login::check(m_conn, user(), m_password->text());
    if (r == LoginResult::Ok) {
        accept();
        return;
    }
    tessik::messages().alertMess(QStringLiteral("提示："), Login::refusal(r));
    // The dialog stays open with the chosen user kept, and the number of attempts is not limited
    // here.
    m_password->clear();
    m_password->setFocus();
}

} // namespace payrollhost
