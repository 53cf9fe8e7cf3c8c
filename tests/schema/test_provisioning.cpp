// Provisioning on fresh host databases of both kinds: what a bare database gets, what an
// older one gets, and that a second run changes nothing.

#include <schema/provisioning.h>
#include <schema/tableindex.h>

#include <fixtures/hostfixture.h>
#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using hostdb::Dialect;
using korvex::Provisioning;

// Runs a statement and ends the test with the database's own error text if it fails. The variadic
// part is needed because the preprocessor splits a braced parameter list such as { "R0001", 1 } at
// its commas; __VA_ARGS__ puts it together again. ASSERT_TRUE returns from the enclosing function,
// so the macro works only in functions returning void. The do/while makes it one statement, as the
// unbraced loops below need.
#define ASSERT_EXEC(conn, ...)                                                                     \
    do {                                                                                           \
        const hostdb::DbResult r_ = (conn)->exec(__VA_ARGS__);                                     \
        ASSERT_TRUE(r_.ok) << r_.describe().toStdString();                                         \
    } while (0)

// Gives each test its own host database, a connection of the dialect under test and a recorder for
// the messages provisioning sends. Tests shape the database first, as an older build would have
// left it, then call run() and compare the report, the tables and the recorded messages. Each body
// runs once per dialect, so differences between the two are branched on access().
class ProvisioningTest : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override
    {
        // The host database is made by the host; the module meets it through a connection
        // of the kind under test.
        fixtures::HostFixtureOptions options;
        options.demoData = false;
        m_host = std::make_unique<fixtures::HostFixture>(options);
        m_conn = m_host->reopen(GetParam());
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to use a
        // null connection.
        ASSERT_NE(m_conn, nullptr);
        m_messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(m_messages);
        // The context borrows the connection by raw pointer; m_conn keeps the ownership and has to
        // outlive every run().
        m_ctx.conn = m_conn.get();
        m_ctx.user = korvex::kAdministrator;
    }
    // The message receiver is set for the whole process, so it is taken away again; otherwise
    // messages of a later test could still land in this test's recorder.
    void TearDown() override { tessik::setMessages(nullptr); }

    bool access() const { return GetParam() == Dialect::Desktop; }
    hostdb::Connection *conn() const { return m_conn.get(); }

    Provisioning::Report run()
    {
        // The callback only counts its calls. Provisioning calls it once per run, also in a run
        // that has nothing to change, so two runs leave m_itemsSetups at 2.
        return Provisioning::run(m_ctx, [this] { ++m_itemsSetups; });
    }

    QList<QVariantList> rows(const QString &sql, const hostdb::Params &params = {})
    {
        const hostdb::QueryResult r = conn()->query(sql, params);
        // A failed query is recorded but does not stop the test: the caller goes on with whatever
        // rows came back, so callers that index into the result check its size first.
        EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
        return r.rows;
    }
    int count(const QString &sql, const hostdb::Params &params = {})
    {
        const QList<QVariantList> r = rows(sql, params);
        // Returns -1 when there is no row at all, which no count(*) can give, so a failed query is
        // not taken for an expected count of 0.
        return r.isEmpty() ? -1 : r.first().first().toInt();
    }
    // field_index, Grid_index, field_caption, field_type, field_width, field_visible of a row.
    QVariantList dictionaryRow(const QString &table, const QString &field)
    {
        // The result holds ten values, and tests pick them by position: after the six named above
        // come field_kind at 6, mod_parent at 7, field_attribute at 8 and table_caption at 9. A
        // missing or doubled row fails the check on the size. With none the list is empty, and
        // value(i) on it gives an invalid variant instead of going out of bounds.
        const QList<QVariantList> r = rows(
            QStringLiteral("select field_index,Grid_index,field_caption,field_type,field_width,"
                           "field_visible,field_kind,mod_parent,field_attribute,table_caption "
                           "from f_system where table_name=? and field_name=?"),
            { table, field });
        EXPECT_EQ(r.size(), 1) << table.toStdString() << "." << field.toStdString();
        return r.isEmpty() ? QVariantList() : r.first();
    }
    // Keeps only the messages the user has to answer, in the order they came. Records of another
    // kind, such as the attendance "alert", are left out and are checked through the recorder
    // itself.
    QStringList dialogTexts() const
    {
        QStringList texts;
        for (const tessik::MessageRecord &m : m_messages->records)
            if (m.kind == QLatin1String("dialog"))
                texts << m.text;
        return texts;
    }

    // Members are destroyed in reverse order of declaration, so the connection closes before the
    // host fixture that opened it goes away. Keep m_host above m_conn.
    std::unique_ptr<fixtures::HostFixture> m_host;
    std::unique_ptr<hostdb::Connection> m_conn;
    std::shared_ptr<tessik::RecordingMessages> m_messages;
    korvex::PluginContext m_ctx;
    int m_itemsSetups = 0;
};

