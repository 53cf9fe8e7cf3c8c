#pragma once
// A test that runs on each engine: the embedded server folder (a temporary folder) and a
// PostgreSQL server, whose libpq connection string comes from HOSTDB_TEST_PG or from the file
// the run's private cluster wrote (scripts/pgcluster, started by CTest's fixture "pgcluster").
// Each PostgreSQL test gets a database of its own, dropped afterwards.

#include "dbtest.h"

#include <QFile>
#include <QUuid>

#include <libpq-fe.h>

namespace enginetest {

using hostdb::Dialect;

enum class Kind { Sqlite, Postgres };

inline QString pgConninfo()
{
    const QByteArray env = qgetenv("HOSTDB_TEST_PG");
    if (!env.isEmpty())
        return QString::fromUtf8(env);
    QFile f(QStringLiteral(KORVEX_PG_CONNINFO_FILE));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// Runs one statement on the server as the cluster's administrator; empty when it worked.
inline QString pgAdmin(const QString &conninfo, const QString &sql)
{
    PGconn *c = PQconnectdb(conninfo.toUtf8().constData());
    QString error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(c));
    } else {
        PGresult *r = PQexec(c, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    return error;
}

class EngineTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::Sqlite) {
            ASSERT_TRUE(m_dir.isValid());
        } else {
            m_server = pgConninfo();
            ASSERT_FALSE(m_server.isEmpty())
                << "no PostgreSQL server for the tests: run them through ctest (its fixture starts "
                   "the private cluster) or set HOSTDB_TEST_PG";
            m_database = QStringLiteral("hostdb_t")
                + QUuid::createUuid().toString(QUuid::Id128).left(12);
            const QString error = pgAdmin(m_server, QStringLiteral("CREATE DATABASE ") + m_database);
            ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        }
        m_conn = open(dialect());
        ASSERT_TRUE(m_conn);
    }
    void TearDown() override
    {
        m_conn.reset();
        if (!m_database.isEmpty())
            pgAdmin(m_server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
    }
    virtual Dialect dialect() const { return Dialect::Server; }

    // A connection to the test's server (another workstation), on `database`.
    std::unique_ptr<hostdb::Connection> open(
        Dialect dialect, const QString &database = QStringLiteral("host"))
    {
        QString error;
        std::unique_ptr<hostdb::Connection> c = GetParam() == Kind::Sqlite
            ? hostdb::Connection::openServer(m_dir.path(), dialect, database, &error)
            : hostdb::Connection::openPostgres(
                  m_server + QStringLiteral(" dbname=") + m_database, dialect, database, &error);
        EXPECT_TRUE(c) << qPrintable(error);
        return c;
    }
    std::unique_ptr<hostdb::Connection> openAnother() { return open(dialect()); }
    // Makes database `name` of the server (a file of the folder, a schema on PostgreSQL).
    void makeDatabase(const QString &name) { open(dialect(), name); }
    hostdb::Connection &conn() { return *m_conn; }

    QTemporaryDir m_dir;
    QString m_server;
    QString m_database;
    std::unique_ptr<hostdb::Connection> m_conn;
};

} // namespace enginetest
