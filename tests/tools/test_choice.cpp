// The condition builder: fields by caption from the dictionary, every value a literal of the
// field's type, and conditions that keep their shape when appended to a statement.

#include <fixtures/hostfixture.h>
#include <host/tools/choice.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Types text as key events; characters without a key of their own arrive as key events
// carrying the text, as an input method delivers them.
void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        // QChar::toLatin1 gives 0 for a character outside Latin-1, so '缝' could not go through
        // keyClick. ASCII takes the real key route, everything else the branch below.
        if (c.unicode() < 128) {
            QTest::keyClick(w, c.toLatin1());
        } else {
            // Key code 0 stands for no key, so the text argument alone carries the character.
            // sendEvent delivers before it returns, which is why an event on the stack is enough.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }
}

// One typed value with the literal expected in each dialect. The two expected columns differ only
// for dates, which are quoted on the server and set between # signs on the desktop.
struct LiteralCase {
    const char16_t *type;
    const char16_t *value;
    const char16_t *server;   // expected literal, nullptr: refused
    const char16_t *desktop;
};

TEST(Choice, ValuesBecomeLiteralsOfTheFieldType)
{
    fixtures::HostFixture server({ hostdb::Dialect::Server, false });
    fixtures::HostFixture desktop({ hostdb::Dialect::Desktop, false });
    // Text keeps its content by doubling each inner quote, so O'Brien gives 'O''Brien'. Numbers
    // and dates are taken whole or refused: "1 or 1=1" must not shrink to 1. An accepted date is
    // padded, 2026-2-3 becoming 2026-02-03.
    const LiteralCase cases[] = {
        { u"字符型", u"一车间", u"'一车间'", u"'一车间'" },
        { u"字符型", u"O'Brien", u"'O''Brien'", u"'O''Brien'" },
        { u"字符型", u"x' or '1'='1", u"'x'' or ''1''=''1'", u"'x'' or ''1''=''1'" },
        { u"整数型", u"12", u"12", u"12" },
        { u"整数型", u"-3", u"-3", u"-3" },
        { u"整数型", u"1.5", nullptr, nullptr },
        { u"整数型", u"1 or 1=1", nullptr, nullptr },
        { u"货币型", u"7.5", u"7.5", u"7.5" },
        { u"货币型", u"7,5", nullptr, nullptr },
        { u"货币型", u"8;drop table f_rfyr", nullptr, nullptr },
        { u"日期时间型", u"2026-12-20", u"'2026-12-20'", u"#2026-12-20#" },
        { u"日期时间型", u"2026-2-3", u"'2026-02-03'", u"#2026-02-03#" },
        { u"日期时间型", u"2026-13-01", nullptr, nullptr },
        { u"日期时间型", u"2026-12-20' or 1=1", nullptr, nullptr },
        { u"逻辑型", u"是", u"1", u"1" },
        { u"逻辑型", u"否", u"0", u"0" },
        { u"逻辑型", u"maybe", nullptr, nullptr },
    };
    for (const LiteralCase &c : cases) {
        const QString type = QString::fromUtf16(c.type);
        const QString value = QString::fromUtf16(c.value);
        // Declared inside the loop so that each case starts with an empty error; a text found
        // after a refusal then comes from this case.
        QString out, error;
        const bool ok = tessik::Choice::literal(type, value, server.conn(), &out, &error);
        EXPECT_EQ(ok, c.server != nullptr) << type.toStdString() << " " << value.toStdString();
        if (c.server)
            EXPECT_EQ(out, QString::fromUtf16(c.server)) << value.toStdString();
        else
            EXPECT_FALSE(error.isEmpty());
        // Most rows expect the same literal in both dialects, so a server result left in place
        // could pass for the desktop's.
        out.clear();
        const bool okDesktop = tessik::Choice::literal(type, value, desktop.conn(), &out, &error);
        EXPECT_EQ(okDesktop, c.desktop != nullptr);
        if (c.desktop) {
            EXPECT_EQ(out, QString::fromUtf16(c.desktop)) << value.toStdString();
        }
    }
}