TEST_P(ProvisioningTest, BareDatabaseGetsEveryObjectWithItsMessages)
{
    const Provisioning::Report report = run();
    // Listing every failure with its statement shows which step broke on which dialect, where a
    // single check of ok() would only say that something did.
    for (const Provisioning::Failure &f : report.failures)
        ADD_FAILURE() << f.statement.toStdString() << ": " << f.error.toStdString();

    // Steps 1 and 2 tell the user once each, as warnings with OK; step 10 warns of the
    // missing attendance table.
    EXPECT_EQ(dialogTexts(),
        (QStringList { Provisioning::coefficientMessage(), Provisioning::batchTableMessage() }));
    for (const tessik::MessageRecord &m : m_messages->records) {
        if (m.kind == QLatin1String("dialog")) {
            EXPECT_EQ(m.type, tessik::MsgType::Warning);
            EXPECT_EQ(m.buttons, int(tessik::OK));
        }
    }
    ASSERT_FALSE(m_messages->records.isEmpty());
    // Being last also fixes the order: the attendance warning comes after both dialogs, once the
    // other steps have had their say.
    EXPECT_EQ(m_messages->records.last().kind, QStringLiteral("alert"));
    EXPECT_EQ(m_messages->records.last().title, QStringLiteral("提醒"));
    EXPECT_EQ(m_messages->records.last().text, Provisioning::attendanceMessage());
    EXPECT_TRUE(Provisioning::coefficientMessage().contains(QLatin1Char('\r')));

    EXPECT_TRUE(conn()->columnExists("f_rfyr", "ry_xishu"));
    EXPECT_EQ(dictionaryRow("f_rfyr", "ry_xishu"),
        (QVariantList {
            7, 7, "技能系数", "货币型", 20, "显示", "TMyDBEdit", "人员管理", 0, "人员基本信息" }));

    // The batch header with its identity, the later columns and the dictionary order.
    const auto columns = conn()->columns("F_GroupPW");
    ASSERT_TRUE(columns.has_value());
    QStringList names;
    for (const hostdb::ColumnInfo &c : *columns)
        names << c.name;
    // This is the physical order of the columns, in which zhidan stands before Persons. The
    // dictionary below numbers them the other way round, Persons 5 and zhidan 6, so neither order
    // can be derived from the other.
    EXPECT_EQ(names,
        (QStringList {
            "GP_ID", "GP_NO", "riqi", "GP_type", "GP_Quantity", "zhidan", "Persons", "state_id" }));
    EXPECT_TRUE(columns->first().identity);
    const struct {
        const char *field;
        int order;
        const char *caption;
        const char *type;
        int width;
        const char *visible;
    } dictionary[] = {
        { "GP_ID", 0, "GP_ID", "整数型", 4, "隐藏" },
        { "GP_NO", 1, "单据编号", "字符型", 4, "显示" },
        { "riqi", 2, "日期", "日期时间型", 4, "显示" },
        { "GP_type", 3, "类别", "整数型", 4, "显示" },
        { "GP_Quantity", 4, "数量", "货币型", 4, "显示" },
        { "Persons", 5, "人数", "整型", 20, "不激活" },
        { "zhidan", 6, "制单人", "字符型", 20, "不激活" },
    };
    for (const auto &d : dictionary) {
        EXPECT_EQ(dictionaryRow("F_GroupPW", d.field),
            (QVariantList { d.order, d.order, QString::fromUtf8(d.caption),
                QString::fromUtf8(d.type), d.width, QString::fromUtf8(d.visible), "TMyDBEdit",
                "工资管理", 0, "集体计件明细表" }))
            << d.field;
    }
    // state_id is a real column of the table, as the list of names above shows, but it gets no
    // dictionary row. The same holds for GP_ID in f_jijm further down.
    EXPECT_EQ(count("select count(*) from f_system where table_name='F_GroupPW' and field_name="
                    "'state_id'"),
        0);
    EXPECT_EQ(rows("select field_mark,field_default,field_unique from f_system where "
                   "table_name='F_GroupPW' and field_name='GP_NO'"),
        (QList<QVariantList> { { "YYYYMMDD0000", "自动编码", "唯一性" } }));
    EXPECT_EQ(rows("select field_default from f_system where table_name='F_GroupPW' and "
                   "field_name='riqi'"),
        (QList<QVariantList> { { "当前日期" } }));

    EXPECT_TRUE(conn()->columnExists("f_jijm", "GP_ID"));
    EXPECT_TRUE(conn()->columnExists("f_jijm", "jj_type"));
    EXPECT_EQ(dictionaryRow("F_jijm", "jj_type"),
        (QVariantList {
            23, 23, "计件类型", "字符型", 20, "不激活", "TMyDBEdit", "工资管理", 0, "计件工资" }));
    EXPECT_EQ(count("select count(*) from f_system where table_name='f_jijm' and field_name="
                    "'GP_ID'"),
        0);

    // Saved groups exist on the server only.
    EXPECT_EQ(conn()->tableExists("F_GroupRYH"), !access());
    EXPECT_EQ(conn()->tableExists("F_GroupRYB"), !access());
    if (!access()) {
        EXPECT_TRUE(conn()->columnExists("F_GroupRYB", "RY_NO"));
        EXPECT_TRUE(conn()->columns("F_GroupRYH")->first().identity);
    }
    EXPECT_EQ(m_itemsSetups, 1);
}

