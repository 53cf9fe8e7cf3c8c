// Indexes of tables in both dialects: the key columns read back from every form an index is
// written in, which lookups an index serves, and the module's index made once, from checked
// names only.

#include <schema/tableindex.h>

#include <fixtures/hostfixture.h>
#include <host/db/connection.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using hostdb::Dialect;
namespace ti = korvex::tableindex;

class TableIndex : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override
    {
        fixtures::HostFixtureOptions options;
        options.demoData = false;
        m_host = std::make_unique<fixtures::HostFixture>(options);
        m_conn = m_host->reopen(GetParam());
        ASSERT_NE(m_conn, nullptr);
        exec("create table T_Output (riqi datetime, ry_no varchar(20), amount money, dept nvarchar(20))");
    }
    void exec(const QString &sql)
    {
        const hostdb::DbResult r = m_conn->exec(sql);
        ASSERT_TRUE(r.ok) << sql.toStdString() << ": " << r.describe().toStdString();
    }
    QList<QStringList> listed(const QString &table = QStringLiteral("T_Output"))
    {
        const auto list = ti::indexes(m_conn.get(), table);
        EXPECT_TRUE(list.has_value());
        QList<QStringList> sorted = list.value_or(QList<QStringList>());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    std::unique_ptr<fixtures::HostFixture> m_host;
    std::unique_ptr<hostdb::Connection> m_conn;
};

TEST_P(TableIndex, KeyColumnsOfEveryFormOfIndex)
{
    EXPECT_TRUE(listed().isEmpty());
    exec("create index ix_a on T_Output (riqi, ry_no)");
    exec("create index [ix b] on [T_Output] ([ry_no] desc)");
    exec("create unique index ix_c on t_output (dept, amount)");
    exec("create index ix_d on T_Output (amount) where amount > 0"); // partial: serves some rows
    EXPECT_EQ(listed(), (QList<QStringList> { { "dept", "amount" }, { "riqi", "ry_no" }, { "ry_no" } }));
    // A table that is not there, or a name that is no plain name, cannot be told.
    EXPECT_FALSE(ti::indexes(m_conn.get(), QStringLiteral("T_Missing")).has_value());
    EXPECT_FALSE(ti::indexes(m_conn.get(), QStringLiteral("T_Output; drop table T_Output")).has_value());
    EXPECT_TRUE(m_conn->tableExists(QStringLiteral("T_Output")));
}

TEST(TableIndexServes, LeadingColumnsInOrderOrInAnyOrder)
{
    const QList<QStringList> indexes = { { "RIQI", "ry_no", "dept" }, { "amount" } };
    const struct {
        QStringList columns;
        bool inOrder;
        bool serves;
    } cases[] = {
        { { "riqi" }, true, true },
        { { "riqi", "ry_no" }, true, true },
        { { "ry_no", "riqi" }, true, false },
        { { "ry_no", "riqi" }, false, true },
        { { "ry_no" }, false, false },            // not a leading column
        { { "riqi", "dept" }, false, false },     // a gap
        { { "riqi", "ry_no", "dept", "x" }, false, false },
        { { "riqi", "riqi" }, false, false },     // each wanted column once
        { { "amount" }, true, true },
        { {}, true, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ti::serves(indexes, c.columns, c.inOrder), c.serves)
            << c.columns.join(',').toStdString() << " in order " << c.inOrder;
}

TEST(TableIndexStatement, OnlyCheckedNamesBracketed)
{
    EXPECT_EQ(ti::createStatement("IX_T_riqi", "T", { "riqi", "ry_no" }),
        QStringLiteral("create index [IX_T_riqi] on [T] ([riqi], [ry_no])"));
    EXPECT_TRUE(ti::createStatement("IX", "T; drop table f_rfyr", { "riqi" }).isEmpty());
    EXPECT_TRUE(ti::createStatement("IX", "T", { "riqi", "ry_no) ; drop table f_rfyr --" }).isEmpty());
    EXPECT_TRUE(ti::createStatement("IX]", "T", { "riqi" }).isEmpty());
    EXPECT_TRUE(ti::createStatement("IX", "T", {}).isEmpty());
    EXPECT_EQ(ti::indexName("F_Attendance", { "riqi", "ry_no" }), QStringLiteral("IX_F_Attendance_riqi_ry_no"));
    const QString longName = ti::indexName(QString(70, u'T'), { "riqi" });
    EXPECT_EQ(longName.size(), 64);
    EXPECT_NE(longName, ti::indexName(QString(71, u'T'), { "riqi" }));
}

TEST_P(TableIndex, EnsureMakesTheIndexOnceAndKeepsOneThatServes)
{
    QString error;
    EXPECT_EQ(ti::ensure(m_conn.get(), "T_Output", { "riqi", "ry_no" }, &error), ti::Outcome::Made) << error.toStdString();
    EXPECT_EQ(ti::ensure(m_conn.get(), "T_Output", { "riqi", "ry_no" }, &error), ti::Outcome::Present);
    EXPECT_EQ(listed(), (QList<QStringList> { { "riqi", "ry_no" } }));
    // An administrator's own index that begins with the columns serves as well: no second one.
    exec("create table T_Other (ry_no varchar(20), riqi datetime)");
    exec("create index my_own on T_Other (riqi, ry_no, ry_no)");
    EXPECT_EQ(ti::ensure(m_conn.get(), "T_Other", { "riqi", "ry_no" }, &error), ti::Outcome::Present);
    EXPECT_EQ(listed("T_Other").size(), 1);
    // The other order does not serve a lookup by the first column alone.
    exec("create table T_Third (ry_no varchar(20), riqi datetime)");
    exec("create index by_person on T_Third (ry_no, riqi)");
    EXPECT_EQ(ti::ensure(m_conn.get(), "T_Third", { "riqi", "ry_no" }, &error), ti::Outcome::Made);
    // A table that is not there, or a column that is not one, is a failure with its words.
    EXPECT_EQ(ti::ensure(m_conn.get(), "T_Missing", { "riqi" }, &error), ti::Outcome::Failed);
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_EQ(ti::ensure(m_conn.get(), "T_Output", { "no_such_column" }, &error), ti::Outcome::Failed);
    EXPECT_FALSE(error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Dialects, TableIndex, ::testing::Values(Dialect::Server, Dialect::Desktop),
    [](const ::testing::TestParamInfo<Dialect> &info) {
        return info.param == Dialect::Server ? std::string("Server") : std::string("Desktop");
    });

} // namespace
