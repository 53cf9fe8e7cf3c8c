// Stock-in vouchers from the ERP: extraction, summaries, rights, choosing lines, merging and
// deletions, on the demo ERP of the fixture.
#include <fixtures/hostfixture.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <schema/provisioning.h>
#include <tplus/tplusrules.h>

#include <QDate>

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::tplus;

namespace {

const QString kAccount = QStringLiteral("演示账套");

struct TplusFixture {
    explicit TplusFixture(hostdb::Dialect dialect = hostdb::Dialect::Server)
        : f(fixtures::HostFixtureOptions { dialect, true, dialect == hostdb::Dialect::Server })
    {
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        ctx.conn = f.conn();
        ctx.user = kAdministrator;
        Provisioning::run(ctx, {});
        ctx.tables[0] = QStringLiteral("TMP_INPUTREC");
        ctx.tables[5] = QStringLiteral("TMP_GRADEDEPT");
        if (dialect == hostdb::Dialect::Server)
            exec("select * into TMP_INPUTREC from f_jijm where 1=0");
        messages->clear();
    }
    ~TplusFixture()
    {
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }
    void exec(const QString &sql, const hostdb::Params &p = {})
    {
        const auto r = f.conn()->exec(sql, p);
        ASSERT_TRUE(r.ok) << sql.toStdString() << ": " << r.describe().toStdString();
    }
    int count(const QString &sql, const hostdb::Params &p = {})
    {
        return tessik::GetSqli(sql, f.conn(), p);
    }
    ExtractResult fetch(const QDate &date, const QString &limit = QStringLiteral("0"),
                        const QString &account = kAccount)
    {
        ExtractRequest r;
        r.account = account;
        r.date = date;
        r.limitText = limit;
        r.serverNow = QDateTime(QDate::currentDate(), QTime(12, 0));
        return extract(ctx, r);
    }
    fixtures::HostFixture f;
    PluginContext ctx;
    std::shared_ptr<tessik::RecordingMessages> messages;
};

const QDate today() { return QDate::currentDate(); }

TEST(TplusExtraction, FirstFetchMakesTheTablesAndComesBackToTheHostDatabase)
{
    TplusFixture t;
    ASSERT_FALSE(tessik::TableExists("f_UFRKH", t.ctx.conn));
    const ExtractResult r = t.fetch(today());
    EXPECT_TRUE(r.read);
    EXPECT_EQ(t.ctx.conn->currentDatabase(), QStringLiteral("host"));
    // Two finished-goods vouchers today, three lines each; the purchase voucher stays out.
    EXPECT_EQ(t.count("select count(*) from f_UFRKH"), 2);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB"), 6);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where BusinessType<>'产成品入库'"), 0);
    EXPECT_TRUE(tessik::GetFieldExistCon("f_UFRKB", "state_id", t.ctx.conn));
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id is not null"), 0);
    EXPECT_EQ(erpAccounts(t.ctx.conn),
              (QStringList { QStringLiteral("演示账套"), QStringLiteral("分厂账套") }));
    // The same names as the ERP's; the department of the header is trimmed.
    EXPECT_EQ(t.ctx.conn->columns("f_UFRKH")->size(), 5);
}

TEST(TplusExtraction, ASecondFetchAddsOnlyNewVouchersAndLinesAndKeepsStates)
{
    TplusFixture t;
    t.fetch(today());
    t.exec("update f_UFRKB set state_id=3 where VoucherID=(select min(VoucherID) from f_UFRKB)");
    t.fetch(today());
    EXPECT_EQ(t.count("select count(*) from f_UFRKH"), 2);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB"), 6);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id=3"), 1);
    // A line added in the ERP to a voucher already fetched comes with the next fetch.
    auto erp = t.f.openDatabase("UFTData_001");
    ASSERT_TRUE(erp->exec("insert into ST_RDRecord_b (ID,idRDRecordDTO,idwarehouse,idinventory,"
                          "idunit,quantity,priuserdefnvc1) values (9001,1,1,1,1,55,'B级')")
                    .ok);
    erp.reset();
    const ExtractResult r = t.fetch(today());
    EXPECT_EQ(r.newHeaders, 0);
    EXPECT_EQ(r.newLines, 1);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where VoucherID=9001 and state_id is null"), 1);
    EXPECT_EQ(t.ctx.conn->currentDatabase(), QStringLiteral("host"));
}

struct LimitCase {
    const char *limit;
    int dayOffset;        // chosen date relative to today
    bool allowed;
    const char *message;  // part of the message, "" for none
    int movedBack;        // days before today the date moves to (when refused by the limit)
};

