// The login dialog: users listed with the administrator first; a wrong password is refused
// with a message and the dialog stays; the right one accepts.
#include <fixtures/hostfixture.h>
#include <host/app/loginform.h>
#include <host/tools/messages.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives a real LoginForm over the fixture's database through one refused and one accepted login,
// finding its widgets by object name. Messages go to a recorder, which has to be set before the
// first click and is taken out at the end because it applies beyond this form.
TEST(LoginForm, RefusesAWrongPasswordAndAcceptsTheRightOne)
{
    fixtures::HostFixture f;
    auto recorder = std::make_shared<tessik::RecordingMessages>();
    tessik::setMessages(recorder);
    payrollhost::LoginForm login(f.conn(), QStringLiteral("王计件"));
    auto *users = login.findChild<QComboBox *>(QStringLiteral("UserCombo"));
    auto *password = login.findChild<QLineEdit *>(QStringLiteral("PasswordEdit"));
    auto *ok = login.findChild<QPushButton *>(QStringLiteral("LoginButton"));
    // findChild gives null for an unknown name, so the test stops here before using the pointers.
    ASSERT_TRUE(users && password && ok);
    EXPECT_EQ(users->itemText(0), QStringLiteral("系统管理员"));
    EXPECT_EQ(users->count(), 3);
    EXPECT_EQ(login.user(), QStringLiteral("王计件"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    login.show();
    password->setText(QStringLiteral("admin")); // the administrator's, not his
    ok->click();
    EXPECT_TRUE(login.isVisible());
    // 0 is also QDialog's value for Rejected, so the visibility check above is what proves the
    // dialog is still open.
    EXPECT_EQ(login.result(), 0);
    ASSERT_EQ(recorder->records.size(), 1);
    EXPECT_EQ(recorder->records[0].text, QStringLiteral("密码错误，请重新输入！"));
    EXPECT_TRUE(password->text().isEmpty());

    if (const QByteArray dir = qgetenv("KORVEX_SHOT_DIR"); !dir.isEmpty())
        login.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/login.png"));

    password->setText(QStringLiteral("jj2026"));
    ok->click();
    EXPECT_EQ(login.result(), int(QDialog::Accepted));
    // Still the one record of the refusal: the accepted login added none.
    EXPECT_EQ(recorder->records.size(), 1);
    tessik::setMessages(nullptr);
}

} // namespace
