// Dataset over the host connection: write-back, states, master-detail, navigation, sort,
// filter, display updates, values.
#include "dbtest.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>

#include <QSignalSpy>

using hostdb::Dataset;
using hostdb::DataSource;
using hostdb::Money;

namespace {

// Gives the tests a ry table with four rows and a dataset already tied to the connection. The rows
// go in out of ry_no order (003, 001, 002, 004), so a select without "order by" and one ordered by
// ry_no give different sequences, and the identity does not follow ry_no: 003 has id 1 and 001 has
// id 2.
class DatasetTest : public dbtest::ServerTest {
protected:
    void SetUp() override
    {
        // The base part comes first: run() and conn() below belong to it and work on the database
        // it prepares.
        dbtest::ServerTest::SetUp();
        run(QStringLiteral("create table ry (id int identity(1,1) primary key, ry_no varchar(10), "
                           "ry_name nvarchar(20), dept varchar(10), wage money, riqi datetime, "
                           "active bit)"));
        // One date carries a time and the others are plain days, so both text forms of a datetime
        // can be tested. The name in small Latin letters serves the case-insensitive search.
        const struct {
            const char *no, *name, *dept;
            double wage;
            const char *date;
        } rows[] = {
            { "003", "王五", "B", 30.5, "2024-05-03" },
            { "001", "张三", "A", 10.25, "2024-05-01" },
            { "002", "李四", "A", 20, "2024-05-02 08:30:00" },
            { "004", "zhao", "B", 40, "2024-05-04" },
        };
        // The id is left out, so the identity numbers the rows 1 to 4 in this order. Tests that
        // insert a further row count on it getting 5.
        for (const auto &r : rows)
            run(QStringLiteral("insert into ry (ry_no, ry_name, dept, wage, riqi, active) "
                               "values (?, ?, ?, ?, ?, 1)"),
                { QString::fromUtf8(r.no), QString::fromUtf8(r.name), QString::fromUtf8(r.dept),
                    r.wage, QString::fromUtf8(r.date) });
        m_ds.setConnection(&conn());
    }
    // Returns void because gtest's ASSERT macros can only leave a void function. A failed open
    // therefore ends this helper but not the test that called it. It may be called again on an
    // open dataset to move on to another statement.
    void openOrFail(const QString &sql)
    {
        m_ds.setSql(sql);
        ASSERT_TRUE(m_ds.open()) << qPrintable(m_ds.lastError().describe());
    }
    Dataset m_ds;
};

TEST_F(DatasetTest, ValuesComeTyped)
{
    // The order makes 001 the current row after opening, and the checks up to next() read that
    // row.
    openOrFail(QStringLiteral("select * from ry order by ry_no"));
    ASSERT_EQ(m_ds.rowCount(), 4);
    EXPECT_EQ(m_ds.fieldCount(), 7); // the rowid used for writing back is not a field
    EXPECT_EQ(m_ds.value(QStringLiteral("id")).typeId(), QMetaType::LongLong);
    // Money counts in ten-thousandths, so 10.25 is 102500 units.
    EXPECT_EQ(m_ds.value(QStringLiteral("wage")).value<Money>(), Money::fromUnits(102500));
    // The name is given in capitals here and in small letters below: field names are found
    // regardless of case.
    EXPECT_EQ(
        m_ds.value(QStringLiteral("RIQI")).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_EQ(m_ds.value(QStringLiteral("riqi")).toDate(), QDate(2024, 5, 1));
    // A datetime at midnight is shown as the bare day. The next row, at 08:30, shows its time as
    // well.
    EXPECT_EQ(m_ds.text(QStringLiteral("riqi")), QStringLiteral("2024-05-01"));
    EXPECT_EQ(m_ds.value(QStringLiteral("active")).typeId(), QMetaType::Bool);
    EXPECT_EQ(m_ds.value(QStringLiteral("ry_name")).toString(), QStringLiteral("张三"));
    m_ds.next();
    EXPECT_EQ(m_ds.text(QStringLiteral("riqi")), QStringLiteral("2024-05-02 08:30:00"));
    EXPECT_EQ(m_ds.fieldKind(m_ds.fieldIndex(QStringLiteral("wage"))), hostdb::FieldKind::Money);
    EXPECT_EQ(m_ds.baseTable(), QStringLiteral("ry"));
    // Asking for a field that does not exist reads as null instead of failing.
    EXPECT_TRUE(m_ds.isNull(QStringLiteral("nosuchfield")));
}

TEST_F(DatasetTest, EditThroughAnAliasWritesTheBaseColumn)
{
    // The first open leaves :no unset. No row is needed for what is checked here: the link from
    // the alias 姓名 to ry_name comes from the statement, not from data.
    openOrFail(QStringLiteral(
        "select ry_no as 工号, ry_name as 姓名, wage as w from ry where ry_no = :no"));
    EXPECT_EQ(m_ds.baseColumn(m_ds.fieldIndex(QStringLiteral("姓名"))), QStringLiteral("ry_name"));
    m_ds.close();
    // The name is given with its colon here; another test sets a parameter without it, and both
    // forms reach the statement.
    m_ds.setParam(QStringLiteral(":no"), QStringLiteral("002"));
    ASSERT_TRUE(m_ds.open());
    ASSERT_EQ(m_ds.rowCount(), 1);
    ASSERT_TRUE(m_ds.edit());
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("姓名"), QStringLiteral("李四四")));
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("w"), 1.23456));
    // Changed fields are reported under the names the select gives them, not under their base
    // columns.
    EXPECT_EQ(m_ds.modifiedFields(), (QStringList { QStringLiteral("姓名"), QStringLiteral("w") }));
    ASSERT_TRUE(m_ds.post()) << qPrintable(m_ds.lastError().describe());
    EXPECT_EQ(m_ds.state(), Dataset::State::Browse);
    EXPECT_EQ(scalar(QStringLiteral("select ry_name from ry where ry_no = '002'")).toString(),
        QStringLiteral("李四四"));
    // Money keeps four decimals, so 1.23456 is stored as 1.2346. The dataset's own row must show
    // the rounded 12346 units too, not the value that was set.
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("select wage from ry where ry_no = '002'")).toDouble(), 1.2346);
    EXPECT_EQ(m_ds.value(QStringLiteral("w")).value<Money>(), Money::fromUnits(12346));
}