class TplusLimit : public ::testing::TestWithParam<LimitCase> { };

TEST_P(TplusLimit, DecidesWhetherTheDateIsRead)
{
    const LimitCase c = GetParam();
    TplusFixture t;
    const ExtractResult r = t.fetch(today().addDays(c.dayOffset), QString::fromUtf8(c.limit));
    EXPECT_EQ(r.read, c.allowed);
    EXPECT_EQ(tessik::TableExists("f_UFRKH", t.ctx.conn), c.allowed);
    if (*c.message) {
        EXPECT_TRUE(t.messages->contains(QString::fromUtf8(c.message)))
            << t.messages->texts().join('|').toStdString();
    } else {
        EXPECT_TRUE(t.messages->records.isEmpty());
    }
    if (c.movedBack > 0) {
        EXPECT_EQ(r.movedDate, today().addDays(-c.movedBack));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TplusLimit,
    ::testing::Values(LimitCase { "0", 1, true, "", 0 },
                      LimitCase { "00", 0, true, "", 0 },
                      LimitCase { "00", 1, false, "不能提前做00日内入库！！", 0 },
                      LimitCase { "2", 0, false, "不能提前做2日内入库！！", 2 },
                      LimitCase { "2", -3, true, "", 0 },
                      LimitCase { "abc", -3, false, "不是整数", 0 },
                      LimitCase { "1.5", -3, false, "不是整数", 0 }));

TEST(TplusExtraction, AQuoteInTheAccountNameFindsNothingAndChangesNothing)
{
    TplusFixture t;
    for (const QString &name : { QStringLiteral("演示账套'"),
                                 QStringLiteral("x' or '1'='1"),
                                 QStringLiteral("x'; drop table f_ijpn --") }) {
        EXPECT_EQ(accountDatabase(name, t.ctx.conn), QString());
        t.fetch(today(), "0", name);
        EXPECT_FALSE(tessik::TableExists("f_UFRKH", t.ctx.conn)) << name.toStdString();
        EXPECT_TRUE(tessik::TableExists("f_ijpn", t.ctx.conn));
        EXPECT_EQ(t.ctx.conn->currentDatabase(), QStringLiteral("host"));
    }
    EXPECT_EQ(bracketed("a]b"), QStringLiteral("[a]]b]"));
}

TEST(TplusExtraction, TheDesktopDatabaseIsRefused)
{
    TplusFixture t(hostdb::Dialect::Desktop);
    const ExtractResult r = t.fetch(today());
    EXPECT_FALSE(r.read);
    EXPECT_TRUE(t.messages->contains(kAccessRefusal));
}

TEST(TplusSummary, FreeLinesOfTheDateBecomeOneSummaryOnce)
{
    TplusFixture t;
    t.fetch(today());
    const double fetched = tessik::GetSqlFloat("select sum(ReceiveQuantity) from f_UFRKB", t.ctx.conn);
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ASSERT_GT(id, 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 1);
    EXPECT_EQ(tessik::GetSqlStr("select DJNO from f_UFRK_HZH", t.ctx.conn).size(), 12);
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select sum(ReceiveQuantity) from f_UFRK_HZB where RKHZ_ID=?",
                                         t.ctx.conn, { id }),
                     fetched);
    EXPECT_EQ(t.count("select count(*) from (select Warehouse,Department,InventoryCode,质量等级 from "
                      "f_UFRK_HZB group by Warehouse,Department,InventoryCode,质量等级) x"),
              t.count("select count(*) from f_UFRK_HZB"));
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id is null"), 0);
    EXPECT_FALSE(tessik::GetFieldExistCon("f_UFRK_HZB", "VoucherID", t.ctx.conn));
    EXPECT_TRUE(tessik::GetFieldExistCon("f_UFRK_HZH", "RKHZ_ZD", t.ctx.conn));
    // Nothing new: no second summary.
    t.fetch(today());
    EXPECT_EQ(summarise(t.ctx.conn, DateCondition::Equal, today()), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 1);
}

// Summary lines seen by the user, with three lines of known department/warehouse.
struct RightsCase {
    const char *departments;   // nullptr: no row
    const char *warehouses;
    StateFilter filter;
    int expected;
};

class TplusRights : public ::testing::TestWithParam<RightsCase> { };

