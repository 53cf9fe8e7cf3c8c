// The dictionary defaults and value limits the package keeps per connection follow every
// change: made by a statement or a dataset of the same connection, or by another workstation
// on the same server folder. The host schema's lookup indexes.

#include "toolstest.h"

#include <QSqlQuery>

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// Checks that rules read from tables such as f_system and f_datalimit, once used by a connection,
// are not applied in an outdated form. Each KeptRules test first lets conn() use a rule, then
// changes the underlying rows or table, and expects the next call through conn() to act on the new
// content; without that first use nothing would be kept and the test would prove little.
// KeptAcrossDatabases does the same around a switch of the current database. The HostIndexes tests
// stand apart: they ask SQLite which indexes the host tables have and whether a lookup uses one.
enum class Writer { Statement, Dataset, OtherWorkstation };

// gtest puts this string into the test's name, for example
// Writers/KeptRules.ValueLimitsFollowTheirTable/Dataset, so each must be unique and made of
// letters, digits and underscores. A new Writer needs its own case, or its tests would be called
// Unknown.
std::string writerName(const ::testing::TestParamInfo<Writer> &info)
{
    switch (info.param) {
    case Writer::Statement:
        return "Statement";
    case Writer::Dataset:
        return "Dataset";
    case Writer::OtherWorkstation:
        return "OtherWorkstation";
    }
    return "Unknown";
}

// conn() is the connection whose kept rules are under test; m_other is used only for writing.
class KeptRules : public ToolsTest, public ::testing::WithParamInterface<Writer> {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        makeBatchTable();
        m_batches = openDataset("select * from F_GroupPW");
        m_other = m_host->reopen(hostdb::Dialect::Server);
        ASSERT_NE(m_other, nullptr);
    }

    // The connection the change is made on.
    hostdb::Connection *writer() const
    {
        // Statement and Dataset both get conn() here; the two differ only inside setDictionary.
        return GetParam() == Writer::OtherWorkstation ? m_other.get() : conn();
    }

    // Sets one column of the dictionary row F_GroupPW.field, the way the parameter says.
    void setDictionary(const QString &field, const QString &column, const QVariant &value)
    {
        // The dataset way edits and posts the dictionary row instead of sending an update. field
        // goes into the SQL text as it stands, so it must not contain a quote.
        if (GetParam() == Writer::Dataset) {
            auto ds = openDataset(QStringLiteral("select * from f_system where "
                                                 "table_name='F_GroupPW' and field_name='")
                + field + QStringLiteral("'"));
            // Exactly one dictionary row must exist for the field already. A failed ASSERT returns
            // from this helper alone; the test that called it goes on.
            ASSERT_EQ(ds->rowCount(), 1);
            ASSERT_TRUE(ds->edit());
            ds->setValue(column, value);
            ASSERT_TRUE(ds->post()) << ds->lastError().describe().toStdString();
            return;
        }
        // A column name cannot be a bound parameter, so it is joined into the text, while the
        // value and the field are bound.
        EXPECT_EXEC(writer(),
            QStringLiteral("update f_system set ") + column
                + QStringLiteral("=? where table_name='F_GroupPW' and field_name=?"),
            { value, field });
    }

    // The default a new row gets in GP_type.
    QString newRowType()
    {
        // Cancels whatever row an earlier step left pending, then appends a new one (action 1),
        // reads its default and drops it, so that m_batches can be used again. Each call still
        // uses up one automatic code.
        m_batches->cancel();
        EXPECT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
        const QString type = m_batches->text("GP_type");
        m_batches->cancel();
        return type;
    }

    std::unique_ptr<hostdb::Dataset> m_batches;
    std::unique_ptr<hostdb::Connection> m_other;
};

TEST_P(KeptRules, NewRowsFollowTheDictionaryDefaults)
{
    EXPECT_EQ(newRowType(), "");
    setDictionary("GP_type", "field_default", "7");
    EXPECT_EQ(newRowType(), "7");
    // Asked again with no change in between: the answer must stay the same when the rule was
    // already read.
    EXPECT_EQ(newRowType(), "7");
    setDictionary("GP_type", "field_default", "8");
    EXPECT_EQ(newRowType(), "8");
    // A null of string type takes the default away again, and new rows must go back to an empty
    // GP_type.
    setDictionary("GP_type", "field_default", QVariant(QMetaType::fromType<QString>()));
    EXPECT_EQ(newRowType(), "");
    // the automatic code (the cancelled rows' codes stay reserved) and today's date as before
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    // newRowType ran five times above and used up 0001 to 0005, so this sixth row gets today's
    // date followed by 0006.
    EXPECT_EQ(m_batches->text("GP_NO").toStdString(),
        (QDate::currentDate().toString("yyyyMMdd") + "0006").toStdString());
    EXPECT_EQ(m_batches->value("riqi").toDate(), QDate::currentDate());
}

