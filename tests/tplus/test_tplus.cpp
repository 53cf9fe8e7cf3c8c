// Stock-in vouchers from the ERP: extraction, summaries, rights, choosing lines, merging and
// deletions, on the demo ERP of the fixture.
#include <fixtures/hostfixture.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <schema/provisioning.h>
#include <tplus/tplusrules.h>

#include <QDate>

#include <tuple>

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::tplus;

namespace {

// One of the two accounts the demo ERP offers, and the one fetch() reads unless a test names
// another.
const QString kAccount = QStringLiteral("演示账套");

// A provisioned host database with the demo ERP beside it, and recorders for messages and
// progress. Most tests follow the same path: fetch() copies vouchers into f_UFRKH and f_UFRKB,
// summarise() groups the free lines into f_UFRK_HZH and f_UFRK_HZB, and a choice turns summary
// lines into a batch in F_GroupPW.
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
        // The working tables the rules write to: the input record of the batch and its grade rows.
        // The tests read both back under these names, so the two places have to agree.
        ctx.tables[0] = QStringLiteral("TMP_INPUTREC");
        ctx.tables[5] = QStringLiteral("TMP_GRADEDEPT");
        // The condition 1=0 copies the columns of f_jijm and none of its rows. TMP_GRADEDEPT is
        // not made here but left to the code under test.
        if (dialect == hostdb::Dialect::Server)
            exec("select * into TMP_INPUTREC from f_jijm where 1=0");
        messages->clear();
    }
    ~TplusFixture()
    {
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }
    // A failed statement is reported with the engine's description. The assertion ends this helper
    // only, so the calling test goes on and is marked as failed.
    void exec(const QString &sql, const hostdb::Params &p = {})
    {
        const auto r = f.conn()->exec(sql, p);
        ASSERT_TRUE(r.ok) << sql.toStdString() << ": " << r.describe().toStdString();
    }
    // Gives the first value of a query as an integer. The tests also use it for ids, states and
    // whole quantities, not just for counts.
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
        // The server's time is passed in as noon of the current day, so the day limit does not
        // depend on the hour at which the tests run.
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
    // The tables must be absent beforehand, otherwise the checks below would not show that the
    // fetch made them.
    ASSERT_FALSE(tessik::TableExists("f_UFRKH", t.ctx.conn));
    const ExtractResult r = t.fetch(today());
    EXPECT_TRUE(r.read);
    // The ERP's data lies in another database of the same server. Statements that follow a fetch
    // name host tables without a database, so the connection has to be back on the host's.
    EXPECT_EQ(t.ctx.conn->currentDatabase(), QStringLiteral("host"));
    // Two finished-goods vouchers today, three lines each; the purchase voucher stays out.
    EXPECT_EQ(t.count("select count(*) from f_UFRKH"), 2);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB"), 6);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where BusinessType<>'产成品入库'"), 0);
    EXPECT_TRUE(tessik::GetFieldExistCon("f_UFRKB", "state_id", t.ctx.conn));
    // A null state_id marks a line as free. summarise() takes such lines and sets them to 3.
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
    // In f_UFRKB, VoucherID is the id of the ERP line and not of the voucher, which VoucherCode
    // names. That is why the update reaches a single line and the count below is 1.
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
    // Closes the second connection before the ERP is read again.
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

// Carries the cases listed below. A fixture is built for each of them, so whether the tables exist
// depends on that case's fetch alone.
class TplusLimit : public ::testing::TestWithParam<LimitCase> { };

TEST_P(TplusLimit, DecidesWhetherTheDateIsRead)
{
    const LimitCase c = GetParam();
    TplusFixture t;
    const ExtractResult r = t.fetch(today().addDays(c.dayOffset), QString::fromUtf8(c.limit));
    EXPECT_EQ(r.read, c.allowed);
    // A refused date must not leave even empty tables behind.
    EXPECT_EQ(tessik::TableExists("f_UFRKH", t.ctx.conn), c.allowed);
    if (*c.message) {
        EXPECT_TRUE(t.messages->contains(QString::fromUtf8(c.message)))
            << t.messages->texts().join('|').toStdString();
    } else {
        EXPECT_TRUE(t.messages->records.isEmpty());
    }
    // A zero means that the moved date is not checked for this case.
    if (c.movedBack > 0) {
        EXPECT_EQ(r.movedDate, today().addDays(-c.movedBack));
    }
}

// "0" switches the limit off, so even tomorrow is read, while "00" is a limit of zero days that
// allows today and refuses tomorrow. With "2", today is refused and the date moves to two days
// ago, and three days ago is allowed. A text that is no whole number is refused even for an old
// date.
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
    // Each name would change the meaning of a statement it was pasted into. As a parameter it is
    // just an account that does not exist, so nothing is read and f_ijpn is still there
    // afterwards.
    for (const QString &name : { QStringLiteral("演示账套'"),
                                 QStringLiteral("x' or '1'='1"),
                                 QStringLiteral("x'; drop table f_ijpn --") }) {
        EXPECT_EQ(accountDatabase(name, t.ctx.conn), QString());
        t.fetch(today(), "0", name);
        EXPECT_FALSE(tessik::TableExists("f_UFRKH", t.ctx.conn)) << name.toStdString();
        EXPECT_TRUE(tessik::TableExists("f_ijpn", t.ctx.conn));
        EXPECT_EQ(t.ctx.conn->currentDatabase(), QStringLiteral("host"));
    }
    // Within a bracketed name a closing bracket is written twice, so a]b becomes [a]]b].
    EXPECT_EQ(bracketed("a]b"), QStringLiteral("[a]]b]"));
}