TEST_P(ProvisioningTest, IdentityOfTheBatchTableNumbersFromOne)
{
    // The inserts leave GP_ID out so that the database has to number the rows. Two rows are
    // needed: the first shows that numbering starts at 1, the second that it goes up by 1.
    run();
    ASSERT_EXEC(
        conn(), "insert into F_GroupPW (GP_NO,GP_type) values (?,?)", { "202612220001", 1 });
    ASSERT_EXEC(
        conn(), "insert into F_GroupPW (GP_NO,GP_type) values (?,?)", { "202612220002", 1 });
    EXPECT_EQ(
        rows("select GP_ID from F_GroupPW order by GP_ID"), (QList<QVariantList> { { 1 }, { 2 } }));
}

TEST_P(ProvisioningTest, SecondRunChangesNothingAndTellsNothing)
{
    run();
    // The whole dictionary is kept, every column of every row, so a second run that only rewrote a
    // caption or an order number would show up too. The sort makes the two lists comparable row by
    // row.
    const QList<QVariantList> dictionary
        = rows("select * from f_system order by table_name,field_name");
    // Cleared between the runs, so that what is recorded from here on belongs to the second run
    // alone.
    m_messages->clear();

    const Provisioning::Report second = run();
    EXPECT_TRUE(second.ok());
    // steps names the steps that did something, so an empty list is how a run reports that it
    // found everything in place. ok() alone would not show this, since a run that changes the
    // database can succeed as well.
    EXPECT_TRUE(second.steps.isEmpty()) << second.steps.join(',').toStdString();
    EXPECT_TRUE(dialogTexts().isEmpty()) << dialogTexts().join('|').toStdString();
    EXPECT_EQ(rows("select * from f_system order by table_name,field_name"), dictionary);
    // Only the attendance warning remains: the table is still missing.
    EXPECT_EQ(m_messages->texts(), QStringList { Provisioning::attendanceMessage() });
    EXPECT_EQ(m_itemsSetups, 2);
}

