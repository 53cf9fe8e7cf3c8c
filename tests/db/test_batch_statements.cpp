// Statement texts inside a batch transaction: a failing text leaves nothing of itself and the
// batch goes on, whether it is one statement that changes rows (the engine undoes it) or a text
// of several statements (its own savepoint undoes it).
#include "dbtest.h"

#include <host/db/transaction.h>

namespace {

class BatchStatements : public dbtest::ServerTest {
protected:
    void SetUp() override
    {
        dbtest::ServerTest::SetUp();
        run(QStringLiteral("create table bt (v int not null, w nvarchar(10))"));
        run(QStringLiteral("create unique index ix_bt_v on bt (v)"));
        run(QStringLiteral("create table src (v int)"));
        run(QStringLiteral("insert into src values (2)"));
        run(QStringLiteral("insert into src values (3)"));
        run(QStringLiteral("insert into src values (1)"));
    }
    QString values()
    {
        const hostdb::QueryResult q
            = conn().query(QStringLiteral("select v from bt order by v"));
        QStringList out;
        for (const QVariantList &row : q.rows)
            out << row.value(0).toString();
        return out.join(QLatin1Char(','));
    }
};

TEST_F(BatchStatements, AFailingTextLeavesNothingOfItselfAndTheBatchGoesOn)
{
    const struct {
        const char *text;
        const char *kept; // what the batch holds after the failing text and the commit
    } cases[] = {
        // one statement: rows 2 and 3 go in before row 1 meets the unique index
        { "insert into bt (v) select v from src", "1,5" },
        { "update bt set v = null", "1,5" },
        // several statements: the first one's row goes with the failing second one
        { "insert into bt (v) values (7); insert into bt (v) values (1)", "1,5" },
        { "insert into bt (v) values (8)\ninsert into bt (v) values (null)", "1,5" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        run(QStringLiteral("delete from bt"));
        hostdb::BatchTransaction batch(&conn());
        ASSERT_TRUE(batch.isActive());
        ASSERT_TRUE(conn().exec(QStringLiteral("insert into bt (v) values (1)")).ok);
        EXPECT_FALSE(conn().exec(QString::fromLatin1(c.text)).ok);
        ASSERT_TRUE(conn().exec(QStringLiteral("insert into bt (v) values (5)")).ok);
        ASSERT_TRUE(batch.commit()) << qPrintable(batch.lastError().describe());
        EXPECT_EQ(values(), QString::fromLatin1(c.kept));
    }
}

} // namespace