TEST(TplusExtraction, TheDesktopDatabaseIsRefused)
{
    // The extraction has to refuse by itself, with the refusal text, before it reads anything.
    TplusFixture t(hostdb::Dialect::Desktop);
    const ExtractResult r = t.fetch(today());
    EXPECT_FALSE(r.read);
    EXPECT_TRUE(t.messages->contains(kAccessRefusal));
}

TEST(TplusSummary, FreeLinesOfTheDateBecomeOneSummaryOnce)
{
    TplusFixture t;
    t.fetch(today());
    // Taken before summarising and compared with the sum of the summary lines, so a line left out
    // or added twice would show.
    const double fetched = tessik::GetSqlFloat("select sum(ReceiveQuantity) from f_UFRKB", t.ctx.conn);
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ASSERT_GT(id, 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 1);
    EXPECT_EQ(tessik::GetSqlStr("select DJNO from f_UFRK_HZH", t.ctx.conn).size(), 12);
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select sum(ReceiveQuantity) from f_UFRK_HZB where RKHZ_ID=?",
                                         t.ctx.conn, { id }),
                     fetched);
    // Grouping the summary lines once more by their key must not reduce their number. If two lines
    // had the same warehouse, department, product and grade, the left side would be smaller.
    EXPECT_EQ(t.count("select count(*) from (select Warehouse,Department,InventoryCode,质量等级 from "
                      "f_UFRK_HZB group by Warehouse,Department,InventoryCode,质量等级) x"),
              t.count("select count(*) from f_UFRK_HZB"));
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id is null"), 0);
    // A summary line can stand for lines of several vouchers, so it carries no single voucher
    // line's id.
    EXPECT_FALSE(tessik::GetFieldExistCon("f_UFRK_HZB", "VoucherID", t.ctx.conn));
    EXPECT_TRUE(tessik::GetFieldExistCon("f_UFRK_HZH", "RKHZ_ZD", t.ctx.conn));
    // Nothing new: no second summary.
    t.fetch(today());
    // Zero means that there was nothing free to summarise, and no header is written in that case.
    EXPECT_EQ(summarise(t.ctx.conn, DateCondition::Equal, today()), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 1);
}

TEST(TplusSummary, MarksOnlyTheLinesOfTheDateItSummarises)
{
    TplusFixture t;
    t.fetch(today());
    t.fetch(today().addDays(-1));
    // Counts the voucher lines of whatever day is bound to it. Further down the same text is used
    // with today's date as well.
    const QString yesterday = QStringLiteral("select count(*) from f_UFRKB where VoucherCode in (select "
                                             "VoucherCode from f_UFRKH where datediff(day, ?, VoucherDate)=0)");
    const int before = t.count(yesterday, { today().addDays(-1) });
    // With no lines for yesterday the comparison below would be 0 with 0 and prove nothing.
    ASSERT_GT(before, 0);
    ASSERT_GT(summarise(t.ctx.conn, DateCondition::Equal, today()), 0);
    EXPECT_EQ(t.count(yesterday + " and state_id is null", { today().addDays(-1) }), before);
    EXPECT_EQ(t.count(yesterday + " and state_id is null", { today() }), 0);
    // The summary holds today's quantities only.
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select sum(ReceiveQuantity) from f_UFRK_HZB", t.ctx.conn),
                     tessik::GetSqlFloat("select sum(ReceiveQuantity) from f_UFRKB where state_id=3",
                                         t.ctx.conn));
}

TEST(TplusSummary, GroupsBySpecificationToo)
{
    TplusFixture t;
    t.fetch(today());
    // Two more lines of one product and grade in one warehouse and department, told apart by
    // their specification only.
    for (const auto &[id, spec, quantity] : { std::tuple { 9801, "S码", 11 }, std::tuple { 9802, "XXL码", 13 } })
        t.exec("insert into f_UFRKB (VoucherCode,Warehouse,[质量等级],Department,InventoryCode,Inventory,"
               "Specification,ReceiveQuantity,VoucherID) select VoucherCode,Warehouse,[质量等级],Department,"
               "InventoryCode,Inventory,?,?,? from f_UFRKB where VoucherID=(select min(VoucherID) from f_UFRKB)",
               { QString::fromUtf8(spec), quantity, id });
    ASSERT_GT(summarise(t.ctx.conn, DateCondition::Equal, today()), 0);
    // Grouped without the specification, the 11 and the 13 would be added up in one line, and
    // neither value would be found on its own.
    EXPECT_EQ(t.count("select ReceiveQuantity from f_UFRK_HZB where Specification=N'S码'"), 11);
    EXPECT_EQ(t.count("select ReceiveQuantity from f_UFRK_HZB where Specification=N'XXL码'"), 13);
    EXPECT_EQ(t.count("select count(*) from (select Warehouse,Department,InventoryCode,Inventory,"
                      "Specification,[质量等级] from f_UFRK_HZB group by Warehouse,Department,"
                      "InventoryCode,Inventory,Specification,[质量等级]) x"),
              t.count("select count(*) from f_UFRK_HZB"));
}

// The state filter over one summary with a free, an imported and a shared-out line.
struct FilterCase {
    StateFilter filter;
    const char *states;   // the states of the lines shown, in order
};

class TplusStateFilter : public ::testing::TestWithParam<FilterCase> { };