TEST_F(DatasetTest, AnUpdateTouchesOnlyTheChangedColumns)
{
    openOrFail(QStringLiteral("select * from ry where ry_no = '001'"));
    // Another workstation changes the department meanwhile.
    run(QStringLiteral("update ry set dept = 'Z' where ry_no = '001'"));
    // The dataset still holds the old department 'A' at this point. If post() wrote every field
    // back, that stale 'A' would overwrite the other workstation's 'Z'.
    ASSERT_TRUE(m_ds.edit());
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("ry_name"), QStringLiteral("张三丰")));
    ASSERT_TRUE(m_ds.post());
    EXPECT_EQ(
        scalar(QStringLiteral("select dept || ry_name from ry where ry_no = '001'")).toString(),
        QStringLiteral("Z张三丰"));
    EXPECT_EQ(m_ds.value(QStringLiteral("dept")).toString(), QStringLiteral("Z")); // re-read
}

// The first post changes the value that identifies the row. The second edit works only if the
// dataset then addresses the row as it now stands: an update still looking for id 1 would find
// nothing.
TEST_F(DatasetTest, ChangingTheKeyColumnKeepsTheRowEditable)
{
    run(QStringLiteral("create table k (id int primary key, v varchar(10))"));
    run(QStringLiteral("insert into k values (1, 'a')"));
    openOrFail(QStringLiteral("select id, v from k"));
    ASSERT_TRUE(m_ds.edit());
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("id"), 7));
    ASSERT_TRUE(m_ds.post()) << qPrintable(m_ds.lastError().describe());
    EXPECT_EQ(m_ds.value(QStringLiteral("id")).toInt(), 7);
    ASSERT_TRUE(m_ds.edit());
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("v"), QStringLiteral("b")));
    ASSERT_TRUE(m_ds.post()) << qPrintable(m_ds.lastError().describe());
    EXPECT_EQ(
        scalar(QStringLiteral("select v from k where id = 7")).toString(), QStringLiteral("b"));
}

TEST_F(DatasetTest, KeylessTablesStayEditable)
{
    run(QStringLiteral("create table nokey (a varchar(10), b int)"));
    // The first two rows are equal in every column, so no condition on their values could tell
    // them apart.
    run(QStringLiteral("insert into nokey values ('x', 1), ('x', 1), ('y', 2)"));
    openOrFail(QStringLiteral("select a, b from nokey"));
    EXPECT_FALSE(m_ds.isReadOnly());
    // Picks the second of the twins. The write must hit that row alone, which the list 1,5,2 below
    // shows: an update by value would have given 5,5,2.
    ASSERT_TRUE(m_ds.setCurrentRow(1));
    ASSERT_TRUE(m_ds.edit());
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("b"), 5));
    ASSERT_TRUE(m_ds.post());
    // The inner select puts the values in rowid order, so the joined text shows which physical row
    // was changed.
    EXPECT_EQ(
        scalar(QStringLiteral("select group_concat(b) from (select b from nokey order by rowid)"))
            .toString(),
        QStringLiteral("1,5,2"));
    // The edited row is still the current one, so it is the one removed. Table and dataset must
    // both go from three rows to two.
    ASSERT_TRUE(m_ds.deleteRow());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from nokey")).toInt(), 2);
    EXPECT_EQ(m_ds.rowCount(), 2);
}

