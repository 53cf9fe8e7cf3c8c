#pragma once
// Fixture of the tools package tests: a fresh host database (host schema, no demo data) in a
// temporary server folder, a recording message service, and the few plug-in tables the
// tests need, made in one place.

#include <fixtures/hostfixture.h>
#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace toolstest {

// Runs a statement; on failure the engine's text and the statement are printed.
#define EXPECT_EXEC(conn, ...)                                                                     \
    do {                                                                                           \
        const hostdb::DbResult r_ = (conn)->exec(__VA_ARGS__);                                     \
        EXPECT_TRUE(r_.ok) << r_.describe().toStdString();                                         \
    } while (0)

// Values that must never become statement text: quotes, separators, comments, brackets,
// wildcards and Chinese text; each fits the host's nvarchar(20) columns, as the server refuses
// a longer text.
inline const QStringList &hostileValues()
{
    static const QStringList values = {
        QStringLiteral("O'Brien"),
        QStringLiteral("a\"b\"c"),
        QStringLiteral("x';drop table f_jijm"),
        QStringLiteral("[f_jijm]"),
        QStringLiteral("张');delete f_rfyr;--"),
        QStringLiteral("-- 注释 /* c */"),
        QStringLiteral("%_*?"),
        QStringLiteral("' or '1'='1"),
        QStringLiteral("集体计件,f_jijm"),
    };
    return values;
}

class ToolsTest : public ::testing::Test {
protected:
    explicit ToolsTest(hostdb::Dialect dialect = hostdb::Dialect::Server)
        : m_dialect(dialect)
    {
    }

    void SetUp() override
    {
        fixtures::HostFixtureOptions options;
        options.dialect = m_dialect;
        options.demoData = false;
        m_host = std::make_unique<fixtures::HostFixture>(options);
        ASSERT_NE(m_host->conn(), nullptr);
        m_messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(m_messages);
        // no test writes into the user's own settings folder
        ASSERT_TRUE(m_settings.isValid());
        tessik::setSettingsFolder(m_settings.path());
    }

    void TearDown() override
    {
        tessik::setMessages(nullptr);
        tessik::setSettingsFolder(QString());
    }

    hostdb::Connection *conn() const { return m_host->conn(); }
    tessik::RecordingMessages &msgs() const { return *m_messages; }

    // The batch header table of the piece-work module with its dictionary rows, as the
    // module's provisioning makes them.
    void makeBatchTable()
    {
        const QString identity = m_dialect == hostdb::Dialect::Desktop
            ? QStringLiteral("COUNTER(1,1)")
            : QStringLiteral("int IDENTITY(1,1)");
        EXPECT_EXEC(conn(),
            QStringLiteral("create table F_GroupPW (GP_ID ") + identity
                + QStringLiteral(",GP_NO varchar(20),riqi datetime,GP_type int,"
                                 "GP_Quantity money,zhidan varchar(20),"
                                 "Persons int,state_id int)"));
        const QString t = QStringLiteral("F_GroupPW");
        const QString c = QStringLiteral("集体计件明细表");
        const QString k = QStringLiteral("TMyDBEdit");
        const QString p = QStringLiteral("工资管理");
        using tessik::SetSysField;
        EXPECT_TRUE(
            SetSysField(0, 0, t, c, "GP_ID", "GP_ID", "整数型", 4, "隐藏", k, p, 0, conn()));
        EXPECT_TRUE(
            SetSysField(1, 1, t, c, "GP_NO", "单据编号", "字符型", 4, "显示", k, p, 0, conn()));
        EXPECT_TRUE(
            SetSysField(2, 2, t, c, "riqi", "日期", "日期时间型", 4, "显示", k, p, 0, conn()));
        EXPECT_TRUE(
            SetSysField(3, 3, t, c, "GP_type", "类别", "整数型", 4, "显示", k, p, 0, conn()));
        EXPECT_TRUE(
            SetSysField(4, 4, t, c, "GP_Quantity", "数量", "货币型", 4, "显示", k, p, 0, conn()));
        EXPECT_TRUE(
            SetSysField(6, 6, t, c, "zhidan", "制单人", "字符型", 20, "不激活", k, p, 0, conn()));
        EXPECT_TRUE(
            SetSysField(5, 5, t, c, "Persons", "人数", "整型", 20, "不激活", k, p, 0, conn()));
        EXPECT_EXEC(conn(),
            QStringLiteral(
                "update f_system set field_mark = 'YYYYMMDD0000', field_default = '自动编码', "
                "field_unique = '唯一性' where table_name='F_GroupPW' and field_name='GP_NO'"));
        EXPECT_EXEC(conn(),
            QStringLiteral("update f_system set field_default = '当前日期' "
                           "where table_name='F_GroupPW' and field_name='riqi'"));
    }

    std::unique_ptr<hostdb::Dataset> openDataset(
        const QString &sql, hostdb::Connection *c = nullptr)
    {
        auto ds = std::make_unique<hostdb::Dataset>();
        ds->setConnection(c ? c : conn());
        ds->setSql(sql);
        EXPECT_TRUE(ds->open()) << ds->lastError().describe().toStdString();
        return ds;
    }

    std::unique_ptr<fixtures::HostFixture> m_host;
    std::shared_ptr<tessik::RecordingMessages> m_messages;
    hostdb::Dialect m_dialect;
    QTemporaryDir m_settings;
};

} // namespace toolstest