TEST_P(TplusStateFilter, ShowsTheLinesOfItsState)
{
    const FilterCase c = GetParam();
    TplusFixture t;
    t.fetch(today());
    // Makes the summary tables without summarising, so the summary holds just the three lines
    // inserted below.
    ensureSummaryTables(t.ctx.conn);
    t.exec("insert into f_UFRK_HZH (DJNO,VoucherDate) values ('F1',?)", { today() });
    const int id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
    // One line free, one imported with state 2 and one shared out with state 3.
    for (const QVariant &state : { QVariant(), QVariant(2), QVariant(3) })
        t.exec("insert into f_UFRK_HZB (RKHZ_ID,state_id,ReceiveQuantity) values (?,?,1)", { id, state });
    hostdb::Dataset ds;
    ds.setConnection(t.ctx.conn);
    // Null sorts first on this engine, so the complete list reads "-23". The order is added here
    // because the expected text depends on it.
    ds.setSql(summaryLineSql(kAdministrator, c.filter, t.ctx.conn) + " order by state_id");
    ds.setParam("RKHZ_ID", id);
    ASSERT_TRUE(ds.open()) << ds.lastError().describe().toStdString();
    QString shown;
    for (int r = 0; r < ds.rowCount(); ++r) {
        const QVariant state = ds.value(r, ds.fieldIndex("state_id"));
        // Writes the states of the rows shown as one short text, with a dash for null, so a single
        // comparison covers which lines appear and how many.
        shown += state.isNull() ? QStringLiteral("-") : state.toString();
    }
    EXPECT_EQ(shown, QString::fromLatin1(c.states));
}

// Open shows lines with a null state only, so the imported line with state 2 appears under neither
// Open nor Done. None and All both show the three lines.
INSTANTIATE_TEST_SUITE_P(Cases, TplusStateFilter,
    ::testing::Values(FilterCase { StateFilter::None, "-23" }, FilterCase { StateFilter::Open, "-" },
                      FilterCase { StateFilter::Done, "3" }, FilterCase { StateFilter::All, "-23" }));

// Summary lines seen by the user, with three lines of known department/warehouse.
struct RightsCase {
    // An empty string stands for a row whose script is null, which is what the rights dialog
    // stores when nothing is ticked. nullptr leaves the row out altogether.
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
    // The third column is the state: empty for a free line, anything else for state 3. The quote
    // in O'Brien车间 checks that a granted name is found whatever characters it has.
    const char *const rows[][3] = { { "缝制车间", "成品库", "" }, { "O'Brien车间", "成品库", "3" },
                                    { "裁剪车间", "半成品库", "" } };
    for (const auto &r : rows)
        t.exec("insert into f_UFRK_HZB (RKHZ_ID,Department,Warehouse,state_id,ReceiveQuantity) "
               "values (?,?,?,?,10)",
               { id, QString::fromUtf8(r[0]), QString::fromUtf8(r[1]),
                 *r[2] ? QVariant(3) : QVariant() });
    const QString user = QStringLiteral("张会计");
    // Writes the scripts directly into usermod, so the filter is tested without the dialog or its
    // save function.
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

// Both rights are needed, so a missing or empty one gives 0 lines. With three departments and 成品库
// alone, the first two lines are left. With both warehouses, Open gives the two free lines and
// Done the O'Brien line. The last text remains a department name that matches no line instead of
// widening the condition.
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
    // Opens both lists once. They show what was stored at that moment until they are refreshed or
    // a rule refreshes them, which the tests on outdated lists rely on. Sorting by InventoryCode
    // fixes which line a row number means, and the tests pass row numbers.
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
    // Adds the GP_ID column to the summary lines. It comes before the lists are opened, so that
    // their "select *" includes the column.
    ensureSummaryBatchColumn(t.ctx.conn);
    Lists l(t.ctx.conn, id);
    ASSERT_GE(l.lines.rowCount(), 2);
    const double q0 = l.lines.value(0, l.lines.fieldIndex("ReceiveQuantity")).toDouble();
    const double q1 = l.lines.value(1, l.lines.fieldIndex("ReceiveQuantity")).toDouble();
    // The braces hold row numbers of the line list, not ids. A groupId of 0 in the result means
    // that no batch was made.
    const Selection s = chooseSummaryLines(t.ctx, &l.lines, { 0, 1 }, &l.header, {}, today());
    ASSERT_GT(s.groupId, 0) << t.messages->texts().join('|').toStdString();
    hostdb::QueryResult b = t.ctx.conn->query(
        "select GP_type,GP_Quantity,state_id,zhidan from F_GroupPW where GP_ID=?", { s.groupId });
    ASSERT_EQ(b.rows.size(), 1);
    EXPECT_EQ(b.rows[0][0].toInt(), 6);
    EXPECT_DOUBLE_EQ(b.rows[0][1].toDouble(), q0 + q1);
    EXPECT_EQ(b.rows[0][2].toInt(), 1);
    EXPECT_EQ(b.rows[0][3].toString(), kAdministrator);
    // The sum has to agree in three places: the batch, the input record and the grade rows, which
    // come one for each chosen line.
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
    // Reads the lines that carry the batch's id, as the batch's own list does. Rows 0 and 2 are
    // then chosen from its three.
    mine.setSql(QStringLiteral("select * from f_UFRK_HZB where GP_ID=%1 order by InventoryCode").arg(s.groupId));
    ASSERT_TRUE(mine.open());
    ASSERT_EQ(mine.rowCount(), 3);
    const int q = mine.fieldIndex("ReceiveQuantity");
    const double two = mine.value(0, q).toDouble() + mine.value(2, q).toDouble();
    EXPECT_TRUE(chooseBatchLinesAgain(t.ctx, &mine, { 0, 2 }, s.groupId));
    // Two rows and not five: the grade rows are refilled with the new choice, not added to those
    // of the first.
    EXPECT_EQ(t.count("select count(*) from TMP_GRADEDEPT"), 2);
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select ip_uuld from TMP_INPUTREC", t.ctx.conn), two);
    // State 5 stands for a batch whose wages are made. The refusal has to come before the grade
    // rows are touched, so there are still two of them below.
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
    // Changes the line through the list itself, so the list and the database agree that it is
    // shared out. The case where they differ is tested separately below.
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

TEST(TplusChoice, TwoProductsGiveTheLastChosenLinesProductAndTheSumOfAllLines)
{
    TplusFixture t;
    t.fetch(today());
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ensureSummaryBatchColumn(t.ctx.conn);
    Lists l(t.ctx.conn, id);
    const int code = l.lines.fieldIndex("InventoryCode");
    const int last = l.lines.rowCount() - 1;
    // The list is sorted by product code, so its first and last lines differ as soon as the
    // summary has two products.
    ASSERT_NE(l.lines.value(0, code), l.lines.value(last, code));
    const int q = l.lines.fieldIndex("ReceiveQuantity");
    const double sum = l.lines.value(0, q).toDouble() + l.lines.value(last, q).toDouble();
    const Selection s = chooseSummaryLines(t.ctx, &l.lines, { 0, last }, &l.header, {}, today());
    ASSERT_GT(s.groupId, 0) << t.messages->texts().join('|').toStdString();
    const auto input = t.ctx.conn->query("select ip_no,ip_name,ip_gvge,ip_uuld from TMP_INPUTREC");
    ASSERT_EQ(input.rows.size(), 1);
    // The input record has room for one product. It takes code, name and specification from the
    // line chosen last, and the quantity from both lines together.
    EXPECT_EQ(input.rows[0][0], l.lines.value(last, code));
    EXPECT_EQ(input.rows[0][1], l.lines.value(last, l.lines.fieldIndex("Inventory")));
    EXPECT_EQ(input.rows[0][2], l.lines.value(last, l.lines.fieldIndex("Specification")));
    EXPECT_DOUBLE_EQ(input.rows[0][3].toDouble(), sum);
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select GP_Quantity from F_GroupPW where GP_ID=?", t.ctx.conn,
                                         { s.groupId }),
                     sum);
}

