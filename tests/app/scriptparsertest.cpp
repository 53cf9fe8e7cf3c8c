// Script lines: command words, word arguments, the rest of the line, errors with line numbers.
#include <host/app/gbk.h>
#include <host/app/hostoptions.h>
#include <host/app/scriptcommand.h>

#include <gtest/gtest.h>

using payrollhost::ScriptCommand;
using payrollhost::ScriptParser;

namespace {

// Checks three pieces that need no window and no server: the script parser, the command-line
// options and the GBK conversion. Each test feeds literal input to a static function and compares
// the outcome; parse() and encode() report refusal by returning false, and parse() also fills an
// error text. The tests share no state and can run in any order.
TEST(ScriptParser, CommandsAndArguments)
{
    struct Case {
        const char *line;
        const char *name;
        QStringList args;
    };
    // The last argument takes the rest of the line: select gives "0 2 5" as one argument, while 技能
    // 系数 needs quotes because another argument follows it. Quotes also preserve outer blanks. A
    // missing value for set is an empty string, not an error, and KEY is accepted as key.
    const Case cases[] = {
        { "open 集体计件", "open", { "集体计件" } },
        { "tab PageControl1   ③按系数", "tab", { "PageControl1", "③按系数" } },
        { "set LEdit2 12.5", "set", { "LEdit2", "12.5" } },
        { "set NoteEdit two words", "set", { "NoteEdit", "two words" } },
        { "set NoteEdit \"  spaced  \"", "set", { "NoteEdit", "  spaced  " } },
        { "set NoteEdit \"\"", "set", { "NoteEdit", "" } },
        { "set NoteEdit", "set", { "NoteEdit", "" } },
        { "entry Myscrollbox1 riqi 2026-12-22", "entry", { "Myscrollbox1", "riqi", "2026-12-22" } },
        { "cell DBGridEh 0 \"技能 系数\" 1.2", "cell", { "DBGridEh", "0", "技能 系数", "1.2" } },
        { "select DBGridEh 0 2 5", "select", { "DBGridEh", "0 2 5" } },
        { "nav MyNavigator1 新增", "nav", { "MyNavigator1", "新增" } },
        { "KEY F1", "key", { "F1" } },
        { "sql select count(*) from f_jijm where ry_no='R0001'", "sql",
            { "select count(*) from f_jijm where ry_no='R0001'" } },
    };
    for (const Case &c : cases) {
        QList<ScriptCommand> commands;
        QString error;
        ASSERT_TRUE(ScriptParser::parse(QString::fromUtf8(c.line), &commands, &error))
            << c.line << ": " << error.toStdString();
        // Fatal, because the checks below index the first command.
        ASSERT_EQ(commands.size(), 1) << c.line;
        EXPECT_EQ(commands[0].name, QString::fromLatin1(c.name)) << c.line;
        EXPECT_EQ(commands[0].args, c.args) << c.line;
        EXPECT_EQ(commands[0].line, 1);
    }
}

TEST(ScriptParser, ByteOrderMarkAndCommentsAndCrLf)
{
    QList<ScriptCommand> commands;
    QString error;
    ASSERT_TRUE(ScriptParser::parse(
        QString::fromUtf8("\xEF\xBB\xBFopen 集体计件\r\n# note\r\n\r\nkey F1\r\n"), &commands,
        &error))
        << error.toStdString();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].args, QStringList { "集体计件" });
    EXPECT_EQ(commands[1].name, "key");
    EXPECT_EQ(commands[1].line, 4);
}

TEST(ScriptParser, ErrorsNameTheLine)
{
    struct Case {
        const char *text;
        const char *prefix;
    };
    // Only the start of the message is compared: the line number, counted from 1 with blank and
    // comment lines included, and the kind of error. Unlike set, tab does not accept a missing
    // last argument.
    const Case cases[] = {
        { "open 测试插件\n\nfly away\n", "3: unknown command" },
        { "# comment\ntab PageControl1\n", "2: tab needs 2 arguments" },
        { "click\n", "1: click needs 1 arguments" },
        { "cell G 0\n", "1: cell needs 4 arguments" },
    };
    for (const Case &c : cases) {
        QList<ScriptCommand> commands;
        QString error;
        // One bad line fails the whole text, even when the lines before it are valid.
        EXPECT_FALSE(ScriptParser::parse(QString::fromUtf8(c.text), &commands, &error)) << c.text;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.prefix))) << error.toStdString();
    }
}

TEST(ScriptParser, EveryCommandOfTheTableIsKnown)
{
    // A command added to the parser must be added here too, or the size check fails. Each one must
    // also take at least one argument.
    const QStringList table { "open", "unload", "tab", "set", "entry", "check", "radio", "select",
        "current", "cell", "click", "dblclick", "rows", "nav", "menu", "key", "answer", "sql", "shot", "date",
        "choice", "input", "save", "openfile", "print", "item", "tick", "field" };
    EXPECT_EQ(ScriptParser::commandNames().size(), table.size());
    for (const QString &c : table)
        EXPECT_GT(ScriptParser::arity(c), 0) << c.toStdString();
}

TEST(HostOptions, ParsesModesAndRefusesBadLines)
{
    payrollhost::HostOptions o;
    QString error;
    ASSERT_TRUE(payrollhost::HostOptions::parse(
        { "sql", "--server", "/tmp/s", "--desktop", "-e", "select 1", "-e", "select 2" }, &o,
        &error));
    EXPECT_TRUE(o.sqlConsole);
    EXPECT_TRUE(o.desktop);
    EXPECT_EQ(o.statements, QStringList({ "select 1", "select 2" }));

    // Parses into the same object on purpose: sqlConsole was true after the first call and must be
    // false now, so parse() may not leave old values behind.
    ASSERT_TRUE(payrollhost::HostOptions::parse(
        { "--user", "王计件", "--password", "p", "--open", "集体计件", "--plugin-dir", "/x",
            "--screenshot", "a.png" },
        &o, &error));
    EXPECT_FALSE(o.sqlConsole);
    EXPECT_TRUE(o.passwordGiven);
    EXPECT_TRUE(o.automated());

    // In order: an option without its value, an unknown option, sql with nothing after it, a
    // password without a user, and a statement without sql mode.
    for (const QStringList &bad :
        { QStringList { "--user" }, QStringList { "--bogus" }, QStringList { "sql" },
            QStringList { "--password", "x" }, QStringList { "-e", "select 1" } })
        EXPECT_FALSE(payrollhost::HostOptions::parse(bad, &o, &error))
            << bad.join(' ').toStdString();
}

TEST(Gbk, TextsCrossTheBoundaryInGbk)
{
    QByteArray bytes;
    ASSERT_TRUE(payrollhost::Gbk::encode(QStringLiteral("测试插件,系统管理员"), &bytes));
    // The first four characters take two bytes each in GBK, hence eight bytes.
    EXPECT_EQ(bytes.left(8), QByteArray("\xb2\xe2\xca\xd4\xb2\xe5\xbc\xfe"));
    EXPECT_EQ(payrollhost::Gbk::decode(bytes.constData()), QStringLiteral("测试插件,系统管理员"));
    // The cast gives the null pointer its type. QString's == treats null and empty as equal, so
    // this asks only for a result without text.
    EXPECT_EQ(payrollhost::Gbk::decode(static_cast<const char *>(nullptr)), QString());
    // A character without a GBK form is refused, not sent as '?'.
    EXPECT_FALSE(payrollhost::Gbk::encode(QString::fromUtf8("王\xF0\x9F\x98\x80"), &bytes));
}

} // namespace
