// Column rules of the embedded engine: what a column of each declared type takes (as the
// server takes it) and the message of each dialect for what it refuses; the host schema with
// the values the modules write; temporary tables; malformed texts of the newer constructs.
#include "dbtest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

using hostdb::Dialect;

namespace {

// Checks what columns accept by writing to real database files in a temporary folder and reading
// the result back. A table of cases is crossed with dialects and with the two ways of passing a
// value; ColumnRules runs each combination on a fresh table, counts the rows the statement
// reached, then looks at the message or at the stored text. The later fixtures build on
// dbtest::ServerTest and run longer texts on its connection: the host's own schema, temporary
// tables, and statements that must fail as a whole.
struct RuleCase {
    const char *type;
    QVariant value; // bound as a parameter and written as a literal
    const char *stored; // what a read gives back as text; null: refused
    const char *serverError; // part of the server dialect's message
    // A key, not the message itself: "too small" selects kTooSmall and other text selects
    // kMismatch. It is read only for refused values in the desktop dialect, so accepted cases
    // leave it null.
    const char *accessError;
};

// Unlike most of the server's messages these name neither the value nor the column type, so two
// constants cover the refused cases of the desktop dialect.
const QString kMismatch = QStringLiteral("Data type mismatch in criteria expression.");
const QString kTooSmall = QStringLiteral(
    "The field is too small to accept the amount of data you attempted to add.");

// A row added here becomes four tests: two dialects, each with the value as a parameter and as a
// literal. A refused row needs both error fields filled, an accepted one only its stored text.
std::vector<RuleCase> ruleCases()
{
    // Some rows fix a rule that is easy to lose. An empty text becomes 0 in an int column, and any
    // nonzero number becomes 1 in a bit column. The server message repeats x'y with its quote
    // doubled. Money rounds at the fourth decimal, 2.50005 to 2.5001. The length of nvarchar(3)
    // counts characters, not bytes: three Chinese characters fit although they take nine bytes in
    // UTF-8.
    return {
        { "int", QStringLiteral("True"), nullptr,
            "Conversion failed when converting the varchar value 'True' to data type int.", "" },
        { "int", QStringLiteral("12"), "12", nullptr, nullptr },
        { "int", QStringLiteral(""), "0", nullptr, nullptr },
        { "smallint", QStringLiteral("x'y"), nullptr,
            "Conversion failed when converting the varchar value 'x''y' to data type smallint.",
            "" },
        { "bit", QStringLiteral("True"), "1", nullptr, nullptr },
        { "bit", QStringLiteral("false"), "0", nullptr, nullptr },
        { "bit", 1, "1", nullptr, nullptr },
        { "bit", 0, "0", nullptr, nullptr },
        { "bit", 7, "1", nullptr, nullptr },
        { "bit", QStringLiteral("yes"), nullptr,
            "Conversion failed when converting the varchar value 'yes' to data type bit.", "" },
        { "money", QStringLiteral("abc"), nullptr,
            "Cannot convert a char value to money.", "" },
        { "money", QStringLiteral("2.50005"), "2.5001", nullptr, nullptr },
        { "float", QStringLiteral("abc"), nullptr, "Error converting data type varchar to float.",
            "" },
        { "numeric(18,2)", QStringLiteral("abc"), nullptr,
            "Error converting data type varchar to numeric.", "" },
        { "nvarchar(3)", QStringLiteral("张三李"), "张三李", nullptr, nullptr },
        { "nvarchar(3)", QStringLiteral("张三李四"), nullptr,
            "String or binary data would be truncated.", "too small" },
        { "varchar(2)", QStringLiteral("abc"), nullptr, "String or binary data would be truncated.",
            "too small" },
        { "ntext", QString(5000, QLatin1Char('x')), "5000", nullptr, nullptr },
        { "datetime", QStringLiteral("2024-01-05"), "2024-01-05", nullptr, nullptr },
    };
}

// The tuple holds the case, the dialect and whether the value is bound. The test and ruleName read
// it by position, so the generators in Combine must keep this order.
class ColumnRules : public ::testing::TestWithParam<std::tuple<RuleCase, Dialect, bool>> { };

// Row 1 starts with no value in v. The bound form inserts a row with k = 2, the literal form turns
// row 1 into k = 2, so in both forms a count on k = 2 tells whether the statement took effect.
TEST_P(ColumnRules, ColumnTakesOrRefusesAsTheServer)
{
    const auto &[c, dialect, asParameter] = GetParam();
    QTemporaryDir dir;
    QString error;
    auto conn = hostdb::Connection::openServer(dir.path(), dialect, QStringLiteral("host"), &error);
    ASSERT_TRUE(conn) << qPrintable(error);
    ASSERT_DB_OK(conn->exec(QStringLiteral("create table R (k int, v %1)").arg(c.type)));
    ASSERT_DB_OK(conn->exec(QStringLiteral("insert into R (k) values (1)")));
    hostdb::DbResult r;
    if (asParameter) {
        r = conn->exec(QStringLiteral("insert into R (k, v) values (2, ?)"), { c.value });
    } else {
        // Text is quoted with its inner quotes doubled, so x'y is written as 'x''y'; numbers are
        // written bare, so the engine meets them as numeric literals and not as text.
        const QString literal = c.value.typeId() == QMetaType::QString
            ? QLatin1Char('\'') + c.value.toString().replace(QLatin1Char('\''), QStringLiteral("''"))
                + QLatin1Char('\'')
            : c.value.toString();
        // an update that breaks a rule leaves the row as it was, like the insert
        r = conn->exec(QStringLiteral("update R set k = 2, v = %1").arg(literal));
    }
    // Read before the outcome is judged. QList::value gives an empty variant when there is no row,
    // so a failed count yields an empty text, which does not pass for "0" below.
    const QString read = conn->query(QStringLiteral("select count(*) from R where k = 2"))
                             .rows.value(0)
                             .value(0)
                             .toString();
    // A null stored text marks a refusal. The branch returns early because there is no value to
    // read back.
    if (!c.stored) {
        EXPECT_FALSE(r.ok);
        const QString expected = dialect == Dialect::Server ? QString::fromUtf8(c.serverError)
            : QByteArray(c.accessError) == "too small"           ? kTooSmall
                                                                 : kMismatch;
        // Only a part of the message is compared, so the engine may put other text around it.
        EXPECT_TRUE(r.engineMessage.contains(expected)) << qPrintable(r.describe());
        EXPECT_EQ(read, QStringLiteral("0")) << "nothing of a refused statement stays";
        return;
    }
    ASSERT_TRUE(r.ok) << qPrintable(r.describe());
    // A long text is answered by its length, which keeps the case table short: the 5000 characters
    // written to the ntext column come back as "5000".
    const QString got = conn->query(QStringLiteral("select case when length(v) > 100 then "
                                                   "length(v) else v end from R where k = 2"))
                            .rows.value(0)
                            .value(0)
                            .toString();
    // The cut to ten characters lets a datetime that reads back with a time part match its date
    // alone. An expected text longer than ten characters could therefore not match.
    EXPECT_EQ(got.left(10), QString::fromUtf8(c.stored));
}

// GoogleTest needs unique names made of letters, digits and underscores. The index keeps rows of
// the same type apart, and other characters of the type are replaced: numeric(18,2) bound in the
// server dialect ends in numeric_18_2__server_param.
std::string ruleName(const ::testing::TestParamInfo<ColumnRules::ParamType> &info)
{
    QString type = QString::fromUtf8(std::get<0>(info.param).type);
    type.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return std::to_string(info.index) + "_" + type.toStdString()
        + (std::get<1>(info.param) == Dialect::Server ? "_server" : "_access")
        + (std::get<2>(info.param) ? "_param" : "_literal");
}

INSTANTIATE_TEST_SUITE_P(Types, ColumnRules,
    ::testing::Combine(::testing::ValuesIn(ruleCases()),
        ::testing::Values(Dialect::Server, Dialect::Desktop), ::testing::Bool()),
    ruleName);

// A number with decimals written into an integer column: the server converts it to the
// column's type by cutting the decimals off, toward zero (2.9 is 2, -2.9 is -2, never 3).
std::vector<RuleCase> serverFractionCases()
{
    // The bigint case lies above the 32-bit range, so it also shows that the cut is made on a
    // 64-bit value. 0.9999 gives 0, where rounding would give 1.
    return {
        { "int", 2.9, "2", nullptr, nullptr },
        { "int", -2.9, "-2", nullptr, nullptr },
        { "int", 2.5, "2", nullptr, nullptr },
        { "int", 0.9999, "0", nullptr, nullptr },
        { "smallint", 7.99, "7", nullptr, nullptr },
        { "bigint", 3000000000.75, "3000000000", nullptr, nullptr },
    };
}

// A second set of values for the same test, told apart by its prefix. It names only the server
// dialect, so these rows are not run as desktop cases.
INSTANTIATE_TEST_SUITE_P(Fractions, ColumnRules,
    ::testing::Combine(::testing::ValuesIn(serverFractionCases()), ::testing::Values(Dialect::Server),
        ::testing::Bool()),
    ruleName);

// The host schema, made from its script as the host makes it.
class HostSchema : public dbtest::ServerTest {
protected:
    // The base fixture is set up first because the script runs on its connection. A failed
    // assertion here is fatal, and GoogleTest then skips the test body instead of running it on
    // half a schema.
    void SetUp() override
    {
        dbtest::ServerTest::SetUp();
        QFile f(QStringLiteral(KORVEX_DB_TEST_DIR) + QStringLiteral("/../../data/host-schema.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // GO is a separator for client tools and not a statement, so the text is cut at lines
        // holding nothing else. The pattern is case-sensitive, and its trailing white space also
        // takes a carriage return.
        for (QString part : text.split(QRegularExpression(QStringLiteral("(?m)^GO\\s*$")))) {
            QStringList lines;
            // Whole-line comments are dropped so that a part made only of them becomes empty and
            // is skipped below. A comment that follows code on its line stays in the statement.
            for (const QString &line : part.split(QLatin1Char('\n')))
                if (!line.trimmed().startsWith(QLatin1String("--")))
                    lines << line;
            part = lines.join(QLatin1Char('\n')).trimmed();
            if (!part.isEmpty())
                ASSERT_DB_OK(conn().exec(part));
        }
    }
};

TEST_F(HostSchema, TakesWhatTheModulesWrite)
{
    // The values are Chinese text inside the statement itself, not parameters, so this also covers
    // their way through the translation.
    ASSERT_DB_OK(conn().exec(QStringLiteral(
        "insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show) values "
        "('出勤明细表','F_Attendance','工资管理','是')")));
    EXPECT_EQ(scalar(QStringLiteral("select mod_show from f_moduinfo")).toString(),
        QStringLiteral("是"));
    // the script window's check box writes "True" / "False"
    ASSERT_DB_OK(conn().exec(QStringLiteral("alter table f_sqlcase add Script_Exp ntext")));
    // The table name is stored as F_gzfh while the queries below ask for f_gzfh; they find the
    // rows only because text compares without case.
    const QString insert = QStringLiteral(
        "insert into f_sqlcase (script_type,script_table,script_name,Script_index,MultiTable) "
        "values ('效益插件','F_gzfh',?,?,?)");
    ASSERT_DB_OK(conn().exec(insert, { QStringLiteral("独立"), 1, QStringLiteral("True") }));
    ASSERT_DB_OK(conn().exec(insert, { QStringLiteral("自定义"), 2, QStringLiteral("False") }));
    // This row starts with a null and is then set to True and back to False, the way the check box
    // would change it. It ends as a plain 0.
    ASSERT_DB_OK(conn().exec(insert, { QStringLiteral("空"), 3, QVariant() }));
    ASSERT_DB_OK(conn().exec(QStringLiteral("update f_sqlcase set MultiTable='True' where Script_index=3")));
    ASSERT_DB_OK(conn().exec(QStringLiteral("update f_sqlcase set MultiTable='False' where Script_index=3")));
    // Comparing with the number 1 works only if "True" was converted on writing. A row that kept
    // the word would be missing from the result.
    EXPECT_EQ(scalar(QStringLiteral("select group_concat(script_name) from f_sqlcase where "
                                    "MultiTable=1 and script_type='效益插件' and "
                                    "script_table='f_gzfh' order by Script_index"))
                  .toString(),
        QStringLiteral("独立"));
    // The two rows are the one inserted as False and the one updated to False. The null branch of
    // the condition matches nothing by now.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from f_sqlcase where (MultiTable<>1 or "
                                    "MultiTable is null ) and script_type='效益插件' and "
                                    "script_table='f_gzfh'"))
                  .toInt(),
        2);
    // a personnel snapshot keeps the types and lengths of its origin
    ASSERT_DB_OK(conn().exec(QStringLiteral(
        "select rtrim(ry_name) as ry_name, isnull(dept_name, '') as dept_name into TMP_X from "
        "f_rfyr where 1=2")));
    // Both columns of TMP_X come from expressions, rtrim and isnull, over an empty selection, so
    // their types can come only from the columns underneath and not from any row.
    const auto columns = conn().columns(QStringLiteral("TMP_X"));
    ASSERT_TRUE(columns.has_value());
    QStringList types;
    for (const hostdb::ColumnInfo &c : *columns)
        types << c.declaredType;
    EXPECT_EQ(types.join(QLatin1Char(',')), QStringLiteral("nvarchar(20),nvarchar(30)"));
}