// Another window's list of today's summary: as it was read, older than what is stored.
struct StaleList {
    // Holds its own pair of lists beside those of the test, so that two windows on the same
    // summary can differ in what they have read.
    StaleList(TplusFixture &t, qint64 summary)
        : lists(t.ctx.conn, summary)
    {
    }
    Lists lists;
};

TEST(TplusChoice, ALineUsedSinceTheListWasReadIsRefusedByItsStoredState)
{
    TplusFixture t;
    t.fetch(today());
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ensureSummaryBatchColumn(t.ctx.conn);
    Lists l(t.ctx.conn, id);
    // Shared out meanwhile (another window's 计算分摊): the list still shows it free.
    t.exec("update f_UFRK_HZB set state_id=3 where RKHZ_ID=? and InventoryCode=?",
           { id, l.lines.value(1, l.lines.fieldIndex("InventoryCode")) });
    // Makes sure that the list is out of date: it shows a free line where the database holds state
    // 3. Otherwise the refusal below would not prove that the stored state was asked for.
    ASSERT_TRUE(l.lines.value(1, l.lines.fieldIndex("state_id")).isNull());
    EXPECT_EQ(chooseSummaryLines(t.ctx, &l.lines, { 0, 1 }, &l.header, {}, today()).groupId, 0);
    EXPECT_EQ(t.messages->texts(), QStringList { kUsedLineText });
    EXPECT_EQ(t.count("select count(*) from F_GroupPW"), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where GP_ID is not null"), 0);
    // The list now shows what is stored.
    EXPECT_EQ(l.lines.value(1, l.lines.fieldIndex("state_id")).toInt(), 3);
}

// A line another batch holds, by that batch's state: taken over while the batch only chose it,
// refused (naming the batch) once it has confirmed output, refused as used once shared out.
struct HolderCase {
    const char *name;
    // Used as the batch's state_id, except for 0, which deletes the batch and leaves its id in the
    // lines.
    int holderState;      // 0: the holder was deleted
    int lineState;        // the line's state_id (0: none, 2: imported)
    bool taken;
    // Whether the refusal has to contain the number of the batch that holds the line.
    bool namesHolder;
};

class TplusHeldLine : public ::testing::TestWithParam<HolderCase> { };

TEST_P(TplusHeldLine, IsTakenOverOrRefused)
{
    const HolderCase c = GetParam();
    TplusFixture t;
    t.fetch(today());
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ensureSummaryBatchColumn(t.ctx.conn);
    // Done before the lists are read, so the first choice also sees imported lines.
    if (c.lineState == 2)
        t.exec("update f_UFRK_HZB set state_id=2");   // as lines of an imported summary
    Lists l(t.ctx.conn, id);
    const Selection first = chooseSummaryLines(t.ctx, &l.lines, { 0, 1 }, &l.header, {}, today());
    ASSERT_GT(first.groupId, 0) << t.messages->texts().join('|').toStdString();
    // Read now, because one group of cases deletes the batch and the refusal text is built from
    // this number.
    const QString holderNo = tessik::GetSqlStr("select GP_NO from F_GroupPW where GP_ID=?", t.ctx.conn,
                                               { first.groupId });
    if (c.holderState == 0)
        t.exec("delete from F_GroupPW where GP_ID=?", { first.groupId });
    else
        t.exec("update F_GroupPW set state_id=? where GP_ID=?", { c.holderState, first.groupId });
    if (c.lineState == 3)
        t.exec("update f_UFRK_HZB set state_id=3 where GP_ID=?", { first.groupId });
    t.messages->clear();
    // Another window chooses one of the lines with the list it read before.
    StaleList other(t, id);
    // The second list knows the first batch's id and the line's state, so the outcome depends on
    // the state of the batch that holds the line and not on an outdated list.
    other.lists.lines.refresh();
    const Selection second
        = chooseSummaryLines(t.ctx, &other.lists.lines, { 1, 2 }, &other.lists.header, {}, today());
    EXPECT_EQ(second.groupId > 0, c.taken) << t.messages->texts().join('|').toStdString();
    const int held = t.count("select count(*) from f_UFRK_HZB where GP_ID=?", { first.groupId });
    if (c.taken) {
        EXPECT_TRUE(t.messages->records.isEmpty()) << t.messages->texts().join('|').toStdString();
        EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where GP_ID=?", { second.groupId }), 2);
        EXPECT_EQ(held, c.holderState == 0 ? 1 : 1);
        // The batch that gave a line up shares nothing out.
        if (c.holderState != 0) {
            // The first batch was made with two lines and is left with one, so its quantity no
            // longer stands for the lines that carry its id.
            EXPECT_FALSE(batchHoldsItsLines(t.ctx.conn, first.groupId));
        }
        EXPECT_TRUE(batchHoldsItsLines(t.ctx.conn, second.groupId));
    } else {
        // The complete list of messages is compared, so a second message beside the refusal would
        // fail as well.
        EXPECT_EQ(t.messages->texts(),
                  QStringList { c.namesHolder ? heldLineText(holderNo) : kUsedLineText });
        EXPECT_TRUE(c.namesHolder == t.messages->contains(holderNo));
        EXPECT_EQ(held, 2);
        // A refused choice must not leave a batch header without lines.
        EXPECT_EQ(t.count("select count(*) from F_GroupPW where GP_ID<>?", { first.groupId }), 0);
        EXPECT_TRUE(batchHoldsItsLines(t.ctx.conn, first.groupId));
    }
}

// A holder in state 1 or a deleted one gives the line up. States 2 and 4 keep it, and the refusal
// names the batch. In the last two cases the line itself has state 3, and the text for a used line
// is given instead.
INSTANTIATE_TEST_SUITE_P(Cases, TplusHeldLine,
    ::testing::Values(HolderCase { "chosen only", 1, 0, true, false },
                      HolderCase { "holder deleted", 0, 0, true, false },
                      HolderCase { "imported, chosen only", 1, 2, true, false },
                      HolderCase { "imported, holder deleted", 0, 2, true, false },
                      HolderCase { "confirmed", 2, 0, false, true },
                      HolderCase { "imported, confirmed", 2, 2, false, true },
                      HolderCase { "estimated", 4, 0, false, true },
                      HolderCase { "shared out", 3, 3, false, false },
                      HolderCase { "paid", 5, 3, false, false }),
    [](const ::testing::TestParamInfo<HolderCase> &info) {
        // googletest allows only letters, digits and underscores in these names, so "imported,
        // confirmed" becomes "imported_confirmed".
        QString n = QString::fromLatin1(info.param.name);
        n.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
        return n.toStdString();
    });

TEST(TplusChoice, ABatchHoldsItsLinesUntilOneIsTakenAway)
{
    TplusFixture t;
    t.fetch(today());
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ensureSummaryBatchColumn(t.ctx.conn);
    Lists l(t.ctx.conn, id);
    const qint64 gp = chooseSummaryLines(t.ctx, &l.lines, { 0, 1, 2 }, &l.header, {}, today()).groupId;
    ASSERT_GT(gp, 0);
    EXPECT_TRUE(batchHoldsItsLines(t.ctx.conn, gp));
    // A further line the batch takes later (the confirmation's choice) keeps it whole.
    l.lines.refresh();
    // Passes the batch's own three lines together with a new one. The batch then counts as whole
    // with four lines, although it was made with three.
    ASSERT_TRUE(fillGradeQuantities(t.ctx, &l.lines, { 0, 1, 2, 3 }, gp));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where GP_ID=?", { gp }), 4);
    EXPECT_TRUE(batchHoldsItsLines(t.ctx.conn, gp));
    t.exec("update f_UFRK_HZB set GP_ID=null where GP_ID=? and InventoryCode=?",
           { gp, l.lines.value(0, l.lines.fieldIndex("InventoryCode")) });
    EXPECT_FALSE(batchHoldsItsLines(t.ctx.conn, gp));
    // A batch with no lines at all does not count as holding them either.
    t.exec("update f_UFRK_HZB set GP_ID=null");
    EXPECT_FALSE(batchHoldsItsLines(t.ctx.conn, gp));
}

TEST(TplusChoice, AnExistingBatchTakesOnlyFreeLinesAndItsOwnAllOrNone)
{
    TplusFixture t;
    t.fetch(today());
    const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today());
    ensureSummaryBatchColumn(t.ctx.conn);
    Lists l(t.ctx.conn, id);
    const qint64 a = chooseSummaryLines(t.ctx, &l.lines, { 0 }, &l.header, {}, today()).groupId;
    const qint64 b = chooseSummaryLines(t.ctx, &l.lines, { 1 }, &l.header, {}, today()).groupId;
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // b only chose its line: a new choice could take it over, a further line of a cannot.
    QString refusal;
    EXPECT_FALSE(fillGradeQuantities(t.ctx, &l.lines, { 0, 1, 2 }, a, &refusal));
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where GP_ID=?", { a }), 1);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where GP_ID=?", { b }), 1);
    EXPECT_EQ(t.count("select count(*) from TMP_GRADEDEPT"), 1);   // b's row, left as it was
    EXPECT_TRUE(fillGradeQuantities(t.ctx, &l.lines, { 0, 2 }, a, &refusal));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where GP_ID=?", { a }), 2);
    EXPECT_EQ(t.count("select count(*) from TMP_GRADEDEPT"), 2);
    // The batch's own list chosen again: a line taken away meanwhile refuses it.
    hostdb::Dataset mine;
    mine.setConnection(t.ctx.conn);
    mine.setSql(QStringLiteral("select * from f_UFRK_HZB where GP_ID=%1 order by InventoryCode").arg(a));
    ASSERT_TRUE(mine.open());
    ASSERT_EQ(mine.rowCount(), 2);
    // Gives one of a's lines to b after the list was read. The list still shows two lines of a,
    // but the stored batch id of one has changed.
    t.exec("update f_UFRK_HZB set GP_ID=? where GP_ID=? and InventoryCode=?",
           { b, a, mine.value(1, mine.fieldIndex("InventoryCode")) });
    t.messages->clear();
    // Here the lines have to carry the batch's id already: a line that has gone to another batch
    // is reported as changed and is not taken back.
    EXPECT_FALSE(chooseBatchLinesAgain(t.ctx, &mine, { 0, 1 }, a));
    EXPECT_EQ(t.messages->texts(), QStringList { kChangedLineText });
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where GP_ID=?", { a }), 1);
}

