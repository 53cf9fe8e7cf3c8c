// The package's rules on the demo database of payroll-host: its users, rights, dictionary
// and workers.

#include "toolstest.h"

#include <host/app/demoserver.h>
#include <host/db/datasource.h>
#include <host/widgets/grid.h>

using namespace tessik;

namespace {

// Runs the package's functions for rights, grids and record editing against a fresh host fixture
// for each test. SetUp puts a recorder in place of the message display, so tests can count
// refusals and print the texts when a save fails. The tests compare what a clerk, a viewer and the
// administrator get, and then carry one piece record from a new row to a saved one.
class Demo : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_host = std::make_unique<fixtures::HostFixture>();
        m_messages = std::make_shared<RecordingMessages>();
        setMessages(m_messages);
    }
    // The message object outlives the fixture, so it is taken out again for the tests that follow.
    void TearDown() override { setMessages(nullptr); }
    hostdb::Connection *conn() const { return m_host->conn(); }

    QStringList gridFields(const QString &user)
    {
        // The grid refers to the source and the source to the dataset. Declared in this order,
        // they are destroyed in reverse, and none outlives what it points to.
        hostdb::Dataset ds;
        ds.setConnection(conn());
        ds.setSql("select * from F_jijm");
        EXPECT_TRUE(ds.open()) << ds.lastError().describe().toStdString();
        hostdb::DataSource source(&ds);
        Grid grid;
        EXPECT_TRUE(DisGrid("F_jijm", user, &source, conn(), &grid));
        QStringList out;
        for (const GridColumn &c : grid.columns())
            out << c.field;
        return out;
    }

    std::unique_ptr<fixtures::HostFixture> m_host;
    std::shared_ptr<RecordingMessages> m_messages;
};

const QString kClerk = QString::fromUtf8(payrollhost::DemoServer::Clerk.name);
const QString kViewer = QString::fromUtf8(payrollhost::DemoServer::Viewer.name);

TEST_F(Demo, ClerkHoldsTheEditRightsAndTheViewerNone)
{
    // Checkfunc returns true when the action is refused, so false is the granted case.
    for (const char *op : { "新增", "删除", "修改", "保存", "取消" }) {
        EXPECT_FALSE(Checkfunc(kClerk, "f_jijm", op, conn())) << op;
        EXPECT_FALSE(Checkfunc(kClerk, "F_GroupPW", op, conn())) << op;
        EXPECT_TRUE(Checkfunc(kViewer, "f_jijm", op, conn())) << op;
    }
    // One message for each of the viewer's five refusals; the clerk's ten granted checks must add
    // none.
    EXPECT_EQ(m_messages->records.size(), 5);
    EXPECT_EQ(Getmodwhere(kClerk, "f_rfyr", conn()), "");
}

TEST_F(Demo, PieceWorkGridFollowsTheDictionaryAndTheFieldRights)
{
    // With an empty user name no field rights apply, which gives the full list the others are
    // compared with.
    const QStringList all = gridFields("");
    // hidden rows are left out, inactive ones shown
    EXPECT_FALSE(all.contains("jj_id", Qt::CaseInsensitive));
    EXPECT_FALSE(all.contains("State_id", Qt::CaseInsensitive));
    EXPECT_TRUE(all.contains("zhidan", Qt::CaseInsensitive));
    EXPECT_TRUE(all.contains("locked", Qt::CaseInsensitive));
    EXPECT_EQ(gridFields(QString::fromUtf8(AdministratorName)), all);
    // the clerk's granted captions leave out 单据号 and 审核人
    const QStringList clerk = gridFields(kClerk);
    EXPECT_FALSE(clerk.contains("dj_no", Qt::CaseInsensitive));
    EXPECT_FALSE(clerk.contains("locked", Qt::CaseInsensitive));
    EXPECT_TRUE(clerk.contains("ry_name", Qt::CaseInsensitive));
    EXPECT_TRUE(clerk.contains("ip_uuld", Qt::CaseInsensitive));
    EXPECT_LT(clerk.size(), all.size());
}

TEST_F(Demo, NewPieceRecordWithTodayAndAWorker)
{
    hostdb::Dataset ds;
    ds.setConnection(conn());
    // 1=0 matches no row: the dataset opens empty but knows the columns, which is enough to
    // append.
    ds.setSql("select * from f_jijm where 1=0");
    ASSERT_TRUE(ds.open());
    ASSERT_TRUE(DatasetEditor(&ds, "f_jijm", conn(), 1));
    EXPECT_EQ(ds.value("riqi").toDate(), QDate::currentDate());
    const QString worker = GetSqlStr("select ry_no from f_rfyr order by ry_no", conn());
    ASSERT_FALSE(worker.isEmpty());
    // The field named is ry_name, but the value is a worker's number; the number must still find
    // the worker and fill in name and department.
    ASSERT_TRUE(GetKeyValue("ry_name", worker, "f_jijm", conn(), &ds));
    EXPECT_EQ(ds.text("ry_name"),
        GetSqlStr("select ry_name from f_rfyr where ry_no=?", conn(), { worker }));
    EXPECT_EQ(ds.text("dept_name"),
        GetSqlStr("select dept_name from f_rfyr where ry_no=?", conn(), { worker }));
    const QString product = GetSqlStr("select ip_no from f_ijpn order by ip_no", conn());
    ds.setValue("ip_no", product);
    Mygetchange(&ds, "ip_no", "f_jijm", QString(), conn());
    EXPECT_EQ(ds.text("ip_name"),
        GetSqlStr("select ip_name from f_ijpn where ip_no=?", conn(), { product }));
    ds.setValue("ip_uuld", 10);
    ds.setValue("ip_djjw", 1.5);
    const QString count = "select count(*) from f_jijm where ry_no=? and riqi=?";
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // The demo data may already hold records of this worker for today, so only the increase by one
    // is checked.
    const int before = GetSqli(count, conn(), { worker, today });
    ASSERT_TRUE(DatasetEditor(&ds, "f_jijm", conn(), 3))
        << m_messages->texts().join('\n').toStdString();
    EXPECT_EQ(GetSqli(count, conn(), { worker, today }), before + 1);
}

} // namespace
