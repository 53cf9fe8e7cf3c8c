// The window reopened while it is hidden: the personnel snapshot belongs to its user, the
// personnel panel's options are the clerk's, and a failed provisioning is said once and
// tried again at the next opening.

#include "shellfixture.h"

#include <host/db/dataset.h>
#include <personnel/personnellists.h>
#include <plugin/quivform.h>
#include <plugin/shell.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

using namespace shelltest;

namespace {

// The clerk may see the sewing department only.
void restrictClerk(ShellFixture &f)
{
    f.exec("insert into usermod (user_name,mod_table,mod_type,mod_func,mod_script) values "
           "(?,'f_rfyr','行权限','缝制',?)",
        { kClerk, "dept_name='缝制车间'" });
}

TEST(Reopening, AnotherUserGetsASnapshotOfTheRowsThatUserMaySee)
{
    ShellFixture f;
    restrictClerk(f);
    const int all = f.count("select count(*) from f_rfyr where UnUsed=0 or UnUsed is null");
    const int sewing = f.count("select count(*) from f_rfyr where dept_name='缝制车间' and "
                               "(UnUsed=0 or UnUsed is null)");
    ASSERT_GT(all, sewing);
    ASSERT_GT(sewing, 0);

    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    const QString snapshot = form->context().snapshotTable();
    const QString selected = form->context().selectedTable();
    EXPECT_EQ(f.count("select count(*) from " + snapshot), all);
    // The administrator chooses someone outside the sewing department.
    f.exec("insert into " + selected + " (ry_no,ry_name,dept_name) select ry_no,ry_name,"
           "dept_name from " + snapshot + " where dept_name<>'缝制车间'");
    ASSERT_GT(f.count("select count(*) from " + selected), 0);
    QTest::keyClick(form, Qt::Key_Escape);

    // The clerk opens the hidden window: only the sewing department, nobody chosen.
    ASSERT_TRUE(f.open(kClerk));
    ASSERT_EQ(f.form(), form);
    EXPECT_EQ(form->context().snapshotTable(), snapshot);
    EXPECT_EQ(f.count("select count(*) from " + snapshot), sewing);
    EXPECT_EQ(f.count("select count(*) from " + snapshot + " where dept_name<>'缝制车间'"), 0);
    EXPECT_EQ(f.count("select count(*) from " + selected), 0);
    EXPECT_EQ(form->personnel()->candidateQuery()->rowCount(), sewing);
    EXPECT_EQ(form->personnel()->selectedQuery()->rowCount(), 0);
    QTest::keyClick(form, Qt::Key_Escape);

    // And back: the administrator sees everyone again.
    ASSERT_TRUE(f.open(kAdmin));
    EXPECT_EQ(f.count("select count(*) from " + snapshot), all);
    EXPECT_EQ(form->personnel()->candidateQuery()->rowCount(), all);
}

TEST(Reopening, TheSameUserKeepsSnapshotAndSelectedList)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kClerk));
    korvex::QuivForm *form = f.form();
    const QString selected = form->context().selectedTable();
    f.exec("insert into " + selected + " (ry_no,ry_name) values ('R0001','甲')");
    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_TRUE(f.open(kClerk));
    EXPECT_EQ(f.count("select count(*) from " + selected), 1);
}

TEST(Reopening, ThePersonnelOptionsKeepWhatTheClerkChose)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kClerk));
    korvex::PersonnelLists *personnel = f.form()->personnel();
    // ticked at start: the first two
    EXPECT_TRUE(personnel->clearTempOption()->isChecked());
    EXPECT_TRUE(personnel->clearListOption()->isChecked());
    EXPECT_FALSE(personnel->jumpGroupsOption()->isChecked());
    personnel->clearTempOption()->click();
    personnel->jumpGroupsOption()->click();
    QTest::keyClick(f.form(), Qt::Key_Escape);
    ASSERT_TRUE(f.open(kClerk));
    EXPECT_FALSE(personnel->clearTempOption()->isChecked());
    EXPECT_TRUE(personnel->clearListOption()->isChecked());
    EXPECT_TRUE(personnel->jumpGroupsOption()->isChecked());
}

class FailedProvisioning : public ::testing::TestWithParam<hostdb::Dialect> { };

TEST_P(FailedProvisioning, IsSaidOnceAndTriedAgainAtTheNextOpening)
{
    ShellFixture f(GetParam());
    // A dictionary without the column of the automatic code: its update is refused.
    f.exec("alter table f_system drop column field_mark");
    ASSERT_EQ(f.keyRows(), 0);
    ASSERT_FALSE(f.conn->tableExists("F_GroupPW"));
    ASSERT_TRUE(f.open(kAdmin));
    const QStringList failed = f.messages->texts().filter("条语句执行失败");
    ASSERT_EQ(failed.size(), 1) << f.messages->texts().join("|").toStdString();
    EXPECT_TRUE(failed.first().startsWith("系统初始化运行参数时，以下1条语句执行失败："))
        << failed.first().toStdString();
    EXPECT_TRUE(failed.first().contains("update f_system set field_mark = 'YYYYMMDD0000'"));
    EXPECT_EQ(f.keyRows(), 0); // the next opening tries again
    korvex::closeMyform();

    // The administrator mends the dictionary; the next opening completes the step.
    f.exec("alter table f_system add field_mark nvarchar(50)");
    f.messages->clear();
    ASSERT_TRUE(f.open(kAdmin));
    EXPECT_TRUE(f.messages->texts().filter("条语句执行失败").isEmpty())
        << f.messages->texts().join("|").toStdString();
    EXPECT_EQ(f.keyRows(), 1);
    EXPECT_EQ(f.count("select count(*) from f_system where table_name='F_GroupPW' and "
                      "field_name='GP_NO' and field_mark='YYYYMMDD0000'"),
        1);
    // The batch table was made by the first run; its message is not shown again.
    EXPECT_FALSE(f.messages->contains("集体计件明细表可用。"));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, FailedProvisioning,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
    [](const auto &info) {
        return info.param == hostdb::Dialect::Desktop ? std::string("Access")
                                                     : std::string("Server");
    });

} // namespace