TEST(TplusChoice, AProductUnknownToTheHostIsAddedOrAskedFor)
{
    for (const bool autoAdd : { false, true }) {
        TplusFixture t;
        t.fetch(today().addDays(-1));
        const qint64 id = summarise(t.ctx.conn, DateCondition::Equal, today().addDays(-1));
        Lists l(t.ctx.conn, id);
        // Renames the product in every summary line to one the host does not have. The list was
        // opened before this, hence the refresh that follows.
        t.exec("update f_UFRK_HZB set InventoryCode='CP099',Inventory=N'新款风衣',"
               "Specification=N'XXL码'");
        l.lines.refresh();
        const Selection s = chooseSummaryLines(t.ctx, &l.lines, { 0 }, &l.header,
                                               ChooseOptions { true, autoAdd }, today());
        EXPECT_TRUE(s.productMissing);
        // Even when the product is added automatically, this choice makes no batch. The caller
        // sees productMissing and the lines have to be chosen again.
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
    // Read from the current row, which is the first one after opening. chooseVoucherLine takes its
    // line from the current row too.
    const QVariant voucherId = lines.value("VoucherID");
    const qint64 gp = chooseVoucherLine(t.ctx, &lines, &header, today());
    ASSERT_GT(gp, 0);
    EXPECT_EQ(t.count("select state_id from f_UFRKB where VoucherID=?", { voucherId }), 3);
    // The batch keeps the line's id in its own VoucherID column, which is how a line marked as
    // used leads back to its batch.
    EXPECT_EQ(batchOfVoucherLine(voucherId, t.ctx.conn), gp);
    EXPECT_TRUE(batchDateOfVoucherLine(voucherId, t.ctx.conn).isValid());
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select GP_Quantity from F_GroupPW where GP_ID=?",
                                         t.ctx.conn, { gp }),
                     lines.value("ReceiveQuantity").toDouble());
}

