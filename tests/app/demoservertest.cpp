// The host schema and the demo factory: what a new server folder holds, in both dialects.
#include <fixtures/hostfixture.h>
#include <host/app/demoserver.h>
#include <host/app/loginform.h>
#include <host/app/passwords.h>

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using fixtures::HostFixture;
using fixtures::HostFixtureOptions;
using hostdb::Dialect;
using payrollhost::DemoServer;

namespace {

// Builds server folders through the demo factory, or through the shared fixture, and reads them
// back with plain SQL to pin down what they hold. The parameterized suite runs against both
// dialects and compares the filled demo with the bare schema. The plain tests then create, reopen
// and share folders, split schema scripts and check password hashes. Most checks go through one
// helper that returns the first value of the first row. It turns a missing row into an empty
// QVariant, which reads as 0 or as an empty string, so a check for 0 relies on the query being a
// count.
QVariant scalar(hostdb::Connection *conn, const QString &sql, const hostdb::Params &p = {})
{
    const hostdb::QueryResult r = conn->query(sql, p);
    EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
    return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
}

// An empty fixture whose parameter is the dialect; a test builds its own HostFixture from
// GetParam(), so no folder is shared between tests.
class DemoServerTest : public ::testing::TestWithParam<Dialect> { };

TEST_P(DemoServerTest, DemoHoldsWhatTheModulesRead)
{
    // The second option asks for the demo content; with false the same tables come without
    // workers, as the bare schema test shows.
    HostFixture f(HostFixtureOptions { GetParam(), true });
    hostdb::Connection *c = f.conn();
    for (const char *t : { "f_rfyr", "f_jijm", "tempconfig", "usermod", "userinfo", "f_system",
             "f_moduinfo", "f_sqlcase", "gz_stat", "f_ijpn", "f_bvgx", "f_ipgx", "f_oplog",
             "f_datalimit", "f_autocode", "f_dept", "dept_bjzu" })
        EXPECT_TRUE(c->tableExists(QString::fromLatin1(t))) << t;

    EXPECT_EQ(scalar(c, "select count(*) from f_rfyr").toInt(), DemoServer::WorkerCount);
    EXPECT_EQ(scalar(c, "select count(*) from f_rfyr where UnUsed=1").toInt(), 3);
    // Checked apart from the range below, because min and max skip nulls and would not notice a
    // worker without a coefficient.
    EXPECT_EQ(scalar(c, "select count(*) from f_rfyr where ry_xishu is null").toInt(), 0);
    // The bounds are widened by 1e-9 so that a coefficient stored as a floating-point 0.8 or 1.5
    // still counts as inside the range.
    EXPECT_GE(scalar(c, "select min(ry_xishu) from f_rfyr").toDouble(), 0.8 - 1e-9);
    EXPECT_LE(scalar(c, "select max(ry_xishu) from f_rfyr").toDouble(), 1.5 + 1e-9);
    EXPECT_EQ(scalar(c, "select count(distinct ry_sex) from f_rfyr").toInt(), 2);
    // count(distinct) leaves nulls out, so equality with the worker count rules out missing
    // numbers as well as duplicates. The name check below works the same way.
    EXPECT_EQ(
        scalar(c, "select count(distinct ry_no) from f_rfyr").toInt(), DemoServer::WorkerCount);
    EXPECT_EQ(
        scalar(c, "select count(distinct ry_name) from f_rfyr").toInt(), DemoServer::WorkerCount);
    // Every worker's team is a team of his department.
    EXPECT_EQ(scalar(c,
                  "select count(*) from f_rfyr r where not exists (select 1 from dept_bjzu b "
                  "where b.dept_name=r.dept_name and b.dept_bjzu=r.dept_bjzu)")
                  .toInt(),
        0);

    // The coefficient column as the module adds it, with its dictionary row.
    const hostdb::QueryResult dict
        = c->query("select field_index,field_caption,field_type,field_visible from f_system "
                   "where table_name='f_rfyr' and field_name='ry_xishu'");
    // Must be fatal: the lines below index rows[0]. A second dictionary row for the same field
    // would fail here too.
    ASSERT_EQ(dict.rows.size(), 1);
    EXPECT_EQ(dict.rows[0][0].toInt(), 7);
    EXPECT_EQ(dict.rows[0][1].toString(), QStringLiteral("技能系数"));
    EXPECT_EQ(dict.rows[0][2].toString(), QStringLiteral("货币型"));
    EXPECT_EQ(dict.rows[0][3].toString(), QStringLiteral("显示"));
    // The module's own columns of f_jijm are left to it.
    EXPECT_FALSE(c->columnExists("f_jijm", "GP_ID"));
    EXPECT_FALSE(c->columnExists("f_jijm", "jj_type"));

    // Processes with grades and prices; products with their processes.
    EXPECT_EQ(
        scalar(c, "select count(*) from f_bvgx where zldj is null or ip_djjw is null").toInt(), 0);
    // A process number is not a key of f_bvgx: 003 occurs on three rows, so a lookup by number
    // alone is ambiguous.
    EXPECT_EQ(scalar(c, "select count(*) from f_bvgx where gsxu_no='003'").toInt(), 3);
    // The inner join drops assignments whose product does not exist, so more than 30 rows must
    // point at real products.
    EXPECT_GT(
        scalar(c, "select count(*) from f_ipgx p join f_ijpn i on i.ip_id=p.ip_id").toInt(), 30);

    // gz_stat carries the current month as year and month without a separator, for instance 202612
    // in December 2026.
    EXPECT_EQ(
        scalar(c, "select gz_ym from gz_stat").toString(), QDate::currentDate().toString("yyyyMM"));
}

TEST_P(DemoServerTest, DemoUsersAndTheirRights)
{
    HostFixture f(HostFixtureOptions { GetParam(), true });
    hostdb::Connection *c = f.conn();
    const QString clerk = QString::fromUtf8(DemoServer::Clerk.name);
    const QString viewer = QString::fromUtf8(DemoServer::Viewer.name);
    // Counts a user's rights of one type over whatever tables they are for; user and type are
    // bound as parameters.
    const auto count = [&](const QString &user, const QString &type) {
        return scalar(
            c, "select count(*) from usermod where user_name=? and mod_type=?", { user, type })
            .toInt();
    };
    EXPECT_EQ(scalar(c,
                  "select count(*) from usermod where user_name=? and mod_table='f_jijm' and "
                  "mod_func='集体计件' and mod_type='拓展'",
                  { clerk })
                  .toInt(),
        1);
    // The counterpart of the clerk's row above: without a right of this type the viewer is turned
    // away when he opens the module.
    EXPECT_EQ(count(viewer, "拓展"), 0);
    EXPECT_EQ(count(clerk, "操作"), 10); // 新增 删除 修改 保存 取消 on f_jijm and F_GroupPW
    for (const char *caption : { "日期", "产品编号", "工序号", "单价", "数量" })
        EXPECT_EQ(scalar(c,
                      "select count(*) from usermod where user_name=? and mod_table='F_jijm' "
                      "and mod_type='字段' and mod_func=?",
                      { clerk, QString::fromUtf8(caption) })
                      .toInt(),
            1)
            << caption;
    // The caption has to agree with the dictionary row of ry_xishu, since field rights are stored
    // by caption and not by column name.
    EXPECT_EQ(scalar(c,
                  "select count(*) from usermod where user_name=? and mod_table='f_rfyr' and "
                  "mod_type='字段' and mod_func='技能系数'",
                  { clerk })
                  .toInt(),
        1);

    for (const payrollhost::DemoUser &u :
        { DemoServer::Administrator, DemoServer::Clerk, DemoServer::Viewer }) {
        const QString name = QString::fromUtf8(u.name);
        EXPECT_EQ(payrollhost::Login::check(c, name, QString::fromUtf8(u.password)),
            payrollhost::LoginResult::Ok)
            << u.name;
        // One extra character at the end must be enough to fail, which would catch a comparison
        // that stops at the length of the stored password.
        EXPECT_EQ(payrollhost::Login::check(c, name, QString::fromUtf8(u.password) + "x"),
            payrollhost::LoginResult::WrongPassword)
            << u.name;
        // No column of the user row holds the password in the clear.
        const hostdb::QueryResult row
            = c->query("select * from userinfo where user_name=?", { name });
        // Fatal because rows[0] follows; it also shows that the user name picks out a single row.
        ASSERT_EQ(row.rows.size(), 1);
        for (const QVariant &v : row.rows[0])
            EXPECT_FALSE(v.toString().contains(QString::fromUtf8(u.password))) << u.name;
    }
    // An unknown name gets a result of its own, not WrongPassword, and the login turns the two
    // into different messages.
    EXPECT_EQ(payrollhost::Login::check(c, "没有的人", "x"), payrollhost::LoginResult::UnknownUser);
    // The order of the list matters: the administrator comes first. value(0) gives an empty string
    // on an empty list, so that case fails the comparison instead of asserting inside Qt.
    EXPECT_EQ(payrollhost::Login::users(c).value(0), QStringLiteral("系统管理员"));
}

TEST_P(DemoServerTest, BareSchemaHasDictionaryButNoModuleColumns)
{
    HostFixture f(HostFixtureOptions { GetParam(), false });
    hostdb::Connection *c = f.conn();
    // The demo adds this column; a bare folder leaves it to the module, so code that reads it
    // cannot count on it being there.
    EXPECT_FALSE(c->columnExists("f_rfyr", "ry_xishu"));
    EXPECT_FALSE(c->columnExists("f_jijm", "GP_ID"));
    EXPECT_EQ(scalar(c, "select count(*) from f_rfyr").toInt(), 0);
    EXPECT_EQ(scalar(c, "select count(*) from userinfo").toInt(), 1); // the administrator
    struct Row {
        const char *table, *field, *caption, *type, *visible;
    };
    // Table names are written with the same capitals that the query below passes on, f_rfyr but
    // F_jijm; change them here and in the schema together.
    const Row rows[] = {
        { "f_rfyr", "ry_no", "人员编号", "字符型", "显示" },
        { "f_rfyr", "ry_name", "姓名", "字符型", "显示" },
        { "f_rfyr", "dept_name", "部门", "字符型", "显示" },
        { "f_rfyr", "dept_bjzu", "班组", "字符型", "显示" },
        { "F_jijm", "riqi", "日期", "日期时间型", "显示" },
        { "F_jijm", "ip_no", "产品编号", "字符型", "显示" },
        { "F_jijm", "ip_name", "产品名称", "字符型", "显示" },
        { "F_jijm", "ip_gvge", "规格", "字符型", "显示" },
        { "F_jijm", "gsxu_no", "工序号", "字符型", "显示" },
        { "F_jijm", "ip_gsxu", "工序名称", "字符型", "显示" },
        { "F_jijm", "ip_djjw", "单价", "货币型", "显示" },
        { "F_jijm", "ip_uuld", "数量", "货币型", "显示" },
        { "F_jijm", "jjje", "金额", "货币型", "显示" },
        { "F_jijm", "zhidan", "制单人", "字符型", "不激活" },
        { "F_jijm", "State_id", "状态", "整数型", "隐藏" },
    };
    // Names go through Latin-1 because they are plain ASCII, while captions, types and visibility
    // hold Chinese text and need UTF-8.
    for (const Row &r : rows) {
        const hostdb::QueryResult q
            = c->query("select field_caption,field_type,field_visible,field_kind from f_system "
                       "where table_name=? and "
                       "field_name=?",
                { QString::fromLatin1(r.table), QString::fromLatin1(r.field) });
        // Exactly one row is required, so a field entered twice fails just like a missing one, and
        // the message names the field.
        ASSERT_EQ(q.rows.size(), 1) << r.table << "." << r.field;
        EXPECT_EQ(q.rows[0][0].toString(), QString::fromUtf8(r.caption)) << r.field;
        EXPECT_EQ(q.rows[0][1].toString(), QString::fromUtf8(r.type)) << r.field;
        EXPECT_EQ(q.rows[0][2].toString(), QString::fromUtf8(r.visible)) << r.field;
        EXPECT_EQ(q.rows[0][3].toString(), QStringLiteral("TMyDBEdit")) << r.field;
    }
    // Every dictionary row names a column that exists.
    const hostdb::QueryResult all = c->query("select table_name,field_name from f_system");
    // The 15 rows found above guarantee that this loop has something to check.
    for (const QVariantList &row : all.rows)
        EXPECT_TRUE(c->columnExists(row[0].toString(), row[1].toString()))
            << row[0].toString().toStdString() << "." << row[1].toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialects, DemoServerTest,
    ::testing::Values(Dialect::Server, Dialect::Desktop), [](const auto &info) {
        // The text becomes the last part of the test name, as in
        // DemoHoldsWhatTheModulesRead/Desktop; GoogleTest accepts only letters, digits and
        // underscores here.
        return std::string(info.param == Dialect::Server ? "Server" : "Desktop");
    });

TEST(DemoServer, RefusesAFolderThatHoldsADatabase)
{
    QTemporaryDir dir;
    // The returned connection is a temporary and is gone at the end of this statement, so the next
    // call meets a database on disk that this process no longer holds open.
    ASSERT_TRUE(DemoServer::create(dir.path(), Dialect::Server, false) != nullptr);
    QString error;
    // This call asks for the demo where the first did not. Had it written anything, the worker
    // count of 0 at the end of the test would give it away.
    EXPECT_EQ(DemoServer::create(dir.path(), Dialect::Server, true, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // openOrCreate keeps what is there.
    auto conn = DemoServer::openOrCreate(dir.path(), Dialect::Server);
    ASSERT_TRUE(conn);
    EXPECT_EQ(scalar(conn.get(), "select count(*) from f_rfyr").toInt(), 0);
}

TEST(DemoServer, ANewServerFolderHasTheItemsOfPagesThreeToSix)
{
    QTemporaryDir dir;
    // The subfolder does not exist yet, so this takes the creating path of openOrCreate, including
    // the folder itself.
    auto conn = DemoServer::openOrCreate(dir.filePath("server"), Dialect::Server);
    ASSERT_TRUE(conn);
    // A missing key would come back from scalar as an empty string and fail against the expected
    // text, so presence needs no check of its own.
    for (const char *key : { "F_jijm_XSFT", "F_jijm_CQFT", "F_jijm_XSCQFT", "F_jijm_CQJBFT" })
        EXPECT_EQ(scalar(conn.get(),
                      QStringLiteral("select gridwidth from tempconfig where key_name='%1'")
                          .arg(QString::fromLatin1(key)))
                      .toString(),
            QStringLiteral("数量,"))
            << key;
}

// A server folder that another workstation has just made and still holds open keeps its
// tables in the write-ahead log, not yet in the file: it is a host database all the same.
TEST(DemoServer, AFolderAnotherWorkstationHoldsOpenIsAHostDatabase)
{
    QTemporaryDir dir;
    // Has to stay in scope to the end of the test: closing this connection would end the situation
    // being tested.
    auto first = DemoServer::create(dir.path(), Dialect::Server, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(DemoServer::isHostDatabase(dir.path()));
    QString error;
    // Recognition decides the path here: if the folder were not seen as a host database, this call
    // would try to create one over it.
    auto second = DemoServer::openOrCreate(dir.path(), Dialect::Server, &error);
    ASSERT_TRUE(second) << qPrintable(error);
    EXPECT_EQ(scalar(second.get(), "select count(*) from f_rfyr").toInt(), 60);
}

TEST(DemoServer, FixtureReopensTheFolderAsAnotherWorkstation)
{
    HostFixture f;
    // The second connection uses the other dialect on the same folder, so the dialect belongs to
    // the connection and not to the stored data.
    auto other = f.reopen(Dialect::Desktop);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->conType(), QStringLiteral("ACCESS"));
    // An update that matches no row can still report ok; it is the read through the other
    // connection that proves the row exists and the change arrived.
    ASSERT_TRUE(f.conn()->exec("update f_rfyr set ry_tel='555' where ry_no='R0002'").ok);
    EXPECT_EQ(
        scalar(other.get(), "select ry_tel from f_rfyr where ry_no='R0002'").toString(), "555");
}

TEST(DemoServer, SplitScriptAtGoLines)
{
    struct Case {
        const char *text;
        QStringList expected;
    };
    // The cases fix the rules in turn: GO on its own line ends a batch, in either case, with
    // blanks around it or a CRLF after it. A leading comment line is dropped, but -- or GO inside
    // a quoted text stays. Two GO lines with nothing between them yield no empty batch, and an
    // empty script yields an empty list.
    const Case cases[] = {
        { "select 1\nGO\nselect 2\n", { "select 1", "select 2" } },
        { "-- comment\ncreate table t (\n a int\n)\ngo\r\n", { "create table t (\n a int\n)" } },
        { "insert into t values ('--x')\nGO\n\nGO\n", { "insert into t values ('--x')" } },
        { "select 'GO'\n  GO  \n", { "select 'GO'" } },
        { "", {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DemoServer::splitScript(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(Passwords, Pbkdf2KnownVectorAndSaltedHashes)
{
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256 ("passwd", "salt", 1), first 32 bytes.
    EXPECT_EQ(payrollhost::Passwords::pbkdf2("passwd", "salt", 1).toHex(),
        QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
    const payrollhost::PasswordHash a = payrollhost::Passwords::make("jj2026", 100);
    const payrollhost::PasswordHash b = payrollhost::Passwords::make("jj2026", 100);
    // The same password must get a fresh salt on each call, which makes the hashes differ too. Two
    // hashes therefore cannot be compared directly; verify needs the salt kept in the record.
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash);
    EXPECT_TRUE(payrollhost::Passwords::verify("jj2026", a));
    EXPECT_FALSE(payrollhost::Passwords::verify("jj2027", a));
    EXPECT_FALSE(payrollhost::Passwords::verify("", payrollhost::PasswordHash {}));
}

} // namespace
