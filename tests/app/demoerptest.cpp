// The demo T+ ERP beside the host database: account registry, account database, vouchers of
// the last two weeks, read the way the stock-in import reads them.
#include <fixtures/hostfixture.h>
#include <host/app/demoserver.h>

#include <QDate>

#include <gtest/gtest.h>

namespace {

// Follows the path of the import: the registry UFTSystem names the account databases, the name
// found there is opened, and the voucher lines are read through their joins.
TEST(DemoErp, AccountAndRecentStockInVouchers)
{
    fixtures::HostFixture f(fixtures::HostFixtureOptions { hostdb::Dialect::Server, true, true });
    hostdb::Connection *c = f.conn();
    EXPECT_TRUE(c->databaseExists("UFTSystem"));
    hostdb::QueryResult r
        = c->query("SELECT[cAcc_Name],DsName FROM [UFTSystem].[dbo].[EAP_Account]");
    ASSERT_TRUE(r.ok()) << r.result.describe().toStdString();
    ASSERT_EQ(r.rows.size(), 2);
    EXPECT_EQ(r.rows[0][0].toString(), QStringLiteral("演示账套"));
    EXPECT_EQ(r.rows[1][0].toString(), QStringLiteral("分厂账套"));
    EXPECT_EQ(r.rows[1][1].toString(), QStringLiteral("UFTData_002"));
    const QString account = r.rows[0][1].toString();
    EXPECT_EQ(account, QStringLiteral("UFTData_001"));

    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    struct Case {
        int daysBack;
        int finishedGoods;
    };
    // The vouchers cover today and the 13 days before it, so day 13 still has its two
    // finished-goods vouchers and day 14 has none.
    for (const Case k : { Case { 0, 2 }, Case { 1, 2 }, Case { 4, 2 }, Case { 13, 2 }, Case { 14, 0 } }) {
        const QString day = QDate::currentDate().addDays(-k.daysBack).toString("yyyy-MM-dd");
        r = c->query(QStringLiteral("select count(*) from [UFTData_001].[dbo].[ST_RDRecord] where "
                                    "idBusiType=3 and datediff(day,'%1',VoucherDate)=0")
                         .arg(day));
        ASSERT_TRUE(r.ok()) << r.result.describe().toStdString();
        EXPECT_EQ(r.rows[0][0].toInt(), k.finishedGoods) << k.daysBack;
    }

    // The line statement's joins, in the account database, then back to the host database.
    ASSERT_TRUE(c->exec("use " + account).ok);
    r = c->query(QStringLiteral(
        "select RDRecord.Code as VoucherCode,BusinessType.Name as BusinessType,Warehouse.name as "
        "Warehouse,"
        "RDRecord_b.priuserdefnvc1 as 质量等级,Inventory.code as InventoryCode,Unit.name as Unit,"
        "RDRecord_b.quantity as ReceiveQuantity from ST_RDRecord_b as RDRecord_b "
        "inner join ST_RDRecord as RDRecord on RDRecord_b.idRDRecordDTO=RDRecord.id "
        "inner join AA_BusiType as BusinessType on RDRecord.idBusiType=BusinessType.id "
        "inner join AA_Warehouse as Warehouse on RDRecord_b.idwarehouse=Warehouse.id "
        "inner join AA_Inventory as Inventory on RDRecord_b.idinventory=Inventory.id "
        "inner join AA_Unit as Unit on RDRecord_b.idunit=Unit.id "
        "where BusinessType.ID=3 and datediff(day,'%1',RDRecord.VoucherDate)=0")
                     .arg(today));
    ASSERT_TRUE(r.ok()) << r.result.describe().toStdString();
    // Today's two vouchers have six lines together. The joins are inner ones, so a line without
    // its warehouse, article or unit would drop out and lower this number.
    EXPECT_EQ(r.rows.size(), 6);
    for (const QVariantList &row : r.rows) {
        // Columns are read by their place in the select list: 1 is the business type, 6 the
        // received quantity.
        EXPECT_EQ(row[1].toString(), QStringLiteral("产成品入库"));
        EXPECT_GT(row[6].toDouble(), 0.0);
    }
    ASSERT_TRUE(c->exec("use host").ok);
    EXPECT_EQ(c->currentDatabase(), QStringLiteral("host"));
    EXPECT_TRUE(c->tableExists("f_rfyr"));
}

// The default options must leave the registry database out, so tests that don't ask for the ERP
// run against the host database without it.
TEST(DemoErp, NotPartOfTheFixtureUnlessAsked)
{
    fixtures::HostFixture f;
    EXPECT_FALSE(f.conn()->databaseExists("UFTSystem"));
}

} // namespace