TEST(TplusChoice, AVoucherLineUsedSinceTheListWasReadMakesNoBatch)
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
    // Another workstation made a batch of the line meanwhile.
    const QVariant voucherId = lines.value("VoucherID");
    ASSERT_GT(chooseVoucherLine(t.ctx, &lines, &header, today()), 0);
    hostdb::Dataset stale;
    stale.setConnection(t.ctx.conn);
    stale.setSql("select * from f_UFRKB order by VoucherID");
    ASSERT_TRUE(stale.open());
    // The line is set free just long enough for the second list to read it and is then marked as
    // used again. The list now shows a free line where the database has a used one.
    t.exec("update f_UFRKB set state_id=null where VoucherID=?", { voucherId });
    stale.refresh();
    t.exec("update f_UFRKB set state_id=3 where VoucherID=?", { voucherId });
    ASSERT_TRUE(stale.value("state_id").isNull());
    EXPECT_EQ(chooseVoucherLine(t.ctx, &stale, &header, today()), 0);
    // The batch made first is still the only one for this line, and the refusal gives no message.
    EXPECT_EQ(t.count("select count(*) from F_GroupPW where VoucherID=?", { voucherId }), 1);
    EXPECT_TRUE(t.messages->records.isEmpty()) << t.messages->texts().join('|').toStdString();
}