TEST_P(KeptRules, UniqueFieldsFollowTheDictionary)
{
    EXPECT_EXEC(conn(), QStringLiteral("insert into F_GroupPW (GP_NO,zhidan) values ('X1','甲')"));
    // A new row is begun and 甲 entered while zhidan is not yet unique, so that the dictionary has
    // been used before the rule changes.
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    m_batches->setValue("zhidan", "甲");
    m_batches->cancel();
    setDictionary("zhidan", "field_unique", "唯一性");
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    m_batches->setValue("zhidan", "甲");
    // Emptied just before the save, so that the comparison below sees nothing but the texts of
    // that save (action 3).
    msgs().clear();
    EXPECT_FALSE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_EQ(msgs().texts().join('|'), "制单人不能重复！");
}

TEST_P(KeptRules, ValueLimitsFollowTheirTable)
{
    auto record = openDataset("select * from F_GroupPW");
    ASSERT_TRUE(record->append());
    record->setValue("GP_Quantity", 5000);
    // MyGetdataLimit returns true when a value is out of range, so false means accepted. No limit
    // for GP_Quantity exists yet, and 5000 passes.
    EXPECT_FALSE(MyGetdataLimit(record.get(), "F_GroupPW", conn()));

    EXPECT_EXEC(writer(),
        QStringLiteral("insert into f_datalimit (table_name,field_name,min_value,max_value) "
                       "values ('F_GroupPW','GP_Quantity',0,1000)"));
    msgs().clear();
    EXPECT_TRUE(MyGetdataLimit(record.get(), "F_GroupPW", conn()));
    EXPECT_EQ(msgs().texts().join('|'), "数量的值5000超出允许范围（0～1000）！");

    EXPECT_EXEC(writer(),
        QStringLiteral("update f_datalimit set max_value=? where table_name='F_GroupPW'"),
        { 9000 });
    // The same unsaved 5000 that was refused at a maximum of 1000 is within 9000 and passes.
    EXPECT_FALSE(MyGetdataLimit(record.get(), "F_GroupPW", conn()));

    // the table dropped and made again (a schema change)
    EXPECT_EXEC(writer(), QStringLiteral("drop table f_datalimit"));
    // With the table gone there is no limit to apply: the call must neither report a violation nor
    // go on using the 9000 it read before.
    EXPECT_FALSE(MyGetdataLimit(record.get(), "F_GroupPW", conn()));
    EXPECT_EXEC(writer(),
        QStringLiteral("create table f_datalimit (table_name nvarchar(50), field_name "
                       "nvarchar(50), min_value float, max_value float)"));
    EXPECT_EXEC(writer(),
        QStringLiteral("insert into f_datalimit (table_name,field_name,max_value) "
                       "values ('F_GroupPW','GP_Quantity',10)"));
    // The new row sets no min_value, which stays null. The maximum must still count by itself, so
    // 5000 against 10 is refused.
    EXPECT_TRUE(MyGetdataLimit(record.get(), "F_GroupPW", conn()));
}

TEST_P(KeptRules, WorkerLookupFollowsTheIdentityColumns)
{
    EXPECT_EXEC(conn(),
        QStringLiteral(
            "insert into f_rfyr (ry_no,ry_name,dept_name) values ('001','张三','一车间')"));
    EXPECT_EXEC(conn(),
        QStringLiteral("create table F_Look (ry_no varchar(20), ry_name nvarchar(20), rid int)"));
    // Opens F_Look anew on each call because its columns change during the test. The dataset is
    // gone when the lambda returns, so none is open on F_Look when the table is dropped. The
    // appended row is never posted.
    auto lookup = [this]() {
        auto ds = openDataset("select * from F_Look");
        EXPECT_TRUE(ds->append());
        EXPECT_TRUE(GetKeyValue("ry_no", "001", "F_Look", conn(), ds.get()));
        EXPECT_EQ(ds->text("ry_name"), "张三");
        return ds->text("rid");
    };
    // f_rfyr has no rid column yet, so there is nothing to copy into the record's rid.
    EXPECT_EQ(lookup(), "");
    EXPECT_EXEC(writer(), QStringLiteral("alter table f_rfyr add rid int"));
    EXPECT_EXEC(writer(), QStringLiteral("update f_rfyr set rid=5"));
    // The added column must be noticed as well as its value: rid is now copied from the worker's
    // row.
    EXPECT_EQ(lookup(), "5");
    // the record's rid becomes an identity column: it is no longer filled
    EXPECT_EXEC(writer(), QStringLiteral("drop table F_Look"));
    EXPECT_EXEC(writer(),
        QStringLiteral("create table F_Look (ry_no varchar(20), ry_name nvarchar(20), "
                       "rid int IDENTITY(1,1))"));
    EXPECT_EQ(lookup(), "");
}

INSTANTIATE_TEST_SUITE_P(Writers, KeptRules,
    ::testing::Values(Writer::Statement, Writer::Dataset, Writer::OtherWorkstation), writerName);