TEST(Choice, ConditionsByCaptionRunAsOneGroupOnBothDialects)
{
    for (hostdb::Dialect dialect : { hostdb::Dialect::Server, hostdb::Dialect::Desktop }) {
        fixtures::HostFixture host({ dialect, true });
        tessik::Choice choice;
        choice.setchoi(QStringLiteral("F_rfyr"), host.conn());
        ASSERT_FALSE(choice.fields().isEmpty());
        EXPECT_TRUE(choice.getcurtj(QString()).isEmpty());
        QString error;
        ASSERT_TRUE(choice.addCondition(QStringLiteral("姓名"), QStringLiteral("包含"),
            QStringLiteral("x' or '1'='1"), QStringLiteral("并且"), &error)) << error.toStdString();
        ASSERT_TRUE(choice.addCondition(QStringLiteral("入职日期"), QStringLiteral("大于"),
            QStringLiteral("1900-01-01"), QStringLiteral("或者"), &error)) << error.toStdString();
        // The test for "not empty" takes no value, so an empty one is accepted here.
        ASSERT_TRUE(choice.addCondition(QStringLiteral("人员编号"), QStringLiteral("不为空"),
            QString(), QStringLiteral("或者"), &error)) << error.toStdString();
        const QString condition = choice.getcurtj(QString());
        // A failed query gives -1, which no real count can equal, so it cannot pass for the
        // expected 0 or for the count of the others.
        auto count = [&](const QString &sql) {
            const hostdb::QueryResult r = host.conn()->query(sql);
            EXPECT_TRUE(r.ok()) << sql.toStdString() << " " << r.result.describe().toStdString();
            return r.ok() && !r.rows.isEmpty() ? r.rows.first().first().toInt() : -1;
        };
        // Appended behind "and", the "or" stays inside the condition: every person but the
        // 质检部 ones, not every person.
        const int others = count(QStringLiteral("select count(*) from f_rfyr where dept_name<>'质检部'"));
        // With no such person, a condition that matched nothing would pass the comparison below.
        ASSERT_GT(others, 0);
        // SQL binds "and" tighter than "or". Without brackets around the whole condition, "dept
        // and a or b" would read as "(dept and a) or b" and let the 质检部 people back in through b.
        EXPECT_EQ(count(QStringLiteral("select count(*) from f_rfyr where dept_name<>'质检部' and ") + condition),
            others) << condition.toStdString();
        // The quoted text matched as text: no name holds it.
        tessik::Choice only;
        // A second builder keeps this condition apart from the three collected above.
        only.setchoi(QStringLiteral("F_rfyr"), host.conn());
        ASSERT_TRUE(only.addCondition(QStringLiteral("姓名"), QStringLiteral("等于"),
            QStringLiteral("x' or '1'='1"), QString(), &error));
        // If the typed quote ended the literal, '1'='1' would hold for every row and the count
        // would not be 0.
        EXPECT_EQ(count(QStringLiteral("select count(*) from f_rfyr where ") + only.getcurtj(QString())), 0);
        EXPECT_EQ(choice.conditionTexts().size(), 3);
    }
}

TEST(Choice, RefusedValuesAddNothing)
{
    fixtures::HostFixture host({ hostdb::Dialect::Server, true });
    tessik::Choice choice;
    choice.setchoi(QStringLiteral("f_rfyr"), host.conn());
    QString error;
    // Four refusals follow, each for its own reason: a value that is no date, an unknown caption,
    // a value of blanks only, and "contains" on a date field.
    EXPECT_FALSE(choice.addCondition(QStringLiteral("入职日期"), QStringLiteral("等于"),
        QStringLiteral("昨天"), QStringLiteral("并且"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("不是日期")));
    EXPECT_FALSE(choice.addCondition(QStringLiteral("没有的字段"), QStringLiteral("等于"),
        QStringLiteral("1"), QString(), &error));
    EXPECT_FALSE(choice.addCondition(QStringLiteral("部门"), QStringLiteral("等于"), QStringLiteral("  "),
        QString(), &error));
    EXPECT_FALSE(choice.addCondition(QStringLiteral("入职日期"), QStringLiteral("包含"),
        QStringLiteral("2026"), QString(), &error));
    // Checked after all four, so a refused condition that left any trace would show here.
    EXPECT_TRUE(choice.getcurtj(QString()).isEmpty());
    ASSERT_TRUE(choice.addCondition(QStringLiteral("部门"), QStringLiteral("为空"), QString(), QString(), &error));
    // The caption 部门 has become the column dept_name, and even a single condition carries its
    // brackets.
    EXPECT_EQ(choice.getcurtj(QString()), QStringLiteral("(dept_name is null)"));
}

TEST(Choice, TypedValueThroughTheBoxesIsCheckedAndShown)
{
    auto recorder = std::make_shared<tessik::RecordingMessages>();
    // The message sink is shared by the whole process, so it is replaced before the widget can
    // report anything. The local pointer keeps the recorder readable afterwards.
    tessik::setMessages(recorder);
    fixtures::HostFixture host({ hostdb::Dialect::Server, true });
    tessik::Choice choice;
    choice.setchoi(QStringLiteral("f_rfyr"), host.conn());
    choice.show();
    auto *field = choice.findChild<QComboBox *>(QStringLiteral("ChoiceField"));
    auto *value = choice.findChild<QLineEdit *>(QStringLiteral("ChoiceValue"));
    ASSERT_TRUE(field && value);
    // findText gives -1 for a missing caption, which would leave the box without a selection.
    field->setCurrentIndex(field->findText(QStringLiteral("入职日期")));
    QTest::keyClicks(value, QStringLiteral("2026-99-01"));
    // Return submits the value here; the second half of the test submits with the button, so both
    // ways in are covered.
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_TRUE(recorder->contains(QStringLiteral("不是日期")));
    EXPECT_TRUE(choice.getcurtj(QString()).isEmpty());
    EXPECT_EQ(value->text(), QStringLiteral("2026-99-01")); // kept for correcting
    // The refused text is still in the box and would otherwise stand in front of what is typed
    // next.
    value->clear();
    field->setCurrentIndex(field->findText(QStringLiteral("部门")));
    typeText(value, QStringLiteral("缝制车间"));
    QTest::mouseClick(choice.findChild<QPushButton *>(QStringLiteral("ChoiceAdd")), Qt::LeftButton);
    EXPECT_EQ(choice.getcurtj(QString()), QStringLiteral("(dept_name='缝制车间')"));
    // An accepted value empties the box, unlike the refused one above.
    EXPECT_TRUE(value->text().isEmpty());
    // A fresh recorder takes over, so later messages do not land in the one this test read.
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
}

} // namespace
