#pragma once
// Shared set-up of the benchmarks: a demo database whose personnel table holds exactly n active
// workers with coefficients, with the plug-in's f_jijm columns and index as provisioning adds
// them.

#include <host/app/demoserver.h>
#include <host/db/connection.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <cstdio>
#include <memory>

namespace benchdata {

inline std::unique_ptr<hostdb::Connection> makeDatabase(const QString &folder, int n)
{
    QString error;
    auto conn = payrollhost::DemoServer::create(folder, hostdb::Dialect::Server, true, &error);
    if (!conn) {
        std::fprintf(stderr, "demo database: %s\n", qPrintable(error));
        return nullptr;
    }
    conn->exec(QStringLiteral("delete from f_rfyr"));
    QSqlDatabase &db = conn->database();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name,dept_bjzu,UnUsed,ry_xishu) "
                       "values (?,?,?,?,0,?)"));
    for (int i = 0; i < n; ++i) {
        q.addBindValue(QStringLiteral("B%1").arg(i + 1, 5, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("工人%1").arg(i + 1));
        q.addBindValue(QStringLiteral("一车间"));
        q.addBindValue(QStringLiteral("%1组").arg(i % 6 + 1));
        q.addBindValue(1 + i % 3);
        q.exec();
    }
    db.commit();
    if (!conn->columnExists(QStringLiteral("f_jijm"), QStringLiteral("GP_ID")))
        conn->exec(QStringLiteral("alter table F_jijm add GP_ID int"));
    if (!conn->columnExists(QStringLiteral("f_jijm"), QStringLiteral("jj_type")))
        conn->exec(QStringLiteral("alter table F_jijm add jj_type varchar(20)"));
    // The index provisioning makes: the engine's baseline writes the same table.
    conn->exec(QStringLiteral("create index IX_f_jijm_GP_ID on f_jijm (GP_ID)"));
    return conn;
}

} // namespace benchdata