TEST_P(TplusRights, FilterTheSummaryLines)
{
    const RightsCase c = GetParam();
    TplusFixture t;
    t.fetch(today());
    ensureSummaryTables(t.ctx.conn);
    t.exec("insert into f_UFRK_HZH (DJNO,VoucherDate) values ('X1',?)", { today() });
    const int id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
    const char *const rows[][3] = { { "缝制车间", "成品库", "" }, { "O'Brien车间", "成品库", "3" },
                                    { "裁剪车间", "半成品库", "" } };
    for (const auto &r : rows)
        t.exec("insert into f_UFRK_HZB (RKHZ_ID,Department,Warehouse,state_id,ReceiveQuantity) "
               "values (?,?,?,?,10)",
               { id, QString::fromUtf8(r[0]), QString::fromUtf8(r[1]),
                 *r[2] ? QVariant(3) : QVariant() });
    const QString user = QStringLiteral("张会计");
    if (c.departments)
        t.exec("insert into usermod (user_name,mod_type,mod_func,mod_script) values "
               "(?,'用友入库单','部门权限',?)",
               { user, *c.departments ? QVariant(QString::fromUtf8(c.departments)) : QVariant() });
    if (c.warehouses)
        t.exec("insert into usermod (user_name,mod_type,mod_func,mod_script) values "
               "(?,'用友入库单','库位权限',?)",
               { user, QString::fromUtf8(c.warehouses) });
    hostdb::Dataset ds;
    ds.setConnection(t.ctx.conn);
    ds.setSql(summaryLineSql(user, c.filter, t.ctx.conn));
    ds.setParam("RKHZ_ID", id);
    ASSERT_TRUE(ds.open()) << ds.lastError().describe().toStdString();
    EXPECT_EQ(ds.rowCount(), c.expected) << ds.sql().toStdString();
    // The administrator sees every line.
    ds.setSql(summaryLineSql(kAdministrator, StateFilter::All, t.ctx.conn));
    ds.setParam("RKHZ_ID", id);
    ASSERT_TRUE(ds.open());
    EXPECT_EQ(ds.rowCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, TplusRights,
    ::testing::Values(RightsCase { nullptr, nullptr, StateFilter::None, 0 },
                      RightsCase { nullptr, "成品库,半成品库", StateFilter::None, 0 },
                      RightsCase { "", "成品库", StateFilter::None, 0 },
                      RightsCase { "缝制车间,O'Brien车间,裁剪车间", "成品库", StateFilter::None, 2 },
                      RightsCase { "缝制车间,O'Brien车间,裁剪车间", "成品库,半成品库", StateFilter::All, 3 },
                      RightsCase { "缝制车间,O'Brien车间,裁剪车间", "成品库,半成品库", StateFilter::Open, 2 },
                      RightsCase { "缝制车间,O'Brien车间,裁剪车间", "成品库,半成品库", StateFilter::Done, 1 },
                      RightsCase { "O'Brien车间') or ('1'='1", "成品库", StateFilter::None, 0 }));

// The summary of today, opened as the header and line lists are.
struct Lists {
    hostdb::Dataset header;
    hostdb::Dataset lines;
    Lists(hostdb::Connection *conn, qint64 id)
    {
        header.setConnection(conn);
        header.setSql(QStringLiteral("select * from f_UFRK_HZH where RKHZ_ID=%1").arg(id));
        header.open();
        lines.setConnection(conn);
        lines.setSql(QStringLiteral("select * from f_UFRK_HZB where RKHZ_ID=%1 order by InventoryCode").arg(id));
        lines.open();
    }
};

TEST(TplusChoice, SummaryLinesMakeABatchWhoseQuantityIsTheSumOfTheChosenLines)
{
    TplusFixture t;
    t.fetch(today());
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ensureSummaryBatchColumn(t.ctx.conn);
    Lists l(t.ctx.conn, id);
    ASSERT_GE(l.lines.rowCount(), 2);
    const double q0 = l.lines.value(0, l.lines.fieldIndex("ReceiveQuantity")).toDouble();
    const double q1 = l.lines.value(1, l.lines.fieldIndex("ReceiveQuantity")).toDouble();
    const Selection s = chooseSummaryLines(t.ctx, &l.lines, { 0, 1 }, &l.header, {}, today());
    ASSERT_GT(s.groupId, 0) << t.messages->texts().join('|').toStdString();
    hostdb::QueryResult b = t.ctx.conn->query(
        "select GP_type,GP_Quantity,state_id,zhidan from F_GroupPW where GP_ID=?", { s.groupId });
    ASSERT_EQ(b.rows.size(), 1);
    EXPECT_EQ(b.rows[0][0].toInt(), 6);
    EXPECT_DOUBLE_EQ(b.rows[0][1].toDouble(), q0 + q1);
    EXPECT_EQ(b.rows[0][2].toInt(), 1);
    EXPECT_EQ(b.rows[0][3].toString(), kAdministrator);
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select ip_uuld from TMP_INPUTREC", t.ctx.conn), q0 + q1);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where GP_ID=?", { s.groupId }), 2);
    EXPECT_EQ(t.count("select count(*) from TMP_GRADEDEPT"), 2);
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select sum(ip_uuld) from TMP_GRADEDEPT", t.ctx.conn), q0 + q1);
}

