// Stock-in vouchers with two workstations on one server folder: another workstation's write
// under way while this one fetches or summarises, and lists read by two windows before either
// chooses.
#include <fixtures/hostfixture.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <schema/provisioning.h>
#include <tplus/tplusrules.h>

#include <QDate>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

using namespace korvex;
using namespace korvex::tplus;

namespace {

const QString kAccount = QStringLiteral("演示账套");
const QDate today() { return QDate::currentDate(); }

// Another workstation on the folder, in a thread of its own with its own connection: it opens
// a transaction (the write lock), does `work` inside it, says so, and commits after `holdMs`.
class OtherWorkstation {
public:
    OtherWorkstation(const QString &folder, int holdMs,
                     std::function<bool(hostdb::Connection *)> work = {})
    {
        std::promise<bool> held;
        std::future<bool> started = held.get_future();
        m_thread = std::thread([folder, holdMs, work, held = std::move(held)]() mutable {
            auto conn = hostdb::Connection::openServer(folder);
            const bool ok = conn && conn->exec("begin transaction").ok && (!work || work(conn.get()));
            held.set_value(ok);
            QThread::msleep(holdMs);
            if (conn)
                conn->exec(ok ? "commit" : "rollback");
        });
        m_held = started.get();
    }
    ~OtherWorkstation() { m_thread.join(); }
    bool held() const { return m_held; }

private:
    std::thread m_thread;
    bool m_held = false;
};

struct Station {
    explicit Station(hostdb::Connection *conn, const QString &suffix)
    {
        ctx.conn = conn;
        ctx.user = kAdministrator;
        ctx.tables[0] = QStringLiteral("TMP_INPUTREC") + suffix;
        ctx.tables[5] = QStringLiteral("TMP_GRADEDEPT") + suffix;
        conn->exec(QStringLiteral("select * into ") + ctx.tables[0] + QStringLiteral(" from f_jijm where 1=0"));
    }
    PluginContext ctx;
};

struct TwoStations {
    TwoStations()
        : f(fixtures::HostFixtureOptions { hostdb::Dialect::Server, true, true })
    {
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        PluginContext provisioning;
        provisioning.conn = f.conn();
        provisioning.user = kAdministrator;
        Provisioning::run(provisioning, {});
        other = f.reopen(hostdb::Dialect::Server);
        one = std::make_unique<Station>(f.conn(), QStringLiteral("A"));
        two = std::make_unique<Station>(other.get(), QStringLiteral("B"));
        messages->clear();
    }
    ~TwoStations()
    {
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }
    ExtractResult fetch(const PluginContext &ctx, const QDate &date)
    {
        ExtractRequest r;
        r.account = kAccount;
        r.date = date;
        r.serverNow = QDateTime(QDate::currentDate(), QTime(12, 0));
        return extract(ctx, r);
    }
    int count(const QString &sql, const hostdb::Params &p = {})
    {
        return tessik::GetSqli(sql, f.conn(), p);
    }
    fixtures::HostFixture f;
    std::unique_ptr<hostdb::Connection> other;
    std::unique_ptr<Station> one, two;
    std::shared_ptr<tessik::RecordingMessages> messages;
};

// The first fetch of a folder runs while another workstation writes: it waits for the write
// as every write does, then fetches.
TEST(TplusStations, AFoldersFirstFetchWaitsForAnotherWorkstationsWrite)
{
    TwoStations s;
    s.f.conn()->setBusyTimeout(10000);
    ExtractResult r;
    {
        OtherWorkstation busy(s.f.folder(), 600, [](hostdb::Connection *c) {
            return c->exec("insert into tempconfig (key_name,gridwidth) values ('busy','1')").ok;
        });
        ASSERT_TRUE(busy.held());
        r = s.fetch(s.one->ctx, today());
    }
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(s.messages->records.isEmpty()) << s.messages->texts().join('|').toStdString();
    EXPECT_EQ(s.count("select count(*) from f_UFRKH"), 2);
    EXPECT_EQ(s.count("select count(*) from f_UFRKB"), 6);
    EXPECT_TRUE(tessik::GetFieldExistCon("f_UFRKB", "state_id", s.f.conn()));
    EXPECT_EQ(s.f.conn()->currentDatabase(), QStringLiteral("host"));
}

// A write that outlasts the wait: the fetch says so, in the system's words, and leaves nothing
// half made; the next fetch takes the day.
TEST(TplusStations, AFetchThatWaitedInVainSaysSoAndLeavesNothing)
{
    for (const bool first : { true, false }) {
        SCOPED_TRACE(first ? "the folder's first fetch" : "a later fetch");
        TwoStations s;
        if (!first) {
            ASSERT_TRUE(s.fetch(s.one->ctx, today().addDays(-1)).error.isEmpty());
        }
        const int headers = first ? 0 : s.count("select count(*) from f_UFRKH");
        s.f.conn()->setBusyTimeout(200);
        ExtractResult r;
        {
            OtherWorkstation busy(s.f.folder(), 1500);
            ASSERT_TRUE(busy.held());
            r = s.fetch(s.one->ctx, today());
        }
        EXPECT_FALSE(r.error.isEmpty());
        ASSERT_EQ(s.messages->records.size(), 1) << s.messages->texts().join('|').toStdString();
        EXPECT_TRUE(s.messages->contains("提取入库单失败：")) << s.messages->texts().join('|').toStdString();
        EXPECT_TRUE(s.messages->contains("数据库 host 正由另一工作站写入"))
            << s.messages->texts().join('|').toStdString();
        EXPECT_FALSE(s.messages->contains("UFTData")) << s.messages->texts().join('|').toStdString();
        EXPECT_EQ(s.f.conn()->currentDatabase(), QStringLiteral("host"));
        EXPECT_EQ(tessik::TableExists("f_UFRKH", s.f.conn()), !first);
        if (!first) {
            EXPECT_EQ(s.count("select count(*) from f_UFRKH"), headers);
        }
        s.messages->clear();
        s.f.conn()->setBusyTimeout(10000);
        EXPECT_TRUE(s.fetch(s.one->ctx, today()).error.isEmpty());
        EXPECT_EQ(s.count("select count(*) from f_UFRKB where VoucherCode in (select VoucherCode from "
                          "f_UFRKH where datediff(day, ?, VoucherDate)=0)",
                          { today() }),
                  6);
    }
}

// One day summarised by two workstations at once: the second finds the lines summarised when
// its turn comes (no empty summary header, nothing summarised twice).
TEST(TplusStations, OneDaySummarisedByTwoWorkstationsAtOnceMakesOneSummary)
{
    TwoStations s;
    ASSERT_TRUE(s.fetch(s.one->ctx, today()).error.isEmpty());
    ASSERT_TRUE(ensureSummaryTables(s.f.conn()));
    qint64 made = -1;
    {
        // The other workstation summarises the day and commits a moment later; meanwhile this
        // one sees the lines free and waits for the lock.
        OtherWorkstation busy(s.f.folder(), 600, [](hostdb::Connection *c) {
            return c->exec("insert into f_UFRK_HZH (DJNO,VoucherDate) values ('OTHER',?)", { today() }).ok
                && c->exec("Insert into f_UFRK_HZB (RKHZ_ID,Warehouse,Department,InventoryCode,Inventory,"
                           "Specification,[质量等级],ReceiveQuantity) select (select max(RKHZ_ID) from "
                           "f_UFRK_HZH),Warehouse,Department,InventoryCode,Inventory,Specification,[质量等级],"
                           "SUM(ReceiveQuantity) from f_UFRKB where state_id is null group by Warehouse,"
                           "Department,InventoryCode,Inventory,Specification,[质量等级]")
                       .ok
                && c->exec("update f_UFRKB set state_id=3 where state_id is null").ok;
        });
        ASSERT_TRUE(busy.held());
        made = summarise(s.f.conn(), DateCondition::Equal, today());
    }
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(s.messages->records.isEmpty()) << s.messages->texts().join('|').toStdString();
    EXPECT_EQ(s.count("select count(*) from f_UFRK_HZH"), 1);
    EXPECT_EQ(s.count("select count(*) from f_UFRK_HZH h where not exists (select 1 from f_UFRK_HZB b "
                      "where b.RKHZ_ID=h.RKHZ_ID)"),
              0);
    EXPECT_DOUBLE_EQ(tessik::GetSqlFloat("select sum(ReceiveQuantity) from f_UFRK_HZB", s.f.conn()),
                     tessik::GetSqlFloat("select sum(ReceiveQuantity) from f_UFRKB", s.f.conn()));
}

// The summary lists of two windows, read before either chooses.
struct Window {
    Window(hostdb::Connection *conn, qint64 summary)
    {
        header.setConnection(conn);
        header.setSql(QStringLiteral("select * from f_UFRK_HZH where RKHZ_ID=%1").arg(summary));
        header.open();
        lines.setConnection(conn);
        lines.setSql(QStringLiteral("select * from f_UFRK_HZB where RKHZ_ID=%1 order by InventoryCode,"
                                    "Warehouse,[质量等级]")
                         .arg(summary));
        lines.open();
    }
    hostdb::Dataset header, lines;
};

TEST(TplusStations, TwoWorkstationsChoosingTheSameLinesPayThemOnce)
{
    TwoStations s;
    ASSERT_TRUE(s.fetch(s.one->ctx, today()).error.isEmpty());
    const qint64 summary = summarise(s.f.conn(), DateCondition::Equal, today());
    ensureSummaryBatchColumn(s.f.conn());
    Window a(s.f.conn(), summary), b(s.other.get(), summary);
    ASSERT_EQ(a.lines.rowCount(), b.lines.rowCount());
    const QList<int> all { 0, 1, 2 };
    const qint64 first = chooseSummaryLines(s.one->ctx, &a.lines, all, &a.header, {}, today()).groupId;
    ASSERT_GT(first, 0) << s.messages->texts().join('|').toStdString();
    // B's list still shows the lines free. While A's batch has only chosen them, B's choice
    // takes them over and A's batch can no longer share them out.
    const qint64 second = chooseSummaryLines(s.two->ctx, &b.lines, all, &b.header, {}, today()).groupId;
    ASSERT_GT(second, 0) << s.messages->texts().join('|').toStdString();
    EXPECT_EQ(s.count("select count(*) from f_UFRK_HZB where GP_ID=?", { second }), 3);
    EXPECT_FALSE(batchHoldsItsLines(s.f.conn(), first));
    EXPECT_TRUE(batchHoldsItsLines(s.f.conn(), second));
    // B confirms output (state 2): A's window, with its old list, is refused, naming B's batch.
    ASSERT_TRUE(s.other->exec("update F_GroupPW set state_id=2 where GP_ID=?", { second }).ok);
    s.messages->clear();
    EXPECT_EQ(chooseSummaryLines(s.one->ctx, &a.lines, { 0 }, &a.header, {}, today()).groupId, 0);
    const QString secondNo
        = tessik::GetSqlStr("select GP_NO from F_GroupPW where GP_ID=?", s.f.conn(), { second });
    EXPECT_EQ(s.messages->texts(), QStringList { heldLineText(secondNo) });
    EXPECT_EQ(s.count("select count(*) from f_UFRK_HZB where GP_ID=?", { second }), 3);
    EXPECT_EQ(s.count("select count(*) from F_GroupPW"), 2);
}

} // namespace