TEST_F(DatasetTest, InsertPostsAndShowsTheNewIdentity)
{
    openOrFail(QStringLiteral("select id, ry_no, wage, riqi from ry"));
    QSignalSpy posted(&m_ds, &Dataset::afterPost);
    ASSERT_TRUE(m_ds.append());
    EXPECT_EQ(m_ds.state(), Dataset::State::Insert);
    // The new record stands after the four existing rows, which have indexes 0 to 3.
    EXPECT_EQ(m_ds.currentRow(), 4);
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("ry_no"), QStringLiteral("005")));
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("riqi"), QDateTime(QDate(2024, 6, 1), QTime(0, 0))));
    // A text is accepted for a money field and converted: "7.77777" ends up as 7.7778.
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("wage"), QStringLiteral("7.77777")));
    ASSERT_TRUE(m_ds.post()) << qPrintable(m_ds.lastError().describe());
    EXPECT_EQ(posted.count(), 1);
    // The identity is assigned by the database while posting, so the dataset must fetch it back
    // without a refresh.
    EXPECT_EQ(m_ds.value(QStringLiteral("id")).toInt(), 5);
    // Joining an empty text yields the column as stored text rather than as a datetime value. A
    // midnight value must be stored as the bare day, or the comparison with '2024-06-01' in the
    // next check would miss the row.
    EXPECT_EQ(scalar(QStringLiteral("select riqi || '' from ry where id = 5")).toString(),
        QStringLiteral("2024-06-01"));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from ry where riqi = '2024-06-01'")).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select wage from ry where id = 5")).toDouble(), 7.7778);
    // Cancelling an insert leaves nothing behind.
    ASSERT_TRUE(m_ds.append());
    // The fresh record was not posted, so cancelling drops it from the dataset: five rows remain
    // here and in the table.
    m_ds.cancel();
    EXPECT_EQ(m_ds.rowCount(), 5);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ry")).toInt(), 5);
}

// Records inserted one after another (one kept statement): long texts, a NUL inside a text
// and datetimes reach the table and the dataset exactly as set; a rule still refuses.
TEST_F(DatasetTest, InsertedTextsArriveWholeRecordAfterRecord)
{
    run(QStringLiteral("create table notes (id int identity(1,1) primary key, a nvarchar(4000), "
                       "b nvarchar(4000), c nvarchar(4000), d varchar(20), riqi datetime)"));
    openOrFail(QStringLiteral("select id, a, b, c, d, riqi from notes"));
    // This is a text of length one holding the character zero, not an empty text.
    const QString nul(QChar(0));
    // The records differ sharply from one to the next: long texts first, then short ones with b
    // unset, then a year below 1000. A value or length left over from the previous record would
    // show up in the following one. The year 999 must be stored with four digits, as 0999.
    const struct {
        QString a, b, c, d;
        QDateTime riqi;
        const char *stored; // riqi as the table holds it
        const char *dBytes; // d's bytes in hex
    } records[] = {
        { QString(1500, QChar(0x5de5)), QString(1400, QChar(0x4eba)) + QStringLiteral("x"),
            QString(3000, QLatin1Char('c')), QStringLiteral("a") + nul + QStringLiteral("b"),
            QDateTime(QDate(2024, 6, 1), QTime(8, 30, 5)), "2024-06-01 08:30:05", "610062" },
        { QStringLiteral("短"), QString(), QStringLiteral("ü") + nul, nul + QStringLiteral("z"),
            QDateTime(QDate(2024, 6, 2), QTime(0, 0)), "2024-06-02", "007A" },
        { QStringLiteral("三"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
            QDateTime(QDate(999, 1, 2), QTime(3, 4, 5)), "0999-01-02 03:04:05", "64" },
    };
    int id = 0;
    for (const auto &r : records) {
        // The counter does double duty: it labels failures with the record's number and equals the
        // identity the row gets, since the table starts empty.
        SCOPED_TRACE(++id);
        ASSERT_TRUE(m_ds.append());
        ASSERT_TRUE(m_ds.setValue(QStringLiteral("a"), r.a));
        ASSERT_TRUE(m_ds.setValue(QStringLiteral("b"), r.b));
        ASSERT_TRUE(m_ds.setValue(QStringLiteral("c"), r.c));
        ASSERT_TRUE(m_ds.setValue(QStringLiteral("d"), r.d));
        ASSERT_TRUE(m_ds.setValue(QStringLiteral("riqi"), r.riqi));
        ASSERT_TRUE(m_ds.post()) << qPrintable(m_ds.lastError().describe());
        const hostdb::Params key { id };
        EXPECT_EQ(scalar(QStringLiteral("select a from notes where id = ?"), key).toString(), r.a);
        EXPECT_EQ(scalar(QStringLiteral("select c from notes where id = ?"), key).toString(), r.c);
        // Compares bytes because a NUL could cut the text short when read as text. "a", NUL, "b"
        // must give 610062, and NUL followed by "z" must give 007A.
        EXPECT_EQ(scalar(QStringLiteral("select hex(d) from notes where id = ?"), key).toString(),
            QString::fromUtf8(r.dBytes));
        EXPECT_EQ(scalar(QStringLiteral("select riqi || '' from notes where id = ?"), key)
                      .toString(),
            QString::fromUtf8(r.stored));
        // The dataset's own row holds what was written.
        EXPECT_EQ(m_ds.value(QStringLiteral("a")).toString(), r.a);
        // The second record sets b to a null QString. QString treats null and empty as equal, so
        // this check accepts either.
        EXPECT_EQ(m_ds.value(QStringLiteral("b")).toString(), r.b);
        EXPECT_EQ(m_ds.value(QStringLiteral("c")).toString(), r.c);
        EXPECT_EQ(m_ds.value(QStringLiteral("d")).toString(), r.d);
        EXPECT_EQ(m_ds.value(QStringLiteral("riqi")).toDateTime(), r.riqi);
    }
    // A text longer than its column is refused with the rule's message, and nothing stays.
    ASSERT_TRUE(m_ds.append());
    // One character more than varchar(20) holds.
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("d"), QString(21, QLatin1Char('x'))));
    EXPECT_FALSE(m_ds.post());
    EXPECT_FALSE(m_ds.lastError().engineMessage.isEmpty());
    m_ds.cancel();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from notes")).toInt(), 3);
    ASSERT_TRUE(m_ds.refresh());
    // Reads the long b of the first record back from the table. The loop compared b with the
    // dataset's own row only, so this is where its stored form is checked.
    ASSERT_TRUE(m_ds.locate(QStringLiteral("id"), 1));
    EXPECT_EQ(m_ds.value(QStringLiteral("b")).toString(), records[0].b);
}

