// Dataset: a sort outlives a change of statement; it follows the new statement's fields by
// name and never reaches past them.
#include "dbtest.h"

#include <host/db/dataset.h>

#include <QSqlQuery>

using hostdb::Dataset;

namespace {

class DatasetReopen : public dbtest::ServerTest {
protected:
    void SetUp() override
    {
        dbtest::ServerTest::SetUp();
        run(QStringLiteral("create table ry (ry_no varchar(10), ry_name nvarchar(20), "
                           "dept varchar(10), wage money)"));
        run(QStringLiteral("insert into ry values ('002', 'b', 'A', 20), ('001', 'c', 'B', 10), "
                           "('003', 'a', 'A', 30)"));
        m_ds.setConnection(&conn());
    }
    QString column(const QString &field)
    {
        QStringList out;
        for (int r = 0; r < m_ds.rowCount(); ++r)
            out << m_ds.value(r, m_ds.fieldIndex(field)).toString();
        return out.join(QLatin1Char(','));
    }
    Dataset m_ds;
};

TEST_F(DatasetReopen, SortFollowsTheFieldsOfTheNewStatement)
{
    const struct {
        const char *firstSql, *sort, *secondSql, *field, *rows;
    } cases[] = {
        // the sort field is the last of four; the new statement has one field
        { "select ry_no, ry_name, dept, wage from ry", "wage desc", "select ry_no from ry",
            "ry_no", "002,001,003" },
        // the sort field is still there, at another place
        { "select ry_no, ry_name, dept, wage from ry", "ry_name",
            "select ry_name, ry_no from ry", "ry_no", "003,002,001" },
        // two keys, the second one gone
        { "select dept, ry_no, wage from ry", "dept, wage desc", "select dept, ry_no from ry",
            "ry_no", "002,003,001" },
        // a sort set before the first opening applies once the fields are known
        { nullptr, "ry_no desc", "select ry_no, wage from ry", "ry_no", "003,002,001" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.secondSql);
        m_ds.close();
        m_ds.setSort({});
        if (c.firstSql) {
            m_ds.setSql(QString::fromLatin1(c.firstSql));
            ASSERT_TRUE(m_ds.open()) << qPrintable(m_ds.lastError().describe());
        }
        m_ds.setSort(QString::fromLatin1(c.sort));
        m_ds.setSql(QString::fromLatin1(c.secondSql));
        ASSERT_TRUE(m_ds.open()) << qPrintable(m_ds.lastError().describe());
        EXPECT_EQ(column(QString::fromLatin1(c.field)), QString::fromLatin1(c.rows));
        EXPECT_EQ(m_ds.sort(), QString::fromLatin1(c.sort));
        ASSERT_TRUE(m_ds.refresh());
        EXPECT_EQ(column(QString::fromLatin1(c.field)), QString::fromLatin1(c.rows));
    }
}

} // namespace

// A posted row is read back for its column default; after a new statement on the same
// table (other fields, in another order) the read-back follows the new fields.
class DatasetReadBack : public dbtest::ServerTest {};

TEST_F(DatasetReadBack, FollowsTheFieldsOfTheNewStatement)
{
    run(QStringLiteral("create table jj (id int identity(1,1) primary key, ry_no varchar(10), "
                         "qty float, state int default 3)"));
    Dataset ds;
    ds.setConnection(&conn());
    const struct {
        const char *sql, *number;
    } cases[] = {
        { "select id, ry_no, qty, state from jj", "001" },
        { "select state, ry_no from jj", "002" },
        { "select ry_no, id, state from jj where ry_no <> ''", "003" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        ds.setSql(QString::fromLatin1(c.sql));
        ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
        ASSERT_TRUE(ds.append());
        ASSERT_TRUE(ds.setValue(QStringLiteral("ry_no"), QString::fromLatin1(c.number)));
        ASSERT_TRUE(ds.post()) << qPrintable(ds.lastError().describe());
        EXPECT_EQ(ds.value(QStringLiteral("ry_no")).toString(), QString::fromLatin1(c.number));
        EXPECT_EQ(ds.value(QStringLiteral("state")).toInt(), 3);
        if (ds.hasField(QStringLiteral("id"))) {
            EXPECT_GT(ds.value(QStringLiteral("id")).toInt(), 0);
        }
    }
}

// A table with column rules: a row that keeps them is shown as it was written; a row a
// column-rule trigger changed (its own update after the insert) is read back as stored.
TEST_F(DatasetReadBack, ARowTheColumnRulesChangedIsReadBack)
{
    run(QStringLiteral("create table jr (id int identity(1,1), ry_no varchar(10), "
                       "qty money, state int)"));
    // A rule of the same family that mends the number it is given.
    QSqlQuery q(conn().database());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "CREATE TRIGGER hostdb_rules_ai_jr_test AFTER INSERT ON jr WHEN NEW.ry_no = 'mend' "
        "BEGIN UPDATE jr SET ry_no = 'mended', state = 9 WHERE rowid = NEW.rowid; END")));
    Dataset ds;
    ds.setConnection(&conn());
    ds.setSql(QStringLiteral("select id, ry_no, qty, state from jr"));
    ASSERT_TRUE(ds.open()) << qPrintable(ds.lastError().describe());
    const struct {
        const char *number, *shownNumber;
        int state, shownState;
    } cases[] = {
        { "001", "001", 1, 1 },
        { "mend", "mended", 1, 9 },
        { "002", "002", 2, 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(ds.append());
        ASSERT_TRUE(ds.setValue(QStringLiteral("ry_no"), QString::fromLatin1(c.number)));
        ASSERT_TRUE(ds.setValue(QStringLiteral("qty"), 2.5));
        ASSERT_TRUE(ds.setValue(QStringLiteral("state"), c.state));
        ASSERT_TRUE(ds.post()) << qPrintable(ds.lastError().describe());
        EXPECT_EQ(ds.value(QStringLiteral("ry_no")).toString(), QString::fromLatin1(c.shownNumber));
        EXPECT_EQ(ds.value(QStringLiteral("state")).toInt(), c.shownState);
        EXPECT_EQ(ds.value(QStringLiteral("qty")).value<hostdb::Money>().toDouble(), 2.5);
        EXPECT_GT(ds.value(QStringLiteral("id")).toInt(), 0);
    }
}