TEST_P(ProvisioningTest, OlderBatchesTakeTheirMakerFromTheirRecords)
{
    // A database of an older build: batches without a maker, records with one.
    const QString identity = access() ? "COUNTER(1,1)" : "int IDENTITY(1,1)";
    // The table is made without zhidan, Persons and state_id, which makes it a batch table from
    // before those columns. The identity clause is the only part that differs between the
    // dialects.
    ASSERT_EXEC(conn(),
        "create table F_GroupPW (GP_ID " + identity
            + ",GP_NO varchar(20),riqi datetime,GP_type int,GP_Quantity money)");
    ASSERT_EXEC(conn(), "alter table F_jijm add GP_ID int");
    for (int i = 1; i <= 3; ++i)
        ASSERT_EXEC(conn(), "insert into F_GroupPW (GP_NO,GP_type) values (?,?)",
            { QStringLiteral("20261201000%1").arg(i), 0 });
    // Each batch stands for one case. Batch 1 has two records with the same maker, so the join
    // matches twice and must still give one value; the maker of batch 2 holds an apostrophe, which
    // would break a statement built by pasting the name in; batch 3 has no record, so its maker
    // must stay null.
    const struct {
        int batch;
        const char *maker;
    } records[] = { { 1, "王计件" }, { 1, "王计件" }, { 2, "O'Brien" } };
    for (const auto &r : records)
        ASSERT_EXEC(conn(), "insert into f_jijm (ry_no,GP_ID,zhidan) values (?,?,?)",
            { "R0001", r.batch, QString::fromUtf8(r.maker) });

    // The SQL Server form of the takeover is refused on Access: there it needs its own form.
    if (access()) {
        // The probe column exists so that the update below can fail only because of its form, not
        // because of an unknown column. It is a column of its own, so zhidan is still missing when
        // provisioning runs.
        ASSERT_EXEC(conn(), "alter table F_GroupPW add probe varchar(20)");
        EXPECT_FALSE(conn()
                         ->exec("update F_GroupPW set F_GroupPW.probe=f_jijm.zhidan from f_jijm "
                                "where F_GroupPW.GP_ID=F_jijm.GP_ID")
                         .ok);
    }

    const Provisioning::Report report = run();
    for (const Provisioning::Failure &f : report.failures)
        ADD_FAILURE() << f.statement.toStdString() << ": " << f.error.toStdString();
    EXPECT_TRUE(report.steps.contains("6"));
    // The table existed: no message of step 2, and its rows keep their numbers.
    EXPECT_FALSE(dialogTexts().contains(Provisioning::batchTableMessage()));

    const QList<QVariantList> makers = rows("select GP_ID,zhidan from F_GroupPW order by GP_ID");
    ASSERT_EQ(makers.size(), 3);
    EXPECT_EQ(makers[0], (QVariantList { 1, "王计件" }));
    EXPECT_EQ(makers[1], (QVariantList { 2, "O'Brien" }));
    EXPECT_EQ(makers[2].at(0), 3);
    EXPECT_TRUE(makers[2].at(1).isNull());
}

