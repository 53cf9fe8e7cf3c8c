/*
 * Opens a database in a temporary folder before a test and lends it to derived fixtures through
 * conn(), run() and scalar(). SetUp asks the virtual dialect() which dialect to use, so a derived
 * class chooses by overriding it. A derived SetUp must call this one first, because conn()
 * dereferences a pointer that is null until then.
 */
#pragma once
// Small helpers of the connection and dataset tests: a fresh server folder per test and a
// check that prints the engine's error and the statement.

#include <host/db/connection.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

// The expression is evaluated once, into r_, so a statement is not run again for the message.
#define EXPECT_DB_OK(expr)                                                                         \
    do {                                                                                           \
        const hostdb::DbResult r_ = (expr);                                                        \
        EXPECT_TRUE(r_.ok) << qPrintable(r_.describe());                                           \
    } while (0)
#define ASSERT_DB_OK(expr)                                                                         \
    do {                                                                                           \
        const hostdb::DbResult r_ = (expr);                                                        \
        ASSERT_TRUE(r_.ok) << qPrintable(r_.describe());                                           \
    } while (0)

#include <ostream>

// Must stay in QString's own namespace, where GoogleTest looks it up.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace dbtest {

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_conn = hostdb::Connection::openServer(
            m_dir.path(), dialect(), QStringLiteral("host"), &error);
        ASSERT_TRUE(m_conn) << qPrintable(error);
    }
    virtual hostdb::Dialect dialect() const { return hostdb::Dialect::Server; }
    hostdb::Connection &conn() { return *m_conn; }
    // Runs engine-level setup statements (already SQLite) one by one.
    void run(const QString &sql, const hostdb::Params &params = {})
    {
        const hostdb::DbResult r = m_conn->exec(sql, params);
        ASSERT_TRUE(r.ok) << qPrintable(r.describe());
    }
    // Gives a null QVariant both for no rows and for a stored NULL.
    QVariant scalar(const QString &sql, const hostdb::Params &params = {})
    {
        const hostdb::QueryResult q = m_conn->query(sql, params);
        EXPECT_TRUE(q.ok()) << qPrintable(q.result.describe());
        return q.rows.isEmpty() || q.rows[0].isEmpty() ? QVariant() : q.rows[0][0];
    }

    // Declared before the connection and so destroyed after it: the database is closed before its
    // folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<hostdb::Connection> m_conn;
};

} // namespace dbtest
