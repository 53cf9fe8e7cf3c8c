// Two workstations on one server folder: a text that writes waits for the other's write
// instead of failing at once; a lock held past the busy timeout gives one message in the
// dialect's words naming what waited.

#include "dbtest.h"

#include <QDir>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using hostdb::Connection;
using hostdb::Dialect;

// Another workstation: holds a write transaction on the host database for `holdMs`. It is a
// plain SQLite client, so it writes to no table with column rules (their triggers call the
// engine's own functions).
class OtherWorkstation {
public:
    OtherWorkstation(const QString &folder, int holdMs)
    {
        std::promise<bool> held;
        std::future<bool> started = held.get_future();
        m_thread = std::thread([path = QDir(folder).filePath("host.db").toStdString(), holdMs,
                                   held = std::move(held)]() mutable {
            sqlite3 *db = nullptr;
            bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK
                && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK
                && sqlite3_exec(db,
                       "create table if not exists other_rows (a int);"
                       "insert into other_rows values (99)",
                       nullptr, nullptr, nullptr)
                    == SQLITE_OK;
            held.set_value(ok);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        m_held = started.get();
    }
    ~OtherWorkstation() { m_thread.join(); }
    bool held() const { return m_held; }

private:
    std::thread m_thread;
    bool m_held = false;
};

struct Text {
    const char *what;
    const char *sql;
};

// Texts that write, in the forms the module sends. Each reads before it writes, or takes
// the lock through a transaction of its own.
const Text kWritingTexts[] = {
    { "select into", "select * into TMP_X from t where 1=2" },
    { "insert", "insert into t values (1)" },
    { "update", "update t set a=a+1 where a=1" },
    { "delete", "delete from t where a=-1" },
    { "create", "create table TMP_Y (a int)" },
    { "read then write", "select count(*) from t; insert into t values (2)" },
    { "caller's transaction", "begin transaction; insert into t values (3); commit" },
};

class Workstations : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_conn = Connection::openServer(m_dir.path(), GetParam(), "host", &error);
        ASSERT_TRUE(m_conn) << qPrintable(error);
        ASSERT_DB_OK(m_conn->exec("create table t (a int)"));
        ASSERT_DB_OK(m_conn->exec("insert into t values (1)"));
    }
    // A fresh connection per text: nothing kept from an earlier text helps it.
    std::unique_ptr<Connection> workstation(int busyMs)
    {
        auto c = Connection::openServer(m_dir.path(), GetParam(), "host");
        c->setBusyTimeout(busyMs);
        return c;
    }
    QTemporaryDir m_dir;
    std::unique_ptr<Connection> m_conn;
};

TEST_P(Workstations, AWritingTextWaitsForTheOtherWorkstationsWrite)
{
    for (const Text &text : kWritingTexts) {
        m_conn->exec("drop table TMP_X");
        m_conn->exec("drop table TMP_Y");
        auto c = workstation(10000);
        OtherWorkstation other(m_dir.path(), 250);
        ASSERT_TRUE(other.held());
        const hostdb::DbResult r = c->exec(QString::fromUtf8(text.sql));
        EXPECT_TRUE(r.ok) << text.what << ": " << qPrintable(r.describe());
    }
    // The other workstation's row and each of ours are there.
    const hostdb::QueryResult q = m_conn->query("select count(*) from other_rows where a=99");
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q.rows[0][0].toInt(), int(std::size(kWritingTexts)));
}

TEST_P(Workstations, ALockHeldPastTheBusyTimeoutNamesWhatWaited)
{
    const char *words = GetParam() == Dialect::Desktop ? "Could not update; currently locked."
                                                       : "Lock request time out period exceeded.";
    for (const Text &text : kWritingTexts) {
        auto c = workstation(100);
        OtherWorkstation other(m_dir.path(), 600);
        ASSERT_TRUE(other.held());
        const hostdb::DbResult r = c->exec(QString::fromUtf8(text.sql));
        ASSERT_FALSE(r.ok) << text.what;
        EXPECT_EQ(r.code, "locked") << text.what << ": " << qPrintable(r.describe());
        EXPECT_TRUE(r.engineMessage.startsWith(words)) << qPrintable(r.engineMessage);
        // The message names the statement that waited and the database it waited for.
        const QString start = QString::fromUtf8(text.sql).left(20);
        EXPECT_TRUE(r.engineMessage.contains(start)) << qPrintable(r.engineMessage);
        EXPECT_TRUE(r.userMessage.contains("正由另一工作站写入")) << qPrintable(r.userMessage);
        EXPECT_TRUE(r.userMessage.contains(start)) << qPrintable(r.userMessage);
        // Nothing of the text remains, and the connection is usable afterwards.
        EXPECT_FALSE(c->tableExists("TMP_X"));
    }
    const hostdb::QueryResult q = m_conn->query("select count(*) from t where a in (1,2,3)");
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(q.rows[0][0].toInt(), 1);
}

TEST_P(Workstations, ReadsDoNotWaitForAWriter)
{
    auto c = workstation(10000);
    OtherWorkstation other(m_dir.path(), 3000);
    ASSERT_TRUE(other.held());
    const auto started = std::chrono::steady_clock::now();
    const hostdb::QueryResult q = c->query("select count(*) from t");
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(q.ok()) << qPrintable(q.result.describe());
    EXPECT_EQ(q.rows[0][0].toInt(), 1); // the other's row is not committed yet
    EXPECT_LT(waited, std::chrono::milliseconds(2000)); // it did not wait for the lock
}

INSTANTIATE_TEST_SUITE_P(BothDialects, Workstations,
    ::testing::Values(Dialect::Server, Dialect::Desktop),
    [](const ::testing::TestParamInfo<Dialect> &info) {
        return info.param == Dialect::Desktop ? "Desktop" : "Server";
    });

} // namespace
