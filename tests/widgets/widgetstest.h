/*
 * Gives each widget test its own database in a temporary folder and replaces the global message
 * and progress services with recorders. SetUp() opens the connection; a test then calls
 * makeWorkers() to fill the table and openWorkers() to get a dataset and data source, in that
 * order. Widgets are bound to source(), while scalar() queries the connection directly to check
 * what was really stored. ds() and source() are null until openWorkers() has run.
 */
#pragma once
// Small fixture of the widget tests: a server folder in a temp dir with one worker table,
// a dataset over it, a data source, and the recording message service.

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace widgetstest {

// ASSERT_TRUE leaves just this function, so it must return void, and the caller carries on after a
// failure.
inline void exec(hostdb::Connection *conn, const QString &sql, const hostdb::Params &params = {})
{
    const hostdb::DbResult r = conn->exec(sql, params);
    ASSERT_TRUE(r.ok) << r.describe().toStdString();
}

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        m_conn = hostdb::Connection::openServer(
            m_dir.path(), hostdb::Dialect::Server, QStringLiteral("host"), &error);
        ASSERT_TRUE(m_conn) << error.toStdString();
        // The fixture shares the recorder with the global service, so a test can queue answers and
        // read the records through recorded().
        m_messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(m_messages);
        m_progress = std::make_shared<tessik::RecordingProgress>();
        tessik::setProgress(m_progress);
    }

    void TearDown() override
    {
        // The source was built on a raw pointer to the dataset, so it is destroyed first.
        m_source.reset();
        m_dataset.reset();
        // Fresh recorders keep this test's queued answers and records from staying installed.
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }

    // Table w: five workers with money, integer, float, date and bit columns.
    void makeWorkers()
    {
        // The id column numbers itself, so the rows get ids 1 to 5 in the order of insertion.
        exec(conn(),
            QStringLiteral(
                "create table w (id int identity(1,1) primary key, ry_no nvarchar(10), "
                "ry_name nvarchar(20), qty money, n int, price float, riqi datetime, flag bit)"));
        const QList<QVariantList> rows = {
            { "001", "张三", "1.1", 3, 0.1, "2026-12-01", 1 },
            { "002", "李四", "2.2", 5, 0.2, "2026-12-02", 0 },
            { "003", "王五", "3.3", 7, 0.3, "2026-12-03", 0 },
            { "004", "赵六", "0.0001", 11, 0.4, "2026-12-04", 1 },
            { "005", "钱七", "10", 13, 0.5, "2026-12-05", 0 },
        };
        for (const QVariantList &r : rows)
            exec(conn(),
                QStringLiteral("insert into w (ry_no, ry_name, qty, n, price, riqi, flag) "
                               "values (?,?,?,?,?,?,?)"),
                hostdb::Params(r));
    }

    hostdb::Dataset *openWorkers(const QString &sql = QStringLiteral("select * from w order by id"))
    {
        m_dataset = std::make_unique<hostdb::Dataset>();
        m_dataset->setConnection(conn());
        m_dataset->setSql(sql);
        // EXPECT is used because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(m_dataset->open()) << m_dataset->lastError().describe().toStdString();
        m_source = std::make_unique<hostdb::DataSource>(m_dataset.get());
        return m_dataset.get();
    }

    QVariant scalar(const QString &sql, const hostdb::Params &params = {})
    {
        const hostdb::QueryResult r = conn()->query(sql, params);
        EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
        // No row gives an invalid QVariant, which toInt() turns into 0.
        return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
    }

    hostdb::Connection *conn() const { return m_conn.get(); }
    hostdb::Dataset *ds() const { return m_dataset.get(); }
    hostdb::DataSource *source() const { return m_source.get(); }
    tessik::RecordingMessages &recorded() const { return *m_messages; }

    // Members are destroyed in reverse order, so the connection is released before its folder is
    // removed.
    QTemporaryDir m_dir;
    std::unique_ptr<hostdb::Connection> m_conn;
    std::unique_ptr<hostdb::Dataset> m_dataset;
    std::unique_ptr<hostdb::DataSource> m_source;
    std::shared_ptr<tessik::RecordingMessages> m_messages;
    std::shared_ptr<tessik::RecordingProgress> m_progress;
};

} // namespace widgetstest