TEST(TplusChoice, TheBatchsLinesChosenAgainRefillTheGradesUnlessWagesAreMade)
{
    TplusFixture t;
    t.fetch(today());
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ensureSummaryBatchColumn(t.ctx.conn);
    Lists l(t.ctx.conn, id);
    const Selection s = chooseSummaryLines(t.ctx, &l.lines, { 0, 1, 2 }, &l.header, {}, today());
    ASSERT_GT(s.groupId, 0);
    hostdb::Dataset mine;
    mine.setConnection(t.ctx.conn);
    mine.setSql(QStringLiteral("select * from f_UFRK_HZB where GP_ID=%1 order by InventoryCode").arg(s.groupId));
    ASSERT_TRUE(mine.open());
    ASSERT_EQ(mine.rowCount(), 3);
    const int q = mine.fieldIndex("ReceiveQuantity");
    const double two = mine.value(0, q).toDouble() + mine.value(2, q).toDouble();
    EXPECT_TRUE(chooseBatchLinesAgain(t.ctx, &mine, { 0, 2 }, s.groupId));
    EXPECT_EQ(t.count("select count(*) from TMP_GRADEDEPT"), 2);
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select ip_uuld from TMP_INPUTREC", t.ctx.conn), two);
    t.exec("update F_GroupPW set state_id=5 where GP_ID=?", { s.groupId });
    EXPECT_FALSE(chooseBatchLinesAgain(t.ctx, &mine, { 0 }, s.groupId));
    EXPECT_TRUE(t.messages->contains("已经生成工资数据，不准变更！！"));
    EXPECT_EQ(t.count("select count(*) from TMP_GRADEDEPT"), 2);
}

TEST(TplusChoice, ALineAlreadySharedOutRefusesTheWholeChoice)
{
    TplusFixture t;
    t.fetch(today());
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ensureSummaryBatchColumn(t.ctx.conn);
    Lists l(t.ctx.conn, id);
    l.lines.setCurrentRow(1);
    l.lines.edit();
    l.lines.setValue("state_id", 3);
    ASSERT_TRUE(l.lines.post());
    EXPECT_EQ(chooseSummaryLines(t.ctx, &l.lines, { 0, 1 }, &l.header, {}, today()).groupId, 0);
    EXPECT_TRUE(t.messages->contains("所选产品入库已经分摊，请选择未分摊单据。"));
    EXPECT_EQ(t.count("select count(*) from F_GroupPW"), 0);
    EXPECT_EQ(chooseSummaryLines(t.ctx, &l.lines, {}, &l.header, {}, today()).groupId, 0);
    EXPECT_TRUE(t.messages->contains("至少选择一条要处理的入库产品。"));
}

TEST(TplusChoice, AProductUnknownToTheHostIsAddedOrAskedFor)
{
    for (const bool autoAdd : { false, true }) {
        TplusFixture t;
        t.fetch(today().addDays(-1));
        const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today().addDays(-1));
        Lists l(t.ctx.conn, id);
        t.exec("update f_UFRK_HZB set InventoryCode='CP099',Inventory=N'新款风衣',"
               "Specification=N'XXL码'");
        l.lines.refresh();
        const Selection s = chooseSummaryLines(t.ctx, &l.lines, { 0 }, &l.header,
                                               ChooseOptions { true, autoAdd }, today());
        EXPECT_TRUE(s.productMissing);
        EXPECT_EQ(s.groupId, 0);
        EXPECT_EQ(t.count("select count(*) from f_ijpn where ip_no='CP099' and ip_gvge=N'XXL码'"),
                  autoAdd ? 1 : 0);
        EXPECT_TRUE(t.messages->contains(autoAdd ? QStringLiteral("无此产品信息，已自动新增")
                                                 : QStringLiteral("请添加此产品相关工序。CP099 新款风衣")));
    }
}