TEST_F(DatasetTest, FailedPostStaysInEditAndChangesNothing)
{
    // The index makes the duplicate below fail in the engine during post(), not earlier when the
    // value is set.
    run(QStringLiteral("create unique index ry_no_unique on ry (ry_no)"));
    openOrFail(QStringLiteral("select ry_no, ry_name from ry order by ry_no"));
    ASSERT_TRUE(m_ds.edit());
    // The current row is 001, and 002 belongs to another row, so posting breaks the unique index.
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("ry_no"), QStringLiteral("002")));
    EXPECT_FALSE(m_ds.post());
    // The edit stays open after the refusal, so the user can correct the value or cancel.
    // Cancelling then brings back 001.
    EXPECT_EQ(m_ds.state(), Dataset::State::Edit);
    EXPECT_FALSE(m_ds.lastError().ok);
    EXPECT_FALSE(m_ds.lastError().engineMessage.isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ry where ry_no = '001'")).toInt(), 1);
    m_ds.cancel();
    EXPECT_EQ(m_ds.value(QStringLiteral("ry_no")).toString(), QStringLiteral("001"));
    // Bad values are refused at once.
    openOrFail(QStringLiteral("select wage, riqi from ry"));
    ASSERT_TRUE(m_ds.edit());
    // Unlike the duplicate, these are rejected by setValue itself: text that is no number, a date
    // with month 13 and an unknown field. A rejected value must not mark the record as modified.
    EXPECT_FALSE(m_ds.setValue(QStringLiteral("wage"), QStringLiteral("abc")));
    EXPECT_FALSE(m_ds.setValue(QStringLiteral("riqi"), QStringLiteral("2024-13-45")));
    EXPECT_FALSE(m_ds.setValue(QStringLiteral("nosuch"), 1));
    EXPECT_FALSE(m_ds.isModified());
}

// Setting by field index writes what setting by name writes, and refuses what it refuses.
TEST_F(DatasetTest, SettingByIndexActsAsByName)
{
    // The computed column has no base column behind it. It cannot be set itself, yet it leaves the
    // rest of the select editable.
    openOrFail(QStringLiteral("select id, ry_no, wage, riqi, upper(ry_no) as shown from ry"));
    const int no = m_ds.fieldIndex(QStringLiteral("RY_NO"));
    const int wage = m_ds.fieldIndex(QStringLiteral("wage"));
    const int shown = m_ds.fieldIndex(QStringLiteral("shown"));
    ASSERT_GE(no, 0);
    ASSERT_GE(shown, 0);
    EXPECT_FALSE(m_ds.setValue(no, QStringLiteral("009"))); // not editing
    ASSERT_TRUE(m_ds.append());
    EXPECT_FALSE(m_ds.setValue(-1, 1));
    // The field count is one past the last valid index, and -1 above is one before the first, so
    // both ends of the range are tested.
    EXPECT_FALSE(m_ds.setValue(m_ds.fieldCount(), 1));
    EXPECT_FALSE(m_ds.setValue(shown, QStringLiteral("x"))); // no base column
    EXPECT_FALSE(m_ds.setValue(wage, QStringLiteral("abc")));
    EXPECT_FALSE(m_ds.lastError().ok);
    // The four refused calls since append() must leave no trace, or the list of modified fields
    // below would hold more than the two set successfully.
    EXPECT_FALSE(m_ds.isModified());
    ASSERT_TRUE(m_ds.setValue(no, QStringLiteral("009")));
    ASSERT_TRUE(m_ds.setValue(wage, QStringLiteral("7.77777")));
    EXPECT_EQ(m_ds.modifiedFields(), QStringList({ QStringLiteral("ry_no"), QStringLiteral("wage") }));
    ASSERT_TRUE(m_ds.post()) << qPrintable(m_ds.lastError().describe());
    EXPECT_DOUBLE_EQ(
        scalar(QStringLiteral("select wage from ry where ry_no = '009'")).toDouble(), 7.7778);
    EXPECT_EQ(m_ds.value(QStringLiteral("wage")).value<Money>(), Money::fromUnits(77778));
}