TEST(TplusMenu, MergingBAndCMovesCsLinesIntoBAndLeavesA)
{
    TplusFixture t;
    t.fetch(today());
    ensureSummaryTables(t.ctx.conn);
    for (int i = 1; i <= 3; ++i) {
        t.exec("insert into f_UFRK_HZH (DJNO,VoucherDate) values (?,?)", { QString("H%1").arg(i), today() });
        const int id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
        // Each summary gets a single line, so the counts after the merge show where that line
        // went.
        t.exec("insert into f_UFRK_HZB (RKHZ_ID,ReceiveQuantity) values (?,?)", { id, i });
    }
    hostdb::Dataset headers;
    headers.setConnection(t.ctx.conn);
    headers.setSql("select * from f_UFRK_HZH order by DJNO");
    ASSERT_TRUE(headers.open());
    // The first column of the header table is the summary's id. Sorted by DJNO, the rows 0, 1 and
    // 2 are H1, H2 and H3.
    const int a = headers.value(0, 0).toInt(), b = headers.value(1, 0).toInt(), c = headers.value(2, 0).toInt();
    // The first of the selected rows receives the lines of the other. The emptied summary keeps
    // its header, so there are still three headers at the end.
    mergeSummaries(&headers, { 1, 2 }, t.ctx.conn);
    EXPECT_TRUE(t.messages->contains("合并完成。"));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { a }), 1);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { b }), 2);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { c }), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 3);
}

// The day's vouchers summarised, with one more line in the second voucher that has the
// grouping values of a line of the first: the summary line of those values sums both.
struct AbnormalDay {
    explicit AbnormalDay(TplusFixture &t) : t(t)
    {
        t.fetch(today());
        headers.setConnection(t.ctx.conn);
        headers.setSql("select * from f_UFRKH order by VoucherCode");
        // EXPECT and not ASSERT, because a constructor cannot use googletest's fatal assertions.
        EXPECT_TRUE(headers.open());
        first = headers.value(0, headers.fieldIndex("VoucherCode")).toString();
        second = headers.value(1, headers.fieldIndex("VoucherCode")).toString();
        // Copies the first line of the first voucher into the second voucher with quantity 7 and
        // line id 9901. This has to happen before summarising, so that the two lines fall into one
        // summary line.
        t.exec("insert into f_UFRKB (VoucherCode,Warehouse,[质量等级],Department,InventoryCode,Inventory,"
               "Specification,ReceiveQuantity,VoucherID) select ?,Warehouse,[质量等级],Department,"
               "InventoryCode,Inventory,Specification,7,9901 from f_UFRKB where VoucherID="
               "(select min(VoucherID) from f_UFRKB where VoucherCode=?)",
               { second, first });
        summary = summarise(t.ctx.conn, DateCondition::Equal, today());
        ensureSummaryBatchColumn(t.ctx.conn);
        // Everything the summary has to account for, including the added 7. After the deletion and
        // a new fetch the summaries must come back to this sum.
        total = quantity("select sum(ReceiveQuantity) from f_UFRKB");
        // The summary line of both vouchers: the first voucher's line and the 7 of the second.
        shared = quantity("select ReceiveQuantity from f_UFRKB where VoucherID=(select min(VoucherID) "
                          "from f_UFRKB where VoucherCode=?)",
                          { first })
            + 7;
    }
    double quantity(const QString &sql, const hostdb::Params &p = {})
    {
        return tessik::GetSqlFloat(sql, t.ctx.conn, p);
    }
    // Nothing lost, nothing counted twice: every fetched line is free or in a summary line.
    double accounted()
    {
        // A voucher line counts through its summary line once it is summarised and by itself while
        // it is free. A line freed without its summary line being removed would be counted twice.
        return quantity("select sum(ReceiveQuantity) from f_UFRK_HZB")
            + quantity("select sum(ReceiveQuantity) from f_UFRKB where state_id is null");
    }
    // Refers to the test's fixture, which therefore has to be declared before this object and
    // outlive it.
    TplusFixture &t;
    hostdb::Dataset headers;
    QString first, second;
    qint64 summary = 0;
    double total = 0, shared = 0;
};

TEST(TplusMenu, AnAbnormalVoucherNoBatchTookGoesWithItsSummaryLinesAndComesBackWithTheNextFetch)
{
    TplusFixture t;
    AbnormalDay day(t);
    ASSERT_GT(day.summary, 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where ReceiveQuantity=?", { day.shared }), 1)
        << "a summary line sums lines of both vouchers";
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id is null"), 0);
    const int secondLines = t.count("select count(*) from f_UFRKB where VoucherCode=?", { day.second });
    // Row 0 is the first voucher, and the result is the number of vouchers deleted. The summary
    // lines it went into are removed with it, including the one that also holds the 7 of the
    // second voucher.
    EXPECT_EQ(deleteAbnormalVouchers(&day.headers, { 0 }, t.ctx.conn), 1)
        << t.messages->texts().join('|').toStdString();
    EXPECT_TRUE(t.messages->records.isEmpty()) << t.messages->texts().join('|').toStdString();
    EXPECT_EQ(t.count("select count(*) from f_UFRKH"), 1);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where VoucherCode=?", { day.first }), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where VoucherCode=?", { day.second }), secondLines);
    // The second voucher's line that shared a summary line with the first is free again; its
    // other lines stay in the summary.
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id is null"), 1);
    EXPECT_EQ(t.count("select VoucherID from f_UFRKB where state_id is null"), 9901);
    EXPECT_DOUBLE_EQ(day.accounted(), day.quantity("select sum(ReceiveQuantity) from f_UFRKB"));
    EXPECT_EQ(day.headers.rowCount(), 1);
    // The next fetch takes the voucher anew and summarises it with the freed line.
    t.fetch(today());
    // The first voucher is missing from the host, so the fetch brings it back with free lines.
    // Together with 9901 they make new summary lines, and the sum is the original total again.
    EXPECT_GT(summarise(t.ctx.conn, DateCondition::Equal, today()), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id is null"), 0);
    EXPECT_DOUBLE_EQ(day.quantity("select sum(ReceiveQuantity) from f_UFRK_HZB"), day.total);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH h where not exists (select 1 from f_UFRK_HZB b "
                      "where b.RKHZ_ID=h.RKHZ_ID)"),
              0);
}

