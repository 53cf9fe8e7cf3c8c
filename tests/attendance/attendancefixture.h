/*
 * Sets up the state that each attendance test starts from and gives it short ways to read the
 * table back. The base class opens the host database, installs a message recorder, fills the
 * context, prepares the environment and takes the snapshot, in that order, since each step uses
 * what the earlier ones set. Results come back as plain text, so a test can compare a whole day in
 * one string. The parameterised class on top runs the same test once per dialect.
 */
#pragma once
// A demo host database in either dialect with the attendance table prepared, the plug-in
// context's personnel snapshot (active persons of f_rfyr) and recorded messages.

#include <attendance/attendanceops.h>
#include <context/context.h>

#include <fixtures/hostfixture.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <gtest/gtest.h>

#include <memory>

namespace attendancetest {

inline const QDate kDay(2026, 12, 20);
inline const QDate kOtherDay(2026, 12, 21);

// The assertion leaves only this helper: a failed statement marks the test as failed, but the
// caller goes on with its next line.
inline void exec(hostdb::Connection *conn, const QString &sql, const hostdb::Params &params = {})
{
    const hostdb::DbResult r = conn->exec(sql, params);
    ASSERT_TRUE(r.ok) << sql.toStdString() << ": " << r.describe().toStdString();
}

// A failed query, no row and a null value all come back as "<null>"; the failure is also recorded.
inline QString scalar(hostdb::Connection *conn, const QString &sql, const hostdb::Params &params = {})
{
    const hostdb::QueryResult r = conn->query(sql, params);
    EXPECT_TRUE(r.ok()) << sql.toStdString() << ": " << r.result.describe().toStdString();
    if (r.rows.isEmpty() || r.rows.first().isEmpty() || r.rows.first().first().isNull())
        return QStringLiteral("<null>");
    return r.rows.first().first().toString();
}

inline hostdb::Params day(const QDate &d) { return hostdb::Params(QVariantMap { { "d", d } }); }

// ry_no=value pairs of a day, ordered by ry_no, as "R0001=8 R0002=<null>".
inline QString column(hostdb::Connection *conn, const QDate &d, const QString &field)
{
    // A column name cannot be bound as a parameter, so it is put into the text; the day is bound.
    const hostdb::QueryResult r = conn->query(
        QStringLiteral("select ry_no,%1 from F_Attendance where riqi=:d order by ry_no").arg(field), day(d));
    EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
    QStringList parts;
    for (const QVariantList &row : r.rows)
        parts << row.value(0).toString() + u'='
                + (row.value(1).isNull() ? QStringLiteral("<null>") : row.value(1).toString());
    return parts.join(u' ');
}

class AttendanceBase {
public:
    explicit AttendanceBase(hostdb::Dialect dialect)
        : host(fixtures::HostFixtureOptions { dialect })
    {
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        ctx.conn = host.conn();
        ctx.user = korvex::kAdministrator;
        ctx.tables = { QStringLiteral("TMP_INPUT"), QStringLiteral("TMP_SNAP"),
            QStringLiteral("TMP_SEL"), QString(), QString(), QString() };
        // Runs after the recorder is installed, so anything reported while preparing lands there
        // and is dropped by the clear below.
        korvex::attendance::prepareEnvironment(conn());
        makeSnapshot();
        messages->clear();
    }
    void makeSnapshot()
    {
        // "select into" creates its target, so a snapshot left from an earlier call has to go
        // first.
        if (tessik::TableExists(ctx.snapshotTable(), conn()))
            exec(conn(), QStringLiteral("drop table ") + ctx.snapshotTable());
        exec(conn(), QStringLiteral("select * into ") + ctx.snapshotTable()
                + QStringLiteral(" from f_rfyr where (UnUsed=0 or UnUsed is null)"));
    }
    hostdb::Connection *conn() const { return host.conn(); }
    QString snapshot() const { return ctx.snapshotTable(); }
    int rows(const QDate &d) const
    {
        return scalar(conn(), QStringLiteral("select count(*) from F_Attendance where riqi=:d"), day(d)).toInt();
    }
    bool generate(const QDate &d, const QString &mapping = {}, const QString &condition = {},
        QString *error = nullptr, QString *failed = nullptr)
    {
        QString e, f;
        const bool ok = korvex::attendance::generateDay(conn(), snapshot(), d, mapping, condition, &e, &f);
        if (error)
            *error = e;
        if (failed)
            *failed = f;
        return ok;
    }

    // Declared before the context, which keeps a pointer to its connection, so it is built first
    // and destroyed last.
    fixtures::HostFixture host;
    korvex::PluginContext ctx;
    std::shared_ptr<tessik::RecordingMessages> messages;
};

class AttendanceDialects : public AttendanceBase, public ::testing::TestWithParam<hostdb::Dialect> {
public:
    // GetParam is static in GoogleTest, so it can be called here although the TestWithParam base
    // is constructed after AttendanceBase.
    AttendanceDialects() : AttendanceBase(GetParam()) { }
};

inline std::string dialectName(const ::testing::TestParamInfo<hostdb::Dialect> &info)
{
    return info.param == hostdb::Dialect::Server ? "Server" : "Desktop";
}

} // namespace attendancetest