TEST_F(HostSchema, MoneyColumnsDropAndRenameWithTheirRules)
{
    // The table is changed twice before anything is written, so the insert below also shows that
    // no rule still refers to the dropped column or to the old name.
    ASSERT_DB_OK(conn().exec(QStringLiteral("alter table f_jijm drop column jjje")));
    ASSERT_DB_OK(conn().exec(QStringLiteral("exec sp_rename 'f_jijm.ip_djjw', 'price', 'column'")));
    ASSERT_DB_OK(conn().exec(
        QStringLiteral("insert into f_jijm (ry_no, price, ip_uuld) values ('001', 1.00005, 2)")));
    // 1.00005 read back as 1.0001 shows that the rounding rule followed the column to its new
    // name.
    EXPECT_EQ(scalar(QStringLiteral("select price from f_jijm")).toString(), QStringLiteral("1.0001"));
    const hostdb::DbResult r = conn().exec(
        QStringLiteral("insert into f_jijm (ry_no, ip_uuld) values ('002', 'True')"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from f_jijm")).toInt(), 1);
}

class TemporaryTables : public dbtest::ServerTest { };

TEST_F(TemporaryTables, BelongToTheirConnectionAndEndWithIt)
{
    ASSERT_DB_OK(conn().exec(QStringLiteral("create table T (k int)")));
    // T is empty, so the copy brings only the column; the 5 comes from the second statement of the
    // same text.
    ASSERT_DB_OK(conn().exec(QStringLiteral("select * into #W from T; insert into #W values (5)")));
    EXPECT_EQ(scalar(QStringLiteral("select k from #W")).toInt(), 5);
    EXPECT_TRUE(conn().tableExists(QStringLiteral("#W")));
    QString error;
    auto other = hostdb::Connection::openServer(
        m_dir.path(), Dialect::Server, QStringLiteral("host"), &error);
    ASSERT_TRUE(other) << qPrintable(error);
    EXPECT_FALSE(other->tableExists(QStringLiteral("#W")));
    EXPECT_FALSE(other->query(QStringLiteral("select * from #W")).ok());
    // The same name with a different column does not clash, because the first connection's #W is
    // still open but belongs to that connection.
    EXPECT_DB_OK(other->exec(QStringLiteral("create table #W (s nvarchar(2))")));
    // Closes the first connection, which ends its #W. conn() must not be used after this line.
    m_conn.reset();
    auto again = hostdb::Connection::openServer(
        m_dir.path(), Dialect::Server, QStringLiteral("host"), &error);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->tableExists(QStringLiteral("#W")));
    // sqlite_master lists the objects of the database file, so a temporary table kept there under
    // a disguised name with # in it would show up, including the one the second connection still
    // holds.
    EXPECT_EQ(again->query(QStringLiteral("select count(*) from sqlite_master where name like "
                                          "'%#%'"))
                  .rows.value(0)
                  .value(0)
                  .toInt(),
        0);
}

class MalformedTexts : public dbtest::ServerTest { };

TEST_F(MalformedTexts, FailWithTheirStatementAndChangeNothing)
{
    // One row with k = 1 and v = 1 is the state that each text below must leave behind.
    ASSERT_DB_OK(conn().exec(QStringLiteral("create table T (k int IDENTITY(1,1), v int)")));
    ASSERT_DB_OK(conn().exec(QStringLiteral("insert into T (v) values (1)")));
    // Many of these begin with a part that could run on its own, such as a delete before a
    // dangling else or a truncate with a surplus word. They must be refused before that part takes
    // effect.
    const QStringList texts = {
        QStringLiteral("if"),
        QStringLiteral("if exists"),
        QStringLiteral("if exists ("),
        QStringLiteral("if exists (select 1)"),
        QStringLiteral("if exists (select 1) else delete from T"),
        QStringLiteral("if not exists (delete from T) delete from T"),
        QStringLiteral("if exists (select 1) delete from T else"),
        QStringLiteral("if exists (select 1) if exists (select 1) begin delete from T end"),
        QStringLiteral("truncate"),
        QStringLiteral("truncate table"),
        QStringLiteral("truncate table T extra"),
        QStringLiteral("truncate table Nowhere"),
        QStringLiteral("begin tran a b"),
        QStringLiteral("begin delete from T end"),
        QStringLiteral("commit tran x y"),
        QStringLiteral("select * into # from T"),
        QStringLiteral("select * from ##"),
        QStringLiteral("exec sp_rename"),
        QStringLiteral("exec sp_rename 'T'"),
        QStringLiteral("declare @x int"),
        QStringLiteral("delete from T where v=@x"),
        QStringLiteral("select @@rowcount"),
        QStringLiteral("insert into T (v) values ('abc')"),
        QStringLiteral("alter table T drop column"),
        QStringLiteral("alter table T drop column nosuch"),
        // the transaction the text opened is rolled back when a statement of it fails
        QStringLiteral("begin tran; delete from T; update T set nosuch=1; commit"),
        QStringLiteral("begin tran; delete from T; insert into T (v) values ('x')"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const hostdb::DbResult r = conn().exec(text);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.engineMessage.isEmpty());
        // The result carries the text as the caller wrote it, not the form translated for the
        // engine.
        EXPECT_EQ(r.statement, text);
        // Count and sum together catch a lost row, an added row and a changed value: the untouched
        // table gives 1|1, an emptied one would begin with 0.
        EXPECT_EQ(scalar(QStringLiteral("select count(*) || '|' || sum(v) from T")).toString(),
            QStringLiteral("1|1"));
    }
    // the connection still works, outside any transaction
    ASSERT_DB_OK(conn().exec(QStringLiteral("insert into T (v) values (2)")));
    // The new row gets 2, so the failed inserts used up no identity number and the refused
    // truncates did not restart the numbering.
    EXPECT_EQ(scalar(QStringLiteral("select max(k) from T")).toInt(), 2);
}

} // namespace
