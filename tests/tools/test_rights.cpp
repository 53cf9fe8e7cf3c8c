// Rights read from usermod, row conditions and the operation log.

#include "toolstest.h"

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// Drives the permission check, the row-condition builder and the operation log against a database
// that the base fixture sets up anew for each test. grant() inserts rows straight into usermod,
// and Checkfunc and Getmodwhere then read them over the same connection, so a result depends on
// the grants made so far in that test. Refusals are observed through the recording message
// service, while log rows are read back with plain statements. Grants add up within a test, so
// assertions placed between them check intermediate states and cannot be reordered freely.
class Rights : public ToolsTest {
protected:
    // The type decides who takes notice of the row: "操作" rows count for Checkfunc, "行权限" rows for
    // Getmodwhere, which takes its condition from script. A failed insert is reported but does not
    // stop the test.
    void grant(const QString &user, const QString &table, const QString &type, const QString &func,
        const QVariant &script = {})
    {
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into usermod (user_name,mod_table,mod_type,"
                           "mod_func,mod_script) values (?,?,?,?,?)"),
            { user, table, type, func, script });
    }
};

TEST_F(Rights, CheckfuncFollowsOperationRows)
{
    grant("王五", "f_jijm", "操作", "新增");
    grant("王五", "f_jijm", "操作", "删除");
    grant("王五", "f_rfyr", "操作", "修改");

    // refused holds the return value of Checkfunc, which is true when the operation is denied.
    struct Case {
        const char *user, *table, *operation;
        bool refused;
    };
    // User, table and operation must match together: 王五 holds 修改 on f_rfyr but not on f_jijm, so
    // the same operation is allowed on one and refused on the other.
    const Case cases[] = {
        { "系统管理员", "f_jijm", "删除", false }, // never tested against usermod
        { "系统管理员", "any_table", "修改", false },
        { "王五", "f_jijm", "新增", false },
        { "王五", "F_JIJM", "删除", false }, // table names compare without case
        { "王五", "f_jijm", "修改", true },
        { "王五", "f_rfyr", "新增", true },
        { "王五", "f_rfyr", "修改", false },
        { "赵六", "f_jijm", "新增", true },
        { "", "f_jijm", "新增", true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.table + " " + c.operation);
        // The recorder keeps its records between calls, so without this the second refusal would
        // find two of them.
        msgs().clear();
        EXPECT_EQ(Checkfunc(c.user, c.table, c.operation, conn()), c.refused);
        if (c.refused) {
            ASSERT_EQ(msgs().records.size(), 1);
            EXPECT_EQ(msgs().records.first().title, "提示：");
            EXPECT_EQ(
                msgs().records.first().text, QStringLiteral("您没有%1权限！").arg(c.operation));
        } else {
            EXPECT_TRUE(msgs().records.isEmpty());
        }
    }
}

TEST_F(Rights, CheckfuncWithHostileValues)
{
    for (const QString &v : toolstest::hostileValues()) {
        SCOPED_TRACE(v.toStdString());
        // Nothing is granted yet, so this must be refused; a value such as "' or '1'='1" pasted
        // into the statement could match the rows of an earlier round. Once the same text is
        // granted it must be found again unchanged.
        EXPECT_TRUE(Checkfunc(v, v, v, conn()));
        grant(v, v, "操作", v);
        EXPECT_FALSE(Checkfunc(v, v, v, conn()));
    }
    EXPECT_TRUE(TableExists("f_jijm", conn()));
    EXPECT_TRUE(TableExists("usermod", conn()));
}

TEST_F(Rights, GetmodwhereJoinsTheUsersConditions)
{
    EXPECT_EXEC(conn(),
        QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name) values "
                       "('001','张三','一车间')"));
    EXPECT_EXEC(conn(),
        QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name) values "
                       "('002','李四','二车间')"));
    EXPECT_EXEC(conn(),
        QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name) values "
                       "('003','王五','三车间')"));
    // An empty result means no restriction, so a caller has to leave out the "where" or "and" in
    // that case.
    EXPECT_EQ(Getmodwhere("王五", "f_rfyr", conn()), "");

    grant("王五", "f_rfyr", "行权限", "一车间", "dept_name='一车间'");
    EXPECT_EQ(Getmodwhere("王五", "f_rfyr", conn()), "((dept_name='一车间'))");
    grant("王五", "f_rfyr", "行权限", "二车间", "dept_name='二车间'");
    // The next three rows must leave no trace: a blank script, a condition for another table and a
    // row of another type.
    grant("王五", "f_rfyr", "行权限", "empty", "  ");
    grant("王五", "f_jijm", "行权限", "other table", "1=0");
    grant("王五", "f_rfyr", "字段", "姓名");
    const QString c = Getmodwhere("王五", "f_rfyr", conn());
    EXPECT_EQ(c, "((dept_name='一车间') or (dept_name='二车间'))");

    // usable as the module uses it, with more conditions appended
    EXPECT_EQ(GetSqli("select count(*) from f_rfyr where " + c, conn()), 2);
    EXPECT_EQ(
        GetSqli(
            "select count(*) from f_rfyr where " + c + " and (UnUsed=0 or UnUsed is null)", conn()),
        2);
    // The outer parentheses matter here. Without them "and" would bind to the second condition
    // alone, 张三 would still match the first, and the count would be 2 instead of 1.
    EXPECT_EQ(GetSqli("select count(*) from f_rfyr where " + c + " and ry_no='002'", conn()), 1);

    EXPECT_EQ(Getmodwhere("系统管理员", "f_rfyr", conn()), "");
    EXPECT_EQ(Getmodwhere("赵六", "f_rfyr", conn()), "");
    EXPECT_EQ(Getmodwhere("", "f_rfyr", conn()), "");
    for (const QString &v : toolstest::hostileValues())
        EXPECT_EQ(Getmodwhere(v, v, conn()), "");
}

TEST_F(Rights, OperationLogRows)
{
    // Two seconds of slack keep the later comparison from failing on a stored time slightly behind
    // this clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    SetOperationLog("新增集体计件,f_jijm", "f_jijm", "王五", conn());
    for (const QString &v : toolstest::hostileValues())
        SetOperationLog(v, v, v, conn());
    EXPECT_EQ(
        GetSqli("select count(*) from f_oplog", conn()), 1 + toolstest::hostileValues().size());
    const auto r = conn()->query("select log_time,user_name,table_name,log_text from f_oplog "
                                 "where user_name=?",
        { "王五" });
    ASSERT_TRUE(r.ok()) << r.result.describe().toStdString();
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_GE(r.rows[0][0].toDateTime(), before);
    EXPECT_EQ(r.rows[0][2].toString(), "f_jijm");
    EXPECT_EQ(r.rows[0][3].toString(), "新增集体计件,f_jijm");
    // The user name is looked up by its first 20 characters, the column width; the present values
    // are no longer than that, so the cut leaves them whole.
    for (const QString &v : toolstest::hostileValues())
        EXPECT_EQ(GetSqli("select count(*) from f_oplog where log_text=? and user_name=?", conn(),
                      { v, v.left(20) }),
            1)
            << v.toStdString();
}

TEST_F(Rights, OperationLogTableMadeWhenMissing)
{
    // With the table gone, a single SetOperationLog call has to create it and also write its row,
    // which the text read back confirms.
    EXPECT_EXEC(conn(), QStringLiteral("drop table f_oplog"));
    SetOperationLog("退出集体计件,f_jijm", "f_jijm", "王五", conn());
    EXPECT_EQ(GetSqlStr("select log_text from f_oplog", conn()), "退出集体计件,f_jijm");
}

} // namespace