class KeptAcrossDatabases : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        makeBatchTable();
    }
    // The default of GP_type a new row of F_GroupPW gets in the connection's current database.
    QString newRowType()
    {
        // A fresh dataset for each call, since one opened before a "use" would belong to the other
        // database's table. Its new row is never posted.
        auto ds = openDataset("select * from F_GroupPW");
        EXPECT_TRUE(DatasetEditor(ds.get(), "F_GroupPW", conn(), 1));
        return ds->text("GP_type");
    }
};

TEST_F(KeptAcrossDatabases, ASwitchToAnotherDatabaseReadsItsDictionary)
{
    // Makes the connection read the host's dictionary before it leaves that database.
    EXPECT_EQ(newRowType(), "");
    {
        // a second database of the server folder with its own dictionary
        QString error;
        // The surrounding block closes this connection before conn() switches to acct, so only the
        // stored tables remain.
        auto other = hostdb::Connection::openServer(
            m_host->folder(), hostdb::Dialect::Server, "acct", &error);
        ASSERT_NE(other, nullptr) << error.toStdString();
        EXPECT_EXEC(other.get(), QStringLiteral("create table F_GroupPW (GP_ID int, GP_type int)"));
        EXPECT_EXEC(other.get(),
            QStringLiteral("create table f_system (field_index int, Grid_index int, table_name "
                           "nvarchar(50), field_name nvarchar(50), field_caption nvarchar(50), "
                           "field_mark nvarchar(50), field_default nvarchar(50), field_unique "
                           "nvarchar(20))"));
        EXPECT_EXEC(other.get(),
            QStringLiteral("insert into f_system (table_name,field_name,field_default) "
                           "values ('F_GroupPW','GP_type','5')"));
    }
    EXPECT_EXEC(conn(), QStringLiteral("use acct"));
    EXPECT_EQ(newRowType(), "5");
    // while this workstation works in the other database, another one changes the host's
    auto second = m_host->reopen(hostdb::Dialect::Server);
    // The change happens while conn() has acct as its current database. After the switch back the
    // default must be 7, not the empty one read at the start, so what was kept for the host
    // database may not simply be taken up again.
    EXPECT_EXEC(second.get(),
        QStringLiteral("update f_system set field_default='7' where table_name='F_GroupPW' "
                       "and field_name='GP_type'"));
    EXPECT_EXEC(conn(), QStringLiteral("use host"));
    EXPECT_EQ(newRowType(), "7");
}

class HostIndexes : public ToolsTest { };

// Names of the columns of the indexes of `table`, each joined with ",".
QStringList indexedColumns(hostdb::Connection *conn, const QString &table)
{
    QStringList out;
    QSqlQuery list(conn->database());
    EXPECT_TRUE(list.prepare(QStringLiteral("select name from pragma_index_list(?)")));
    list.addBindValue(table);
    EXPECT_TRUE(list.exec());
    QStringList names;
    while (list.next())
        names << list.value(0).toString();
    for (const QString &name : names) {
        QSqlQuery info(conn->database());
        EXPECT_TRUE(
            info.prepare(QStringLiteral("select name from pragma_index_info(?) order by seqno")));
        info.addBindValue(name);
        EXPECT_TRUE(info.exec());
        QStringList cols;
        while (info.next())
            cols << info.value(0).toString().toLower();
        out << cols.join(QLatin1Char(','));
    }
    return out;
}

TEST_F(HostIndexes, LookupColumnsAreIndexed)
{
    const QList<std::pair<QString, QString>> cases = {
        { "f_rfyr", "ry_no" },
        { "f_system", "table_name,field_name" },
        { "usermod", "user_name" },
        { "tempconfig", "key_name" },
        { "f_ijpn", "ip_no" },
        { "f_ipgx", "gsxu_no,ip_id" },
        { "f_bvgx", "gsxu_no" },
    };
    // contains() compares whole entries: an index with the same columns in another order, or with
    // a further column, does not count.
    for (const auto &[table, columns] : cases)
        EXPECT_TRUE(indexedColumns(conn(), table).contains(columns))
            << table.toStdString() << ": " << indexedColumns(conn(), table).join(' ').toStdString();
}

TEST_F(HostIndexes, WorkerLookupUsesTheIndex)
{
    QString error;
    // The host's SQL is first translated to what SQLite runs, because the plan is asked of SQLite
    // itself. It must give a single statement, as the prefix below can explain only one.
    const QStringList sql = conn()->translate("select * from f_rfyr where ry_no=?", &error);
    ASSERT_EQ(sql.size(), 1) << error.toStdString();
    QSqlQuery plan(conn()->database());
    ASSERT_TRUE(plan.prepare(QStringLiteral("explain query plan ") + sql.first()));
    plan.addBindValue(QStringLiteral("001"));
    ASSERT_TRUE(plan.exec());
    // The fourth column of each plan row is the readable detail, which names the index when one is
    // used.
    QString detail;
    while (plan.next())
        detail += plan.value(3).toString();
    EXPECT_TRUE(detail.contains("ix_f_rfyr_ry_no")) << detail.toStdString();
}

} // namespace