TEST(TplusChoice, AVoucherLineBecomesABatchOnceAndNamesItsBatchAfterwards)
{
    TplusFixture t;
    t.fetch(today());
    hostdb::Dataset header, lines;
    header.setConnection(t.ctx.conn);
    header.setSql("select * from f_UFRKH order by VoucherCode");
    ASSERT_TRUE(header.open());
    lines.setConnection(t.ctx.conn);
    lines.setSql("select * from f_UFRKB order by VoucherID");
    ASSERT_TRUE(lines.open());
    const QVariant voucherId = lines.value("VoucherID");
    const qint64 gp = chooseVoucherLine(t.ctx, &lines, &header, today());
    ASSERT_GT(gp, 0);
    EXPECT_EQ(t.count("select state_id from f_UFRKB where VoucherID=?", { voucherId }), 3);
    EXPECT_EQ(batchOfVoucherLine(voucherId, t.ctx.conn), gp);
    EXPECT_TRUE(batchDateOfVoucherLine(voucherId, t.ctx.conn).isValid());
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select GP_Quantity from F_GroupPW where GP_ID=?",
                                         t.ctx.conn, { gp }),
                     lines.value("ReceiveQuantity").toDouble());
}

TEST(TplusMenu, MergingBAndCMovesCsLinesIntoBAndLeavesA)
{
    TplusFixture t;
    t.fetch(today());
    ensureSummaryTables(t.ctx.conn);
    for (int i = 1; i <= 3; ++i) {
        t.exec("insert into f_UFRK_HZH (DJNO,VoucherDate) values (?,?)", { QString("H%1").arg(i), today() });
        const int id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
        t.exec("insert into f_UFRK_HZB (RKHZ_ID,ReceiveQuantity) values (?,?)", { id, i });
    }
    hostdb::Dataset headers;
    headers.setConnection(t.ctx.conn);
    headers.setSql("select * from f_UFRK_HZH order by DJNO");
    ASSERT_TRUE(headers.open());
    const int a = headers.value(0, 0).toInt(), b = headers.value(1, 0).toInt(), c = headers.value(2, 0).toInt();
    mergeSummaries(&headers, { 1, 2 }, t.ctx.conn);
    EXPECT_TRUE(t.messages->contains("合并完成。"));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { a }), 1);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { b }), 2);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { c }), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 3);
}

TEST(TplusMenu, AnAbnormalVoucherWithUsedLinesStaysTheOthersGo)
{
    TplusFixture t;
    t.fetch(today());
    hostdb::Dataset headers;
    headers.setConnection(t.ctx.conn);
    headers.setSql("select * from f_UFRKH order by VoucherCode");
    ASSERT_TRUE(headers.open());
    const QString used = headers.value(0, headers.fieldIndex("VoucherCode")).toString();
    t.exec("update f_UFRKB set state_id=3 where VoucherCode=? and VoucherID=(select min(VoucherID) "
           "from f_UFRKB where VoucherCode=?)", { used, used });
    EXPECT_EQ(deleteAbnormalVouchers(&headers, { 0, 1 }, t.ctx.conn), 1);
    EXPECT_TRUE(t.messages->contains("此数据存在已分摊的工资，不能删除！！！"));
    EXPECT_EQ(t.count("select count(*) from f_UFRKH"), 1);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where VoucherCode=?", { used }), 3);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB"), 3);
    // The deleted voucher comes back with the next fetch, its lines free.
    t.fetch(today());
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id is null"), 5);
}

TEST(TplusMenu, OnlyImportedLinesAndSummariesWithoutSharedLinesAreDeleted)
{
    TplusFixture t;
    t.fetch(today());
    ensureSummaryTables(t.ctx.conn);
    t.exec("insert into f_UFRK_HZH (DJNO,VoucherDate) values ('I1',?)", { today() });
    const int id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
    for (const QVariant &state : { QVariant(2), QVariant(), QVariant(2), QVariant(3) })
        t.exec("insert into f_UFRK_HZB (RKHZ_ID,state_id,ReceiveQuantity) values (?,?,1)", { id, state });
    hostdb::Dataset lines;
    lines.setConnection(t.ctx.conn);
    lines.setSql("select * from f_UFRK_HZB");
    ASSERT_TRUE(lines.open());
    EXPECT_EQ(deleteImportedLines(&lines, { 0, 1, 2 }), 2);
    EXPECT_TRUE(t.messages->contains("ERP数据无法删除！！！"));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB"), 2);
    hostdb::Dataset headers;
    headers.setConnection(t.ctx.conn);
    headers.setSql("select * from f_UFRK_HZH");
    ASSERT_TRUE(headers.open());
    EXPECT_FALSE(deleteImportedSummary(&headers));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 1);
    t.exec("update f_UFRK_HZB set state_id=2 where state_id=3");
    EXPECT_TRUE(deleteImportedSummary(&headers));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB"), 1);   // the ERP line stays
}

} // namespace