// An attendance table made before the day index: provisioning adds it once, and a day's
// persons are then found through it instead of by reading every day of the table.
TEST_P(ProvisioningTest, AttendanceTableGetsItsDayIndexOnce)
{
    ASSERT_EXEC(conn(), "create table F_Attendance (riqi datetime,ry_no varchar(20),chuqin money)");
    const Provisioning::Report report = run();
    for (const Provisioning::Failure &f : report.failures)
        ADD_FAILURE() << f.statement.toStdString() << ": " << f.error.toStdString();
    EXPECT_TRUE(report.steps.contains("13"));
    const auto indexes = korvex::tableindex::indexes(conn(), "F_Attendance");
    ASSERT_TRUE(indexes.has_value());
    // Exactly one index, with riqi leading: a search by day can only use it to narrow the rows if
    // the day is its first column.
    EXPECT_EQ(*indexes, (QList<QStringList> { { "riqi", "ry_no" } }));
    QSqlQuery plan(conn()->database());
    // This is SQLite's statement for showing a query plan, and its fourth column holds the
    // readable detail. The index name appearing there shows that the planner really picks the
    // index for one day's persons, which its mere existence would not.
    ASSERT_TRUE(plan.exec("explain query plan select ry_no from F_Attendance where riqi='2026-12-20'"));
    ASSERT_TRUE(plan.next());
    EXPECT_TRUE(plan.value(3).toString().contains("IX_F_Attendance_riqi_ry_no")) << plan.value(3).toString().toStdString();
    EXPECT_FALSE(run().steps.contains("13"));
    // The repeated run must neither report step 13 nor add a second index over the same columns.
    EXPECT_EQ(korvex::tableindex::indexes(conn(), "F_Attendance")->size(), 1);
}

TEST_P(ProvisioningTest, OldAttendanceDateColumnBecomesRiqi)
{
    ASSERT_EXEC(
        conn(), "create table F_Attendance (at_riqi datetime,ry_no varchar(20),chuqin money)");
    ASSERT_EXEC(conn(), "insert into F_Attendance (at_riqi,ry_no,chuqin) values (?,?,?)",
        { QDate(2026, 12, 1), "R0007", 8 });
    // The dictionary and the module list below both still carry the old names, so the rename has
    // three places to bring into line: the table's column, its dictionary row and the module's
    // entry.
    ASSERT_TRUE(tessik::SetSysField(0, 0, "F_Attendance", "出勤表", "at_riqi", "日期", "日期时间型",
        10, "显示", "TMyDBEdit", "人事管理", 0, conn()));
    ASSERT_EXEC(conn(),
        "insert into f_moduinfo (mod_name,mod_table,mod_parent,mod_show) values "
        "(?,?,?,1)",
        { "出勤表", "F_Attendance", "人事管理" });

    const Provisioning::Report report = run();
    for (const Provisioning::Failure &f : report.failures)
        ADD_FAILURE() << f.statement.toStdString() << ": " << f.error.toStdString();
    EXPECT_TRUE(report.steps.contains("10"));

    EXPECT_TRUE(conn()->columnExists("F_Attendance", "riqi"));
    EXPECT_FALSE(conn()->columnExists("F_Attendance", "at_riqi"));
    const QList<QVariantList> kept = rows("select riqi,ry_no,chuqin from F_Attendance");
    ASSERT_EQ(kept.size(), 1);
    // Compared as a date because the column is a datetime, which may come back with a time part.
    // The row itself shows that the rename kept the data instead of making an empty column.
    EXPECT_EQ(kept[0].at(0).toDate(), QDate(2026, 12, 1));
    EXPECT_EQ(kept[0].at(1), "R0007");
    // One row in the result means that the old dictionary row was changed over, not left beside a
    // new one for riqi.
    EXPECT_EQ(rows("select field_name,table_caption from f_system where table_name='F_Attendance'"),
        (QList<QVariantList> { { "riqi", "出勤明细表" } }));
    EXPECT_EQ(rows("select mod_name from f_moduinfo where mod_table='F_Attendance'"),
        (QList<QVariantList> { { "出勤明细表" } }));
    // With the attendance table there, no version warning.
    EXPECT_FALSE(m_messages->contains(Provisioning::attendanceMessage()));

    m_messages->clear();
    // An empty list here also covers the day index: a table lacking it would report step 13, so
    // the first run must have renamed the column and indexed it in one go.
    EXPECT_TRUE(run().steps.isEmpty());
}