TEST_F(DatasetTest, JoinsAndGroupsAreReadOnly)
{
    run(QStringLiteral("create table dept (code varchar(10), title nvarchar(20))"));
    run(QStringLiteral("insert into dept values ('A', '一车间'), ('B', '二车间')"));
    // In each of these a result row does not stand for exactly one row of one table: two forms of
    // join, a group, a distinct and a union. There is no single row to write back to, so the
    // dataset opens for reading only.
    const QStringList readOnly = {
        QStringLiteral("select r.ry_no, d.title from ry r join dept d on d.code = r.dept"),
        QStringLiteral("select r.ry_no, d.title from ry r, dept d where d.code = r.dept"),
        QStringLiteral("select dept, count(*) as n from ry group by dept"),
        QStringLiteral("select distinct dept from ry"),
        QStringLiteral("select ry_no from ry union select code from dept"),
    };
    for (const QString &sql : readOnly) {
        openOrFail(sql);
        EXPECT_TRUE(m_ds.isReadOnly()) << qPrintable(sql);
        EXPECT_FALSE(m_ds.edit()) << qPrintable(sql);
        EXPECT_FALSE(m_ds.append()) << qPrintable(sql);
        EXPECT_FALSE(m_ds.deleteRow()) << qPrintable(sql);
        // Read-only must not mean empty: the rows still arrive.
        EXPECT_GT(m_ds.rowCount(), 0) << qPrintable(sql);
    }
    // A subquery in the condition keeps the select editable.
    openOrFail(QStringLiteral("select ry_no from ry where dept in (select code from dept)"));
    EXPECT_FALSE(m_ds.isReadOnly());
    // setReadOnly refuses changes on an editable select.
    m_ds.setReadOnly(true);
    EXPECT_FALSE(m_ds.edit());
}

TEST_F(DatasetTest, MasterDetailFollowsTheMastersCurrentRow)
{
    // The key column is called dept on purpose, because the detail's :dept parameter takes its
    // value from the master field of the same name.
    run(QStringLiteral("create table dept (dept varchar(10), title nvarchar(20))"));
    run(QStringLiteral("insert into dept values ('A', '一车间'), ('B', '二车间'), ('C', '空')"));
    Dataset master;
    master.setConnection(&conn());
    master.setSql(QStringLiteral("select dept, title from dept order by dept"));
    ASSERT_TRUE(master.open());
    DataSource source(&master);
    // Set before opening, so that the first open already has a department. Without a master the
    // parameter would be null and no row would match.
    m_ds.setMasterSource(&source);
    openOrFail(QStringLiteral("select ry_no from ry where dept = :dept order by ry_no"));
    // The master stands on A, which gives 001 and 002. Moving it to B reopens the detail with 003
    // and 004, without a call on m_ds.
    ASSERT_EQ(m_ds.rowCount(), 2);
    EXPECT_EQ(m_ds.value(QStringLiteral("ry_no")).toString(), QStringLiteral("001"));
    ASSERT_TRUE(master.next());
    ASSERT_EQ(m_ds.rowCount(), 2);
    EXPECT_EQ(m_ds.value(QStringLiteral("ry_no")).toString(), QStringLiteral("003"));
    ASSERT_TRUE(master.next());
    // Department C has no people: the detail stays open but empty, and its current row becomes -1.
    EXPECT_EQ(m_ds.rowCount(), 0);
    EXPECT_EQ(m_ds.currentRow(), -1);
    EXPECT_TRUE(m_ds.isEmpty());
}

TEST_F(DatasetTest, LocateExactPartialAndCaseInsensitive)
{
    openOrFail(QStringLiteral("select ry_no, ry_name, wage from ry order by ry_no"));
    struct Case {
        const char *field;
        QVariant value;
        Dataset::LocateOptions options;
        int row;
    };
    // Rows are counted in ry_no order: 张三 is 0, 李四 1, 王五 2, zhao 3. A row of -1 means not found.
    // Partial matching and ignoring case are separate options that can be combined. A money field
    // matches a plain number (20) as well as a Money value (305000 units are 30.5).
    const Case cases[] = {
        { "ry_name", QStringLiteral("李四"), Dataset::LocateExact, 1 },
        { "ry_name", QStringLiteral("ZHAO"), Dataset::LocateExact, -1 },
        { "ry_name", QStringLiteral("ZHAO"), Dataset::LocateCaseInsensitive, 3 },
        { "ry_name", QStringLiteral("zh"), Dataset::LocatePartialKey, 3 },
        { "ry_name", QStringLiteral("ZH"),
            Dataset::LocateOptions(Dataset::LocatePartialKey | Dataset::LocateCaseInsensitive), 3 },
        { "ry_no", QStringLiteral("003"), Dataset::LocateExact, 2 },
        { "wage", 20, Dataset::LocateExact, 1 },
        { "wage", QVariant::fromValue(Money::fromUnits(305000)), Dataset::LocateExact, 2 },
    };
    for (const Case &c : cases) {
        // Each search starts from row 0, so a failed one can be shown to leave the current row
        // where it was.
        m_ds.first();
        const bool found = m_ds.locate(QString::fromLatin1(c.field), c.value, c.options);
        EXPECT_EQ(found, c.row >= 0) << c.field << " " << qPrintable(c.value.toString());
        if (c.row >= 0)
            EXPECT_EQ(m_ds.currentRow(), c.row) << c.field << " " << qPrintable(c.value.toString());
        else
            EXPECT_EQ(m_ds.currentRow(), 0);
    }
}

