/*
 * Brings the tables of page 7 into being through SQL on the context's connection, checking first
 * what the database already holds, so that a repeated run adds what is missing. ensure() drives
 * the work in a fixed order: the summary line table is the gate, then come the process columns and
 * the outputs table, and after it the tables whose columns are copied from it. The grade table is
 * the exception that is dropped and made anew on each run, while refillDeptTable() empties and
 * fills the department table for one batch.
 */
#include "gradetables.h"

#include <host/db/transaction.h>
#include <host/tools/tools.h>

namespace korvex::gradetables {

using namespace tessik;

namespace {

// A table name cannot be a bound parameter, so it goes into the statement text. A name that is no
// identifier gives an empty string, which the callers test before they build any SQL.
QString quoted(const QString &name)
{
    return hostdb::Connection::isIdentifier(name) ? hostdb::Connection::quoteIdentifier(name)
                                                  : QString();
}

void processColumns(const PluginContext &ctx, const QString &table, const QString &caption)
{
    hostdb::Connection *conn = ctx.conn;
    if (!TableExists(table, conn))
        return;
    // The column and its field entry are made together: where the column exists, SetSysField is
    // not called again.
    if (!GetFieldExistCon(table, QStringLiteral("zldj"), conn)) {
        RunSqlCommand(QStringLiteral("Alter table ") + table + QStringLiteral(" add zldj nvarchar(20)"),
                      conn);
        SetSysField(5, 5, table, caption, QStringLiteral("zldj"), QStringLiteral("质量等级"),
                    QStringLiteral("字符型"), 20, QStringLiteral("显示"), QStringLiteral("TMyDBEdit"),
                    QStringLiteral("基础资料"), 1, conn);
    }
    if (!GetFieldExistCon(table, QStringLiteral("dgrs"), conn)) {
        RunSqlCommand(QStringLiteral("Alter table ") + table + QStringLiteral(" add dgrs int"), conn);
        SetSysField(6, 6, table, caption, QStringLiteral("dgrs"), QStringLiteral("定岗人数"),
                    QStringLiteral("整型"), 4, QStringLiteral("显示"), QStringLiteral("TMyDBEdit"),
                    QStringLiteral("基础资料"), 1, conn);
    }
}

} // namespace

bool ensureSummaryBatchColumn(const PluginContext &ctx)
{
    if (!ctx.conn || !TableExists(kSummaryLines, ctx.conn))
        return false;
    if (!GetFieldExistCon(kSummaryLines, QStringLiteral("GP_ID"), ctx.conn))
        RunSqlCommand(QStringLiteral("alter table f_UFRK_HZB add GP_ID int"), ctx.conn);
    return true;
}

bool remakeGradeTable(const PluginContext &ctx)
{
    const QString table = quoted(ctx.gradeTable());
    if (table.isEmpty() || !ctx.conn)
        return false;
    // The existence check takes the plain name, the statements take the quoted one.
    if (TableExists(ctx.gradeTable(), ctx.conn))
        RunSqlCommand(QStringLiteral("drop table ") + table, ctx.conn);
    // The condition 1=2 matches no row, so this copies column names and types alone. F_UFRKDJ must
    // exist by now, which is why ensure() makes the outputs table first.
    return RunSqlCommand(QStringLiteral("select gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld into ") + table
                             + QStringLiteral(" from F_UFRKDJ where 1=2"),
                         ctx.conn);
}

bool ensureDeptTable(const PluginContext &ctx)
{
    const QString table = quoted(ctx.gradeDeptTable());
    if (table.isEmpty() || !ctx.conn)
        return false;
    // Unlike the grade table, an existing department table keeps its rows.
    if (TableExists(ctx.gradeDeptTable(), ctx.conn))
        return true;
    return RunSqlCommand(QStringLiteral("create table ") + table
                             + QStringLiteral(" (A_ID int IDENTITY(1,1), zldj nvarchar(20),"
                                              "Department nvarchar(20),ip_uuld money )"),
                         ctx.conn);
}

bool ensure(const PluginContext &ctx, bool productProcesses)
{
    hostdb::Connection *conn = ctx.conn;
    // This gate also covers a null connection, so the steps below use conn without a test of their
    // own.
    if (!ensureSummaryBatchColumn(ctx))
        return false;
    if (productProcesses)
        processColumns(ctx, QStringLiteral("f_ipgx"), QStringLiteral("产品工序"));
    else
        processColumns(ctx, QStringLiteral("f_bvgx"), QStringLiteral("通用工序"));

    if (!TableExists(kOutputs, conn)) {
        // Made whole or not at all: a kill between its statements left a table without its
        // batch column, which every later opening stumbled over.
        hostdb::BatchTransaction made(conn);
        // The process columns with the types of the process tables.
        RunSqlCommand(QStringLiteral("create table F_UFRKDJ (gsxu_no varchar(20),ip_gsxu nvarchar(40),"
                                     "zldj nvarchar(20),ip_djjw money)"),
                      conn);
        RunSqlCommand(QStringLiteral("Alter table F_UFRKDJ add ip_uuld money,dgrs int,cqrs int ,"
                                     "jjxc money,jjft money,jsft money,GP_ID int "),
                      conn);
        RunSqlCommand(QStringLiteral("Alter table F_UFRKDJ add DJP_ID int IDENTITY(1,1)"), conn);
        made.commit();
    }
    // Checked outside the creation block, so a table made just now and one that was already there
    // both get rx and gxrx.
    if (!GetFieldExistCon(kOutputs, QStringLiteral("rx"), conn))
        RunSqlCommand(QStringLiteral("Alter table F_UFRKDJ add rx money"), conn);
    if (!GetFieldExistCon(kOutputs, QStringLiteral("gxrx"), conn))
        RunSqlCommand(QStringLiteral("Alter table F_UFRKDJ add gxrx money"), conn);

    remakeGradeTable(ctx);
    ensureDeptTable(ctx);

    if (!TableExists(kGrades, conn)) {
        hostdb::BatchTransaction made(conn);
        RunSqlCommand(QStringLiteral("select gsxu_no,ip_gsxu,zldj,ip_djjw,ip_uuld into F_UFRKDJ_S "
                                     "from F_UFRKDJ where 1=2 "),
                      conn);
        // DJP_ID is added here as a plain int instead of being selected above: select into would
        // carry the identity property over, and a table can have just one identity column, here
        // A_ID.
        RunSqlCommand(QStringLiteral("Alter table F_UFRKDJ_S  add DJP_ID int,A_ID int IDENTITY(1,1)"),
                      conn);
        made.commit();
    }
    if (!TableExists(kWorkers, conn))
        RunSqlCommand(QStringLiteral("create table F_UFRKDJ_P (DJP_ID int,ry_no nvarchar(20),"
                                     "ry_name nvarchar(20),chuqin money) "),
                      conn);
    if (!GetFieldExistCon(kWorkers, QStringLiteral("QQKK"), conn))
        RunSqlCommand(QStringLiteral("Alter table F_UFRKDJ_P add QQKK money"), conn);
    if (!GetFieldExistCon(kWorkers, QStringLiteral("CQGZ"), conn))
        RunSqlCommand(QStringLiteral("Alter table F_UFRKDJ_P add CQGZ money"), conn);
    return true;
}

bool refillDeptTable(const PluginContext &ctx, const QVariant &groupId)
{
    const QString table = quoted(ctx.gradeDeptTable());
    if (table.isEmpty() || !ctx.conn || !TableExists(ctx.gradeDeptTable(), ctx.conn))
        return false;
    RunSqlCommand(QStringLiteral("delete from ") + table, ctx.conn);
    // Without a batch, or without the column to select by, the emptied table is a valid result and
    // not a failure.
    if (groupId.isNull() || !TableExists(kSummaryLines, ctx.conn)
        || !GetFieldExistCon(kSummaryLines, QStringLiteral("GP_ID"), ctx.conn))
        return true;
    // Quantities are not summed: three lines of a batch, two of them with the same grade and
    // department, give three rows. A_ID numbers itself and is therefore not in the column list.
    return RunSqlCommand(QStringLiteral("insert into ") + table
                             + QStringLiteral(" (zldj,Department,ip_uuld) select [质量等级],"
                                              "Department,ReceiveQuantity from f_UFRK_HZB where "
                                              "GP_ID=:GP_ID"),
                         ctx.conn, hostdb::Params(QVariantMap { { QStringLiteral("GP_ID"), groupId } }));
}

} // namespace korvex::gradetables