// The tables page ⑦ and the stock-in steps make, as they make them; every column of theirs
// that a list of page ⑦ or of the T+ tab shows has a caption in the dictionary.
void makePageSevenTables(hostdb::Connection *c)
{
    // The order of the statements matters. "select ... into ... where 1=2" copies the columns of a
    // table without its rows, so each source must already have the columns named: f_bvgx needs
    // zldj, which the caller adds, and F_UFRKDJ needs ip_uuld before F_UFRKDJ_S is copied from it.
    // DJP_ID numbers itself in F_UFRKDJ but is a plain int in F_UFRKDJ_S, where A_ID is the
    // identity.
    for (const char *sql : {
             "create table f_UFRKH (voucherdate datetime,VoucherCode nvarchar(30),"
             "iddepartment int,pubuserdefnvc2 nvarchar(50),Department nvarchar(50))",
             "create table f_UFRKB (VoucherCode nvarchar(30),BusinessType nvarchar(20),"
             "Warehouse nvarchar(20),质量等级 nvarchar(20),Department nvarchar(50),"
             "InventoryCode nvarchar(30),Inventory nvarchar(50),Specification nvarchar(50),"
             "Unit nvarchar(10),ReceiveQuantity decimal(28,8),VoucherID int)",
             "Alter table f_UFRKB add state_id int",
             "select gsxu_no,ip_gsxu,zldj,ip_djjw into F_UFRKDJ from f_bvgx where 1=2",
             "Alter table F_UFRKDJ add ip_uuld money,dgrs int,cqrs int ,jjxc money,jjft money,"
             "jsft money,GP_ID int ",
             "Alter table F_UFRKDJ add DJP_ID int IDENTITY(1,1)",
             "Alter table F_UFRKDJ add rx money",
             "Alter table F_UFRKDJ add gxrx money",
             "select gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld into F_UFRKDJ_S from F_UFRKDJ where 1=2 ",
             "Alter table F_UFRKDJ_S  add DJP_ID int,A_ID int IDENTITY(1,1)",
             "create table F_UFRKDJ_P (DJP_ID int,ry_no nvarchar(20),ry_name nvarchar(20),"
             "chuqin money) ",
             "alter table F_UFRKDJ_P add QQKK money",
             "alter table F_UFRKDJ_P add CQGZ money",
         }) {
        const hostdb::DbResult r = c->exec(QString::fromUtf8(sql));
        // In a helper, a fatal check leaves only the helper. The calling test is marked as failed
        // but carries on with the tables made so far.
        ASSERT_TRUE(r.ok) << r.describe().toStdString();
    }
}

const QStringList kListTables
    = { "F_UFRKDJ", "F_UFRKDJ_S", "F_UFRKDJ_P", "f_UFRKH", "f_UFRKB" };

TEST_P(ProvisioningTest, ListsOfPageSevenAndTheStockInTabHaveCaptions)
{
    if (!access()) {
        ASSERT_EXEC(conn(), "Alter table f_bvgx add zldj nvarchar(20)");
        makePageSevenTables(conn());
    }
    const Provisioning::Report report = run();
    EXPECT_TRUE(report.ok());
    if (access()) { // no T+ on the desktop database
        EXPECT_FALSE(report.steps.contains("12"));
        for (const QString &t : kListTables)
            EXPECT_EQ(count("select count(*) from f_system where table_name=?", { t }), 0);
        return;
    }
    EXPECT_TRUE(report.steps.contains("12"));
    for (const QString &t : kListTables) {
        const auto columns = conn()->columns(t);
        ASSERT_TRUE(columns.has_value()) << t.toStdString();
        for (const hostdb::ColumnInfo &c : *columns) {
            const QVariantList row = dictionaryRow(t, c.name);
            ASSERT_EQ(row.size(), 10);
            const QString caption = row.value(2).toString();
            // At least one character must lie in the basic block of Chinese characters, U+4E00 to
            // U+9FFF. A caption that merely repeats a Latin column name such as "jjft" therefore
            // fails.
            EXPECT_TRUE(std::any_of(caption.begin(), caption.end(),
                [](QChar ch) { return ch.unicode() >= 0x4e00 && ch.unicode() <= 0x9fff; }))
                << t.toStdString() << "." << c.name.toStdString() << ": " << caption.toStdString();
            EXPECT_EQ(row.value(6), "TMyDBEdit");
            EXPECT_EQ(row.value(7), "工资管理");
        }
        // one row per column, numbered in the table's order
        EXPECT_EQ(count("select count(*) from f_system where table_name=?", { t }), columns->size());
        EXPECT_EQ(count("select max(field_index) from f_system where table_name=?", { t }),
            columns->size());
    }
    EXPECT_EQ(dictionaryRow("F_UFRKDJ", "jjxc").value(2), "岗位计件工资");
    EXPECT_EQ(dictionaryRow("F_UFRKDJ_P", "QQKK").value(2), "缺勤扣款");
    EXPECT_EQ(dictionaryRow("f_UFRKB", "ReceiveQuantity").value(3), "数值型");
    EXPECT_EQ(dictionaryRow("F_UFRKDJ", "DJP_ID").value(5), "隐藏");
}