TEST_F(DatasetTest, SortFilterAndStableRowIds)
{
    openOrFail(QStringLiteral("select ry_no, dept, wage from ry"));
    // Lists the ry_no values in the order the dataset presents them, with sort and filter applied.
    auto order = [this] {
        QStringList out;
        for (int r = 0; r < m_ds.rowCount(); ++r)
            out << m_ds.value(r, 0).toString();
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(order(), QStringLiteral("003,001,002,004"));
    // Makes 002 the current row. Its id is the handle the later checks use, because its index
    // changes with each sort and filter.
    m_ds.locate(QStringLiteral("ry_no"), QStringLiteral("002"));
    const qint64 id = m_ds.currentRowId();
    // For "[dept], wage DESC" department A comes first with 002 (20) before 001 (10.25), then B
    // with 004 (40) before 003 (30.5). The empty sort returns to the order in which the select
    // delivered the rows.
    const struct {
        const char *sort;
        const char *order;
    } cases[] = {
        { "ry_no", "001,002,003,004" },
        { "wage DESC", "004,003,002,001" },
        { "dept desc, ry_no", "003,004,001,002" },
        { "[dept], wage DESC", "002,001,004,003" },
        { "", "003,001,002,004" },
    };
    for (const auto &c : cases) {
        m_ds.setSort(QString::fromLatin1(c.sort));
        EXPECT_EQ(order(), QString::fromLatin1(c.order)) << c.sort;
        EXPECT_EQ(m_ds.currentRowId(), id) << c.sort; // the current row stays
        EXPECT_EQ(m_ds.value(QStringLiteral("ry_no")).toString(), QStringLiteral("002"));
    }
    // The small "a" finds department "A", so the text filter ignores case, and it looks in the
    // listed field.
    m_ds.setFilterText(QStringLiteral("a"), { QStringLiteral("dept") });
    EXPECT_EQ(order(), QStringLiteral("001,002"));
    EXPECT_EQ(m_ds.rowOfId(id), 1);
    // The new filter replaces the text filter instead of adding to it: both rows above 25 are in
    // department B, so together the two would leave nothing. The row passed in is an index for
    // storeValue().
    m_ds.setFilter(
        [](const Dataset &ds, int row) { return ds.storeValue(row, 2).toDouble() > 25; });
    EXPECT_EQ(order(), QStringLiteral("003,004"));
    // The row with this id is filtered out now, so it has no index. The id itself stays valid and
    // finds the row again once the filter is gone.
    EXPECT_EQ(m_ds.rowOfId(id), -1);
    EXPECT_TRUE(m_ds.isFiltered());
    // An empty filter text also removes the filter function set above.
    m_ds.setFilterText(QString());
    EXPECT_FALSE(m_ds.isFiltered());
    EXPECT_EQ(m_ds.rowCount(), 4);
    EXPECT_EQ(m_ds.rowId(m_ds.rowOfId(id)), id);
}

TEST_F(DatasetTest, RefreshKeepsPositionAndIds)
{
    openOrFail(QStringLiteral("select ry_no, wage from ry order by ry_no"));
    ASSERT_TRUE(m_ds.setCurrentRow(2));
    const qint64 id = m_ds.currentRowId();
    const qint64 firstId = m_ds.rowId(0);
    // "000" sorts before the others and pushes each of them down by one. Keeping the index 2 would
    // land on 002, so refresh() must find the current row by identity.
    run(QStringLiteral("insert into ry (ry_no) values ('000')"));
    run(QStringLiteral("update ry set wage = 99 where ry_no = '003'"));
    ASSERT_TRUE(m_ds.refresh());
    EXPECT_EQ(m_ds.rowCount(), 5);
    EXPECT_EQ(m_ds.value(QStringLiteral("ry_no")).toString(), QStringLiteral("003"));
    EXPECT_EQ(m_ds.currentRowId(), id);
    EXPECT_EQ(m_ds.rowId(1), firstId);
    EXPECT_DOUBLE_EQ(m_ds.value(QStringLiteral("wage")).toDouble(), 99.0);
    // A read-only select keeps ids of rows whose values did not change.
    openOrFail(QStringLiteral("select dept, count(*) as n from ry group by dept order by dept"));
    // Grouped rows have no rowid to recognise them by, so here the values have to match up old and
    // new rows.
    ASSERT_TRUE(m_ds.last());
    const qint64 lastId = m_ds.currentRowId();
    ASSERT_TRUE(m_ds.refresh());
    EXPECT_EQ(m_ds.currentRowId(), lastId);
}

TEST_F(DatasetTest, DisabledControlsGetOneResetAfterwards)
{
    openOrFail(QStringLiteral("select ry_no, ry_name from ry order by ry_no"));
    DataSource source(&m_ds);
    QSignalSpy resets(&m_ds, &Dataset::reset);
    QSignalSpy moves(&m_ds, &Dataset::currentRowChanged);
    QSignalSpy changes(&source, &DataSource::dataChange);
    m_ds.disableControls();
    // The calls are counted: after two of them, the first enableControls() below must still stay
    // silent and the second one speaks.
    m_ds.disableControls();
    EXPECT_TRUE(m_ds.controlsDisabled());
    while (m_ds.next()) { }
    ASSERT_TRUE(m_ds.edit());
    m_ds.setValue(QStringLiteral("ry_name"), QStringLiteral("x"));
    ASSERT_TRUE(m_ds.post());
    m_ds.setSort(QStringLiteral("ry_name"));
    m_ds.enableControls();
    // Moving, editing, posting and sorting have happened by now, yet none of it may have been
    // signalled.
    EXPECT_EQ(resets.count() + moves.count() + changes.count(), 0);
    m_ds.enableControls();
    EXPECT_FALSE(m_ds.controlsDisabled());
    // The whole batch is reported as a single reset, and the data source passes it on as one
    // change.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    // A disabled data source keeps quiet although the dataset itself goes on moving and
    // refreshing.
    source.setEnabled(false);
    changes.clear();
    m_ds.first();
    m_ds.refresh();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(DatasetTest, SignalsOfEditing)
{
    openOrFail(QStringLiteral("select ry_no, ry_name from ry order by ry_no"));
    DataSource source(&m_ds);
    QSignalSpy fields(&source, &DataSource::dataChange);
    QSignalSpy states(&source, &DataSource::stateChange);
    QSignalSpy removed(&m_ds, &Dataset::rowRemoved);
    ASSERT_TRUE(m_ds.edit());
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("ry_name"), QStringLiteral("y")));
    ASSERT_EQ(fields.count(), 1);
    // The signal names the field that changed.
    EXPECT_EQ(fields.at(0).at(0).toString(), QStringLiteral("ry_name"));
    EXPECT_EQ(m_ds.value(QStringLiteral("ry_name")).toString(), QStringLiteral("y"));
    m_ds.cancel();
    EXPECT_EQ(m_ds.value(QStringLiteral("ry_name")).toString(), QStringLiteral("张三"));
    // One change into editing and one back to browsing by cancel().
    EXPECT_EQ(states.count(), 2);
    ASSERT_TRUE(m_ds.deleteRow());
    EXPECT_EQ(removed.count(), 1);
    // After deleting the first row, the one that followed it becomes current.
    EXPECT_EQ(m_ds.value(QStringLiteral("ry_no")).toString(), QStringLiteral("002"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ry")).toInt(), 3);
}

TEST_F(DatasetTest, ParametersAreFoundOutsideLiteralsAndComments)
{
    run(QStringLiteral("create table work (a varchar(10), b varchar(10))"));
    // The stored value looks like a parameter itself, so the select finds it only if ':x' is left
    // alone as a literal.
    run(QStringLiteral("insert into work values (':x', 'y')"));
    m_ds.setParam(QStringLiteral("b"), QStringLiteral("y"));
    openOrFail(QStringLiteral("select a /* :nothing */ from work where a = ':x' and b = :b"));
    ASSERT_EQ(m_ds.rowCount(), 1);
    EXPECT_EQ(m_ds.value(QStringLiteral("a")).toString(), QStringLiteral(":x"));
    // An unset parameter is null (no rows), not an error.
    openOrFail(QStringLiteral("select a from work where b = :unset"));
    EXPECT_EQ(m_ds.rowCount(), 0);
}

TEST_F(DatasetTest, ARefreshFailingHalfwayClosesTheDataset)
{
    run(QStringLiteral("create table nums (n bigint)"));
    run(QStringLiteral("insert into nums values (1), (2), (3)"));
    // abs() works for 1, 2 and 3, so the first open succeeds. It overflows for the smallest 64-bit
    // integer, which has no positive counterpart.
    openOrFail(QStringLiteral("select n, abs(n) as a from nums"));
    ASSERT_TRUE(m_ds.last());
    // The third row now makes the engine fail while stepping (integer overflow).
    run(QStringLiteral("update nums set n = ? where n = 3"), { qlonglong(LLONG_MIN) });
    // Two rows have been read when the third fails. Neither a partial result nor the old rows may
    // remain: the dataset ends closed and empty, and reading a value gives an invalid QVariant.
    EXPECT_FALSE(m_ds.refresh());
    EXPECT_FALSE(m_ds.lastError().ok);
    EXPECT_FALSE(m_ds.isOpen());
    EXPECT_EQ(m_ds.rowCount(), 0);
    EXPECT_FALSE(m_ds.value(0, 0).isValid());
}

TEST_F(DatasetTest, RowsOfAnotherDatabaseAreWrittenThere)
{
    {
        // Creates the second database beside the test's own, in the same folder. The block closes
        // this connection before the dataset reaches that database through its own.
        auto erp = hostdb::Connection::openServer(
            m_dir.path(), hostdb::Dialect::Server, QStringLiteral("UFTSystem"));
        ASSERT_TRUE(erp);
        ASSERT_DB_OK(erp->exec(QStringLiteral("create table EAP_Account (cAcc_Id varchar(10), "
                                              "cAcc_Name nvarchar(40))")));
        ASSERT_DB_OK(erp->exec(QStringLiteral("insert into EAP_Account values ('001', 'a')")));
    }
    openOrFail(
        QStringLiteral("select cAcc_Id, cAcc_Name as name from [UFTSystem].[dbo].[EAP_Account]"));
    ASSERT_FALSE(m_ds.isReadOnly());
    ASSERT_TRUE(m_ds.edit());
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("name"), QStringLiteral("账套一")));
    ASSERT_TRUE(m_ds.post()) << qPrintable(m_ds.lastError().describe());
    EXPECT_EQ(scalar(QStringLiteral("select cAcc_Name from UFTSystem.dbo.EAP_Account")).toString(),
        QStringLiteral("账套一"));
    // The write went to the database named in the select, and no table of that name appeared in
    // the connection's own.
    EXPECT_FALSE(conn().tableExists(QStringLiteral("EAP_Account")));
}