TEST(TplusMenu, AnAbnormalVoucherABatchTookStaysAndSoDoItsSummary)
{
    struct Case {
        const char *name;
        const char *taking;   // what took the voucher's output
    };
    const Case cases[] = {
        { "a batch chose its summary line", "choose" },
        { "its summary line is shared out", "share" },
        { "a batch was made of one of its lines", "voucher" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TplusFixture t;
        AbnormalDay day(t);
        const QString taking = QString::fromLatin1(c.taking);
        // The batch is made directly from a voucher line here, so no summary line shows that
        // anything was taken.
        if (taking == "voucher") {
            hostdb::Dataset lines;
            lines.setConnection(t.ctx.conn);
            lines.setSql(QStringLiteral("select * from f_UFRKB where VoucherCode='%1' order by VoucherID")
                             .arg(day.first));
            ASSERT_TRUE(lines.open());
            // Summarising has marked the line as used, and chooseVoucherLine would refuse it. It
            // is set free by hand, and making the batch marks it again.
            t.exec("update f_UFRKB set state_id=null where VoucherID=?", { lines.value("VoucherID") });
            lines.refresh();
            ASSERT_GT(chooseVoucherLine(t.ctx, &lines, &day.headers, today()), 0);
        } else {
            Lists l(t.ctx.conn, day.summary);
            int row = -1;
            // Looks for the summary line of both vouchers by its quantity, since its place in the
            // list depends on the product codes.
            for (int r = 0; r < l.lines.rowCount(); ++r)
                if (l.lines.value(r, l.lines.fieldIndex("ReceiveQuantity")).toDouble() == day.shared)
                    row = r;
            ASSERT_GE(row, 0);
            ASSERT_GT(chooseSummaryLines(t.ctx, &l.lines, { row }, &l.header, {}, today()).groupId, 0);
            // Removes the batch id and leaves state 3, so that the state alone has to prevent the
            // deletion.
            if (taking == "share")
                t.exec("update f_UFRK_HZB set state_id=3,GP_ID=null where GP_ID is not null");
        }
        t.messages->clear();
        // Counted after the batch was made, to show that the refused deletion removed neither
        // voucher lines nor summary lines.
        const int summaryLines = t.count("select count(*) from f_UFRK_HZB");
        const int lines = t.count("select count(*) from f_UFRKB");
        EXPECT_EQ(deleteAbnormalVouchers(&day.headers, { 0 }, t.ctx.conn), 0);
        EXPECT_TRUE(t.messages->contains("此数据存在已分摊的工资，不能删除！！！"))
            << t.messages->texts().join('|').toStdString();
        EXPECT_EQ(t.count("select count(*) from f_UFRKH"), 2);
        EXPECT_EQ(t.count("select count(*) from f_UFRKB"), lines);
        EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB"), summaryLines);
        EXPECT_EQ(t.count("select count(*) from f_UFRKB where state_id is null"), 0);
        // The other voucher has nothing a batch took: it goes.
        day.headers.refresh();
        EXPECT_EQ(deleteAbnormalVouchers(&day.headers, { 1 }, t.ctx.conn), taking == "voucher" ? 1 : 0);
    }
}

TEST(TplusMenu, OnlyImportedLinesAndSummariesWithoutSharedLinesAreDeleted)
{
    TplusFixture t;
    t.fetch(today());
    ensureSummaryTables(t.ctx.conn);
    t.exec("insert into f_UFRK_HZH (DJNO,VoucherDate) values ('I1',?)", { today() });
    const int id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
    // Imported, from the ERP, imported, shared out: four lines whose states decide what each
    // deletion below may remove.
    for (const QVariant &state : { QVariant(2), QVariant(), QVariant(2), QVariant(3) })
        t.exec("insert into f_UFRK_HZB (RKHZ_ID,state_id,ReceiveQuantity) values (?,?,1)", { id, state });
    hostdb::Dataset lines;
    lines.setConnection(t.ctx.conn);
    lines.setSql("select * from f_UFRK_HZB");
    ASSERT_TRUE(lines.open());
    // Of the three rows chosen, the two with state 2 go and the one with a null state stays, with
    // a message. Unlike a choice for a batch, a refused line here does not stop the others.
    EXPECT_EQ(deleteImportedLines(&lines, { 0, 1, 2 }), 2);
    EXPECT_TRUE(t.messages->contains("ERP数据无法删除！！！"));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB"), 2);
    hostdb::Dataset headers;
    headers.setConnection(t.ctx.conn);
    headers.setSql("select * from f_UFRK_HZH");
    ASSERT_TRUE(headers.open());
    // The line with state 3 blocks the whole summary, header included.
    EXPECT_FALSE(deleteImportedSummary(&headers));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 1);
    // With the shared line turned into an imported one nothing blocks the deletion. The header and
    // that line go, and the line with a null state is left.
    t.exec("update f_UFRK_HZB set state_id=2 where state_id=3");
    EXPECT_TRUE(deleteImportedSummary(&headers));
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), 0);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB"), 1);   // the ERP line stays
}

} // namespace
