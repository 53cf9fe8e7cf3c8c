// Datasets on each engine: rows read, appended, changed and deleted through the dataset are
// what the table holds afterwards; on a server for several workstations a row another
// workstation changed after it was read is refused, never overwritten.

#include "engines.h"

#include <host/db/dataset.h>
#include <host/db/transaction.h>

using enginetest::EngineTest;
using enginetest::Kind;
using hostdb::Dataset;

namespace {

// This takes the first column of every row, read by the connection and not through a dataset, so
// the tests compare with what the table really holds. A failing query is recorded as a test
// failure and the function still returns. value(0) gives an invalid QVariant for a row without
// columns, where an index would be out of range.
QString column(hostdb::Connection &conn, const QString &sql)
{
    const hostdb::QueryResult q = conn.query(sql);
    EXPECT_TRUE(q.ok()) << qPrintable(q.result.describe());
    QStringList out;
    for (const QVariantList &row : q.rows)
        out << (row.value(0).isNull() ? QStringLiteral("<null>") : row.value(0).toString());
    return out.join(QLatin1Char(';'));
}

// The identity numbers the batches 1 and 2 in the order of the inserts, and both are dated
// 2024-01-05 so that a select by that day finds the two.
void makeBatches(EngineTest *t, hostdb::Connection &conn)
{
    ASSERT_DB_OK(conn.exec(QStringLiteral(
        "create table F_GroupPW (GP_ID int IDENTITY(1,1),GP_NO varchar(20),riqi datetime,GP_type int,"
        "GP_Quantity money, zhidan varchar(20))")));
    ASSERT_DB_OK(conn.exec(QStringLiteral(
        "insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan) values ('202401050001','2024-01-05',0,100,'张三')")));
    ASSERT_DB_OK(conn.exec(QStringLiteral(
        "insert into F_GroupPW (GP_NO,riqi,GP_type,GP_Quantity,zhidan) values ('202401050002','2024-01-05',1,50,'李四')")));
    (void)t;
}

using DatasetOnEngines = EngineTest;

TEST_P(DatasetOnEngines, AppendEditAndDeleteReachTheTable)
{
    makeBatches(this, conn());
    Dataset ds;
    ds.setConnection(&conn());
    ds.setSql(QStringLiteral("select * from F_GroupPW where riqi = :d order by GP_ID"));
    // The name is given without the colon it has in the statement. The plain date must match the
    // datetime column, whose values are at midnight.
    ds.setParam(QStringLiteral("d"), QDate(2024, 1, 5));
    ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
    ASSERT_EQ(ds.rowCount(), 2);
    // Rows of a single table can be edited, in contrast to the join further down.
    EXPECT_FALSE(ds.isReadOnly());
    EXPECT_EQ(ds.value(QStringLiteral("GP_NO")).toString(), QStringLiteral("202401050001"));
    EXPECT_EQ(ds.fieldKind(ds.fieldIndex(QStringLiteral("GP_Quantity"))), hostdb::FieldKind::Money);

    // a new batch: the server's identity comes back into the row
    ASSERT_TRUE(ds.append());
    ds.setValue(QStringLiteral("GP_NO"), QStringLiteral("202401050003"));
    // The same day as the other batches, so that the new row still meets the select's condition
    // when the dataset is read again.
    ds.setValue(QStringLiteral("riqi"), QDateTime(QDate(2024, 1, 5), QTime(0, 0)));
    // Money counts in ten-thousandths: 125000 units are the 12.5 expected from the table below.
    ds.setValue(QStringLiteral("GP_Quantity"), QVariant::fromValue(hostdb::Money::fromUnits(125000)));
    ASSERT_TRUE(ds.post()) << qPrintable(ds.lastError().describe());
    // Batches 1 and 2 have used the first two numbers, so the server gives 3, and the row must
    // show it without a refresh.
    EXPECT_EQ(ds.value(QStringLiteral("GP_ID")).toLongLong(), 3);

    // the first batch's maker changed
    ASSERT_TRUE(ds.first());
    // edit works on the current row, hence the move to the first one beforehand; deleteRow depends
    // in the same way on the next() before it.
    ASSERT_TRUE(ds.edit());
    ds.setValue(QStringLiteral("zhidan"), QStringLiteral("王五"));
    ASSERT_TRUE(ds.post()) << qPrintable(ds.lastError().describe());

    // the second batch deleted
    ASSERT_TRUE(ds.next());
    ASSERT_TRUE(ds.deleteRow()) << qPrintable(ds.lastError().describe());

    EXPECT_EQ(column(conn(), QStringLiteral("select GP_ID from F_GroupPW order by GP_ID")), QStringLiteral("1;3"));
    EXPECT_EQ(column(conn(), QStringLiteral("select zhidan from F_GroupPW where GP_ID=1")), QStringLiteral("王五"));
    EXPECT_EQ(column(conn(), QStringLiteral("select GP_Quantity from F_GroupPW where GP_ID=3")), QStringLiteral("12.5"));

    // the rows read again are the rows written
    ASSERT_TRUE(ds.refresh());
    // Two rows again: three after the append, less the deleted one. The parameter set before the
    // first open still applies.
    EXPECT_EQ(ds.rowCount(), 2);
}

TEST_P(DatasetOnEngines, AJoinIsReadOnly)
{
    makeBatches(this, conn());
    ASSERT_DB_OK(conn().exec(QStringLiteral("create table f_jijm (ry_no varchar(20), GP_ID int)")));
    ASSERT_DB_OK(conn().exec(QStringLiteral("insert into f_jijm values ('001', 1)")));
    Dataset ds;
    ds.setConnection(&conn());
    ds.setSql(QStringLiteral("select a.GP_NO, b.ry_no from F_GroupPW a inner join f_jijm b on a.GP_ID=b.GP_ID"));
    ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
    EXPECT_EQ(ds.rowCount(), 1);
    // A row of the join comes from two tables.
    EXPECT_TRUE(ds.isReadOnly());
}

TEST_P(DatasetOnEngines, AFailingReadInABatchLeavesTheBatchGoingOn)
{
    makeBatches(this, conn());
    {
        hostdb::BatchTransaction batch(&conn());
        ASSERT_TRUE(batch.isActive());
        // This row is not yet committed when the read fails, so it would be lost if the failure
        // undid the whole batch.
        ASSERT_DB_OK(conn().exec(QStringLiteral("insert into F_GroupPW (GP_NO) values ('in batch')")));
        Dataset ds;
        ds.setConnection(&conn());
        ds.setSql(QStringLiteral("select * from nosuch"));
        // On PostgreSQL an error blocks the rest of the transaction unless it is rolled back to a
        // savepoint, so a failing read matters as much as a failing write.
        EXPECT_FALSE(ds.open());
        ds.setSql(QStringLiteral("select * from F_GroupPW order by GP_ID"));
        ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
        // Two rows from the setup and the one from this batch, visible before the commit because
        // the dataset reads on the same connection.
        EXPECT_EQ(ds.rowCount(), 3);
        EXPECT_TRUE(batch.commit()) << qPrintable(batch.lastError().describe());
    }
    EXPECT_EQ(column(conn(), QStringLiteral("select count(*) from F_GroupPW")), QStringLiteral("3"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DatasetOnEngines, ::testing::Values(Kind::Sqlite, Kind::Postgres),
    [](const ::testing::TestParamInfo<Kind> &info) {
        return info.param == Kind::Sqlite ? std::string("Sqlite") : std::string("Postgres");
    });

using DatasetOnServer = EngineTest;

TEST_P(DatasetOnServer, ARowAnotherWorkstationChangedIsRefusedNotOverwritten)
{
    makeBatches(this, conn());
    auto other = openAnother();
    ASSERT_TRUE(other);
    Dataset mine;
    mine.setConnection(&conn());
    // The key GP_ID is selected as well, so the dataset can tell which row of the table it is
    // changing.
    mine.setSql(QStringLiteral("select GP_ID, GP_NO, zhidan from F_GroupPW order by GP_ID"));
    ASSERT_TRUE(mine.open()) << qPrintable(mine.lastError().describe());

    // the other workstation changes the maker of the first batch after it was read here
    ASSERT_DB_OK(other->exec(QStringLiteral("update F_GroupPW set zhidan='赵六' where GP_ID=1")));

    ASSERT_TRUE(mine.edit());
    mine.setValue(QStringLiteral("zhidan"), QStringLiteral("王五"));
    // The dataset read 张三 as the maker, but the table now has 赵六. Writing 王五 would silently
    // discard the other workstation's change, so the post must fail with the code "conflict".
    EXPECT_FALSE(mine.post());
    EXPECT_EQ(mine.lastError().code, QStringLiteral("conflict"));
    EXPECT_TRUE(mine.lastError().userMessage.contains(QStringLiteral("已被其他工作站修改")))
        << qPrintable(mine.lastError().userMessage);
    EXPECT_EQ(column(conn(), QStringLiteral("select zhidan from F_GroupPW where GP_ID=1")), QStringLiteral("赵六"));

    // a column the other workstation did not touch is written
    mine.cancel();
    // There is no refresh in between, so the edit starts from the rows read before the other
    // workstation's change. The post can succeed only if a change to zhidan does not count against
    // a write of GP_NO.
    ASSERT_TRUE(mine.edit());
    mine.setValue(QStringLiteral("GP_NO"), QStringLiteral("X1"));
    EXPECT_TRUE(mine.post()) << qPrintable(mine.lastError().describe());
    // Both changes stand side by side in the row, which shows that the post did not write the old
    // maker back.
    EXPECT_EQ(column(conn(), QStringLiteral("select GP_NO + '/' + zhidan from F_GroupPW where GP_ID=1")),
        QStringLiteral("X1/赵六"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DatasetOnServer, ::testing::Values(Kind::Postgres),
    [](const ::testing::TestParamInfo<Kind> &) { return std::string("Postgres"); });

} // namespace