TEST_F(DatasetTest, ADatabaseSwitchDoesNotRedirectWriteBack)
{
    {
        // The other database gets its own ry with a row '001' as well, so a misdirected write
        // would find a row to change there instead of failing.
        auto erp = hostdb::Connection::openServer(
            m_dir.path(), hostdb::Dialect::Server, QStringLiteral("other"));
        ASSERT_TRUE(erp);
        ASSERT_DB_OK(erp->exec(QStringLiteral("create table ry (ry_no varchar(10))")));
        ASSERT_DB_OK(erp->exec(QStringLiteral("insert into ry values ('001')")));
    }
    openOrFail(QStringLiteral("select ry_no, ry_name from ry where ry_no = '001'"));
    // From here on a plain "ry" on this connection means the table in "other". The dataset was
    // opened before the switch and must keep writing to the host table.
    run(QStringLiteral("use other"));
    ASSERT_TRUE(m_ds.edit());
    ASSERT_TRUE(m_ds.setValue(QStringLiteral("ry_no"), QStringLiteral("009")));
    ASSERT_TRUE(m_ds.post()) << qPrintable(m_ds.lastError().describe());
    // The unqualified name reads the table in "other", whose row must be untouched. The host table
    // is therefore named in full in the next check.
    EXPECT_EQ(scalar(QStringLiteral("select ry_no from ry")).toString(), QStringLiteral("001"));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from host.dbo.ry where ry_no = '009'")).toInt(), 1);
    // Deleting follows the same rule: the host table drops from four rows to three.
    ASSERT_TRUE(m_ds.deleteRow());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from host.dbo.ry")).toInt(), 3);
}