// A database provisioned by an older build gets the captions it lacks at the next build's
// run, never a second row, and keeps a caption its administrator gave.
TEST_P(ProvisioningTest, UpgradeAddsOnlyTheMissingCaptions)
{
    if (access()) { // no stock-in lists on the desktop database
        EXPECT_FALSE(run().steps.contains("12"));
        return;
    }
    run();
    // Three kinds of change are made to a complete dictionary: single rows gone from a list, a
    // caption changed by hand, and a whole list gone. The count is taken after them, so it is the
    // starting point for what the next run adds.
    ASSERT_EXEC(conn(), "delete from f_system where table_name='F_UFRKDJ' and field_name in "
                        "('rx','gxrx')");
    ASSERT_EXEC(conn(), "update f_system set field_caption='单岗计件' where table_name='F_UFRKDJ' "
                        "and field_name='jjxc'");
    ASSERT_EXEC(conn(), "delete from f_system where table_name='f_UFRKH'");
    const int before = count("select count(*) from f_system");

    const Provisioning::Report report = run();
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.steps, QStringList { "12" });
    // Two rows come back for rx and gxrx and five for the columns of f_UFRKH; the changed caption
    // of jjxc must not lead to a new row.
    EXPECT_EQ(count("select count(*) from f_system"), before + 2 + 5);
    EXPECT_EQ(dictionaryRow("F_UFRKDJ", "jjxc").value(2), "单岗计件");
    EXPECT_EQ(dictionaryRow("F_UFRKDJ", "gxrx").value(2), "工序工资");
    // A restored row takes its place in the table's order, not the next free number: rx is the
    // 13th column of F_UFRKDJ, after DJP_ID, although 14 was also free at that moment.
    EXPECT_EQ(dictionaryRow("F_UFRKDJ", "rx").value(0), 13);
    // Groups the dictionary by table and field and counts the groups with more than one row, so 0
    // means that no field is described twice in any table. The derived table needs its alias d on
    // SQL Server.
    EXPECT_EQ(count("select count(*) from (select table_name, field_name from f_system group by "
                    "table_name, field_name having count(*) > 1) d"),
        0);
    EXPECT_TRUE(run().steps.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothDialects, ProvisioningTest,
    ::testing::Values(Dialect::Server, Dialect::Desktop),
    [](const ::testing::TestParamInfo<Dialect> &info) {
        // gtest puts this name at the end of each test's name, so it must be unique per value and
        // hold only letters, digits or underscores.
        return std::string(info.param == Dialect::Desktop ? "Access" : "Server");
    });

// Uses no fixture, since no database is wanted: the context is left as constructed. The run must
// report failure through its result alone, without a message and without calling the callback.
TEST(ProvisioningWithoutConnection, ReportsAndChangesNothing)
{
    auto messages = std::make_shared<tessik::RecordingMessages>();
    tessik::setMessages(messages);
    korvex::PluginContext ctx;
    int setups = 0;
    const Provisioning::Report report = Provisioning::run(ctx, [&] { ++setups; });
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(setups, 0);
    EXPECT_TRUE(messages->records.isEmpty());
    // A plain TEST has no TearDown to do this. The checks above are EXPECTs, which do not return
    // early, so a failed one still lets the recorder be removed.
    tessik::setMessages(nullptr);
}

} // namespace