TEST_F(DatasetTest, BadStatementLeavesTheDatasetClosed)
{
    m_ds.setSql(QStringLiteral("select * from nosuchtable"));
    EXPECT_FALSE(m_ds.open());
    EXPECT_EQ(m_ds.state(), Dataset::State::Inactive);
    EXPECT_FALSE(m_ds.lastError().ok);
    EXPECT_EQ(m_ds.rowCount(), 0);
    // Without a connection, open() reports failure like any other refused open.
    Dataset unconnected;
    unconnected.setSql(QStringLiteral("select 1"));
    EXPECT_FALSE(unconnected.open());
}

} // namespace

namespace {

// Has the plain base set-up with the desktop dialect. The ry table of DatasetTest does not exist
// here, so the test makes its own.
class DesktopDatasetTest : public dbtest::ServerTest {
protected:
    hostdb::Dialect dialect() const override { return hostdb::Dialect::Desktop; }
};

TEST_F(DesktopDatasetTest, AccessTextsOpenAndWriteBack)
{
    run(QStringLiteral("create table ry (id COUNTER(1,1), ry_no varchar(10), riqi datetime, "
                       "wage currency)"));
    run(QStringLiteral("insert into ry (ry_no, riqi, wage) values ('001', #2024-05-01#, 1.5)"));
    run(QStringLiteral("insert into ry (ry_no, riqi, wage) values ('002', #2024-05-02#, 2.5)"));
    Dataset ds;
    ds.setConnection(&conn());
    // The #...# date literal has to be understood in the dataset's select as well as in the
    // inserts above. It leaves the row with id 2.
    ds.setSql(QStringLiteral("select id, ry_no, riqi, wage from ry where riqi >= #2024-05-02#"));
    ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
    ASSERT_EQ(ds.rowCount(), 1);
    EXPECT_EQ(ds.value(QStringLiteral("id")).toInt(), 2);
    EXPECT_EQ(ds.value(QStringLiteral("riqi")).toDate(), QDate(2024, 5, 2));
    ASSERT_TRUE(ds.edit());
    ASSERT_TRUE(ds.setValue(QStringLiteral("wage"), 3.33333));
    ASSERT_TRUE(ds.post()) << qPrintable(ds.lastError().describe());
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select wage from ry where id = 2")).toDouble(), 3.3333);
    ASSERT_TRUE(ds.append());
    ASSERT_TRUE(ds.setValue(QStringLiteral("ry_no"), QStringLiteral("003")));
    ASSERT_TRUE(ds.post()) << qPrintable(ds.lastError().describe());
    // The dataset shows one older row, but the counter belongs to the table, which already holds
    // ids 1 and 2, so the new record gets 3.
    EXPECT_EQ(ds.value(QStringLiteral("id")).toInt(), 3);
}

} // namespace
