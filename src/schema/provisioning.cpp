#include "provisioning.h"
#include "tableindex.h"

#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QDebug>

#include <iterator>
#include <utility>
#include <vector>

namespace korvex {

namespace {

// field() passes this kind for each row it writes; coefficient() spells the same value out in its
// own insert.
const QString kKind = QStringLiteral("TMyDBEdit");
const QString kWages = QStringLiteral("工资管理");
// The SQL texts below spell F_GroupPW out, so changing this constant alone would make the
// existence checks look at another table than the statements change.
const QString kBatchTable = QStringLiteral("F_GroupPW");
const QString kBatchCaption = QStringLiteral("集体计件明细表");

class Steps {
public:
    Steps(PluginContext &ctx, Provisioning::Report &report)
        : m_ctx(ctx)
        , m_report(report)
    {
    }

    bool access() const { return tessik::GetConType(m_ctx.conn) == QLatin1String("ACCESS"); }
    bool hasTable(const QString &table) const { return tessik::TableExists(table, m_ctx.conn); }
    bool hasField(const QString &table, const QString &field) const
    {
        return tessik::GetFieldExistCon(table, field, m_ctx.conn);
    }

    // Runs one statement; a refusal is noted and the step goes on.
    bool sql(const QString &statement)
    {
        if (tessik::RunSqlCommand(statement, m_ctx.conn))
            return true;
        // The error is read right after the refusal, before another statement on the same
        // connection can replace it.
        const QString error = m_ctx.conn ? m_ctx.conn->lastError().engineMessage : QString();
        m_report.failures.append({ statement, error });
        qWarning().noquote() << "provisioning statement refused:" << statement << "-" << error;
        return false;
    }

    // Writes one row of the field dictionary. `order` goes in twice, as the first two arguments,
    // so both positions of a field stay equal. A failed write is recorded under a made-up
    // statement such as "SetSysField F_GroupPW.riqi", because there is no SQL text to show, and
    // the remaining rows are still tried.
    void field(int order, const QString &table, const QString &tableCaption, const QString &name,
        const QString &caption, const QString &type, int width, const QString &visible,
        const QString &modParent)
    {
        if (!tessik::SetSysField(order, order, table, tableCaption, name, caption, type, width,
                visible, kKind, modParent, 0, m_ctx.conn)) {
            const QString error = m_ctx.conn ? m_ctx.conn->lastError().engineMessage : QString();
            m_report.failures.append(
                { QStringLiteral("SetSysField %1.%2").arg(table, name), error });
            qWarning().noquote() << "provisioning: dictionary row" << table << name
                                 << "not written -" << error;
        }
    }

    void warn(const QString &text)
    {
        tessik::messages().messageDlg(text, tessik::MsgType::Warning, tessik::OK, tessik::OK);
    }

    void changed(const char *step) { m_report.steps << QString::fromLatin1(step); }

    // 1. The skill coefficient of the personnel table.
    void coefficient()
    {
        // The column alone decides the step: once f_rfyr has ry_xishu, later runs repeat neither
        // the dictionary row nor the message. If adding the column is refused, the next run goes
        // through the whole step again.
        if (hasField(QStringLiteral("f_rfyr"), QStringLiteral("ry_xishu")))
            return;
        changed("1");
        sql(QStringLiteral("alter table f_rfyr add ry_xishu money"));
        // Deleting first keeps the dictionary at one row for this field, even when an earlier run
        // wrote the row but could not add the column.
        sql(QStringLiteral(
            "delete from  f_system where table_name='f_rfyr' and field_name='ry_xishu'"));
        sql(QStringLiteral("insert into f_system (field_index,Grid_index,table_name,table_caption,"
                           "field_name,field_caption,")
            + QStringLiteral("field_type,field_width,field_visible,field_kind,mod_parent,"
                             "field_attribute) values ")
            + QStringLiteral(
                "(7,7,'f_rfyr','人员基本信息','ry_xishu','技能系数','货币型',20,'显示',"
                "'TMyDBEdit','人员管理',0)"));
        warn(Provisioning::coefficientMessage());
    }

    // 2. The batch header table with its dictionary rows.
    void batchTable()
    {
        // An existing table is not created again and brings no message, but its two automatic
        // rules are still checked.
        if (hasTable(kBatchTable)) {
            batchRules();
            return;
        }
        changed("2");
        // The self-numbering column is written differently by each engine: COUNTER on Access,
        // IDENTITY otherwise. The rest of the create statement is shared.
        const QString identity
            = access() ? QStringLiteral("COUNTER(1,1)") : QStringLiteral("int IDENTITY(1,1)");
        sql(QStringLiteral("create table F_GroupPW (GP_ID ") + identity
            + QStringLiteral(",GP_NO varchar(20),riqi datetime,GP_type int,GP_Quantity money)"));
        const QString shown = QStringLiteral("显示");
        // The orders 0 to 4 follow the column order of the create statement. GP_ID is the one row
        // entered as hidden, as it is numbered by the database.
        field(0, kBatchTable, kBatchCaption, QStringLiteral("GP_ID"), QStringLiteral("GP_ID"),
            QStringLiteral("整数型"), 4, QStringLiteral("隐藏"), kWages);
        field(1, kBatchTable, kBatchCaption, QStringLiteral("GP_NO"), QStringLiteral("单据编号"),
            QStringLiteral("字符型"), 4, shown, kWages);
        field(2, kBatchTable, kBatchCaption, QStringLiteral("riqi"), QStringLiteral("日期"),
            QStringLiteral("日期时间型"), 4, shown, kWages);
        field(3, kBatchTable, kBatchCaption, QStringLiteral("GP_type"), QStringLiteral("类别"),
            QStringLiteral("整数型"), 4, shown, kWages);
        field(4, kBatchTable, kBatchCaption, QStringLiteral("GP_Quantity"), QStringLiteral("数量"),
            QStringLiteral("货币型"), 4, shown, kWages);
        warn(Provisioning::batchTableMessage());
        // This must come after the field() calls: the statements only update dictionary rows, and
        // an update that matches no row changes nothing.
        batchRuleStatements();
    }

    // The batch number's automatic code and the date's default in the dictionary. Checked on
    // their own, so that a run whose update was refused is completed by the next one.
    void batchRules()
    {
        // Each of the two rows counts only when its rule is fully in place, so a complete setup
        // gives 2. If the date default is there but the GP_NO row lacks its mark, the count is 1
        // and both updates run again, which leaves the correct row as it was.
        const int inPlace = tessik::GetSqli(
            QStringLiteral("select count(*) from f_system where table_name='F_GroupPW' and "
                           "((field_name='GP_NO' and field_mark='YYYYMMDD0000' and "
                           "field_default='自动编码' and field_unique='唯一性') or "
                           "(field_name='riqi' and field_default='当前日期'))"),
            m_ctx.conn);
        if (inPlace >= 2)
            return;
        changed("2");
        batchRuleStatements();
    }

    // Shared by the first creation and the later repair. Both updates set fixed values, so
    // repeating them is harmless.
    void batchRuleStatements()
    {
        sql(QStringLiteral(
            "update f_system set field_mark = 'YYYYMMDD0000', field_default = '自动编码', "
            "field_unique = '唯一性' where table_name='F_GroupPW' and field_name='GP_NO'"));
        sql(QStringLiteral("update f_system set field_default = '当前日期' where "
                           "table_name='F_GroupPW' and field_name='riqi'"));
    }

    // 3. Saved groups (server only).
    void groups()
    {
        // F_GroupRYH stands for both tables: when it exists, or on Access, neither create
        // statement runs.
        if (hasTable(QStringLiteral("F_GroupRYH")) || access())
            return;
        changed("3");
        sql(QStringLiteral("create table F_GroupRYH (GP_ID int IDENTITY(1,1),GP_Name varchar(20),"
                           "user_name varchar(20))"));
        sql(QStringLiteral("create table F_GroupRYB (GP_ID int,RY_NO varchar(20))"));
    }

    // 4. and 5. The batch and the piece-work type of a wage record.
    void recordColumns()
    {
        // The two columns are tested separately, so a table that already has GP_ID can still
        // receive jj_type. Only jj_type gets a dictionary row; GP_ID is added to the table alone.
        if (!hasField(QStringLiteral("f_jijm"), QStringLiteral("GP_ID"))) {
            changed("4");
            sql(QStringLiteral("alter table F_jijm add GP_ID int"));
        }
        if (!hasField(QStringLiteral("f_jijm"), QStringLiteral("jj_type"))) {
            changed("5");
            sql(QStringLiteral("alter table F_jijm add jj_type varchar(20)"));
            field(23, QStringLiteral("F_jijm"), QStringLiteral("计件工资"),
                QStringLiteral("jj_type"), QStringLiteral("计件类型"), QStringLiteral("字符型"), 20,
                QStringLiteral("不激活"), kWages);
        }
    }

    // 6. The maker of a batch, taken over from the batch's records.
    void maker()
    {
        // The takeover below happens only in the run that finds the column missing, so makers
        // entered later are not overwritten from the wage records.
        if (hasField(kBatchTable, QStringLiteral("zhidan")))
            return;
        changed("6");
        sql(QStringLiteral("alter table F_GroupPW add zhidan varchar(20)"));
        field(5, kBatchTable, kBatchCaption, QStringLiteral("zhidan"), QStringLiteral("制单人"),
            QStringLiteral("字符型"), 20, QStringLiteral("不激活"), kWages);
        // Without a maker column in the wage table there is nothing to copy, and the new column
        // stays null. The copy joins on f_jijm.GP_ID, which recordColumns() adds, so that step has
        // to run earlier.
        if (!hasField(QStringLiteral("f_jijm"), QStringLiteral("zhidan")))
            return;
        // The update join exists in each database's own form.
        if (access())
            sql(QStringLiteral("update F_GroupPW inner join f_jijm on F_GroupPW.GP_ID=f_jijm.GP_ID "
                               "set F_GroupPW.zhidan=f_jijm.zhidan"));
        else
            sql(QStringLiteral("update F_GroupPW set F_GroupPW.zhidan=f_jijm.zhidan from f_jijm "
                               "where F_GroupPW.GP_ID=F_jijm.GP_ID"));
    }

    // 7. and 8. Number of persons (the maker moves behind it) and the processing state.
    void personsAndState()
    {
        // Persons takes dictionary position 5, which maker() gave to zhidan, and zhidan then moves
        // to 6. Running this step before maker() would leave the move without a row on a new
        // database, and both fields would end up at 5.
        if (!hasField(kBatchTable, QStringLiteral("Persons"))) {
            changed("7");
            sql(QStringLiteral("alter table F_GroupPW add Persons int"));
            field(5, kBatchTable, kBatchCaption, QStringLiteral("Persons"), QStringLiteral("人数"),
                QStringLiteral("整型"), 20, QStringLiteral("不激活"), kWages);
            sql(QStringLiteral("update f_system set field_index=6,Grid_index=6  where "
                               "table_name='F_GroupPW' and field_name='zhidan'"));
        }
        // state_id is added to the table only and gets no dictionary row.
        if (!hasField(kBatchTable, QStringLiteral("state_id"))) {
            changed("8");
            sql(QStringLiteral("alter table F_GroupPW add state_id int"));
        }
    }

    // 14. The tables the share options keep: the holiday calendar of the overtime rules and
    // the minimum wage. Nothing but their own windows writes into them.
    void shareOptions()
    {
        const QString identity
            = access() ? QStringLiteral("COUNTER(1,1)") : QStringLiteral("int IDENTITY(1,1)");
        bool noted = false;
        auto note = [&] {
            if (!std::exchange(noted, true))
                changed("14");
        };
        if (!hasTable(QStringLiteral("F_Holiday"))) {
            note();
            sql(QStringLiteral("create table F_Holiday (HD_ID ") + identity
                + QStringLiteral(",riqi datetime,HD_kind int,HD_memo nvarchar(50))"));
        }
        if (!hasTable(QStringLiteral("F_MinWage"))) {
            note();
            sql(QStringLiteral("create table F_MinWage (MW_ID ") + identity
                + QStringLiteral(",riqi datetime,MW_wage money)"));
        }
    }

    // The batch's remark, made the first time a batch needs one (the exact-sum option), so
    // that a database whose clerks never use it keeps its batch table as it was.
    bool batchRemark()
    {
        if (!hasTable(kBatchTable))
            return false;
        if (hasField(kBatchTable, QStringLiteral("GP_memo")))
            return true;
        sql(QStringLiteral("alter table F_GroupPW add GP_memo nvarchar(100)"));
        // Another workstation may have made it at the same moment.
        if (!hasField(kBatchTable, QStringLiteral("GP_memo")))
            return false;
        field(7, kBatchTable, kBatchCaption, QStringLiteral("GP_memo"), QStringLiteral("备注"),
            QStringLiteral("字符型"), 100, QStringLiteral("显示"), kWages);
        return true;
    }

    // 10. The attendance table: missing, or with the old date column.
    void attendance()
    {
        const QString table = QStringLiteral("F_Attendance");
        if (!hasTable(table)) {
            // A missing table is reported to the user here and not entered in the report, so it
            // does not make the run count as failed.
            tessik::AlertMess(Provisioning::attendanceTitle(), Provisioning::attendanceMessage());
            return;
        }
        // The old column name marks a table still to be converted. After a successful conversion
        // it is gone, and later runs stop here.
        if (!hasField(table, QStringLiteral("At_riqi")))
            return;
        changed("10");
        // Access gets the rename in three statements: add the new column, copy the dates, drop the
        // old one. The copy must come before the drop or the dates are lost.
        if (access()) {
            sql(QStringLiteral("alter table F_Attendance add riqi datetime "));
            sql(QStringLiteral("update F_Attendance set riqi=at_riqi "));
            sql(QStringLiteral("alter table F_Attendance DROP at_riqi "));
        } else {
            sql(QStringLiteral("EXEC sp_rename 'F_Attendance.at_riqi', 'riqi', 'column'"));
        }
        // The dictionary has to follow the renamed column, on either engine, or its row would
        // still point to at_riqi.
        sql(QStringLiteral("update f_system set field_name='riqi' where table_name='F_Attendance' "
                           "and field_name='at_riqi'"));
        sql(QStringLiteral(
            "update f_moduinfo set mod_name='出勤明细表' where mod_table='F_Attendance'"));
        sql(QStringLiteral("update f_system set table_caption='出勤明细表' where "
                           "table_name='F_Attendance'"));
    }

    // 11. The batch's records found by their batch: an index on f_jijm(GP_ID), so that the
    // batch detail and the deletion stay fast on a wage table of millions of records. It
    // changes no result; where the index cannot be made, everything works as before.
    void batchIndex()
    {
        hostdb::Connection *conn = m_ctx.conn;
        if (!hasField(QStringLiteral("f_jijm"), QStringLiteral("GP_ID")))
            return;
        const QString statement
            = QStringLiteral("create index IX_f_jijm_GP_ID on f_jijm (GP_ID)");
        if (!conn->isEmbedded() && access()) {
            // The desktop engine lists no indexes to a statement: it is made when it is
            // missing, and a second one is refused harmlessly.
            if (tessik::RunSqlCommand(statement, conn))
                changed("11");
            return;
        }
        const hostdb::Params name { QStringLiteral("IX_f_jijm_GP_ID") };
        const QString exists = conn->isEmbedded()
            ? QStringLiteral("select count(*) from sqlite_master where type='index' and name=?")
            : conn->isPostgres()
            ? QStringLiteral("select count(*) from pg_indexes where schemaname=current_schema() "
                             "and indexname=lower(?)")
            : QStringLiteral("select count(*) from sys.indexes where "
                             "object_id=object_id('f_jijm') and name=?");
        if (tessik::GetSqli(exists, conn, name) > 0)
            return;
        changed("11");
        if (!tessik::RunSqlCommand(statement, conn))
            qWarning().noquote() << "provisioning: index not made:" << statement << "-"
                                 << conn->lastError().engineMessage;
    }

    // 13. The attendance days found by their day: an index on F_Attendance (riqi, ry_no), so
    // that a day's generation, its sheet and the accounting run do not read every day of the
    // table's history. It changes no result; where it cannot be made, everything works as
    // before.
    void attendanceIndex()
    {
        const QString table = QStringLiteral("F_Attendance");
        if (!hasTable(table) || !hasField(table, QStringLiteral("riqi")) || !hasField(table, QStringLiteral("ry_no")))
            return;
        QString error;
        switch (tableindex::ensure(m_ctx.conn, table, { QStringLiteral("riqi"), QStringLiteral("ry_no") }, &error)) {
        case tableindex::Outcome::Made:
            changed("13");
            break;
        case tableindex::Outcome::Failed:
            qWarning().noquote() << "provisioning: index of F_Attendance not made -" << error;
            break;
        case tableindex::Outcome::Present:
            break;
        }
    }

    // 12. Captions of the fields the clerk sees on page ⑦ and the T+ tab, for the tables that
    // those lists show and no dictionary row describes otherwise. A row is written only where
    // the dictionary has none for the table and field (an administrator's own stays); the
    // lists take these captions for the columns that have no title of their own, and a title
    // script still wins. The summary tables have theirs from the stock-in steps. The T+
    // tables exist on the server only.
    void listCaptions()
    {
        if (access())
            return;
        struct Caption {
            const char *field;
            const char *caption;
            const char *type;
            int width;
            bool hidden;
        };
        struct Table {
            const char *name;
            const char *caption;
            std::vector<Caption> fields;
        };
        const Caption process[] = {
            { "gsxu_no", "工序号", "字符型", 20, false },
            { "ip_gsxu", "工序名称", "字符型", 20, false },
            { "zldj", "质量等级", "字符型", 20, false },
            { "ip_djjw", "单价", "货币型", 8, false },
            { "ip_uuld", "数量", "货币型", 8, false },
        };
        const std::vector<Caption> processFields(std::begin(process), std::end(process));
        auto with = [&processFields](std::initializer_list<Caption> more) {
            std::vector<Caption> all = processFields;
            all.insert(all.end(), more.begin(), more.end());
            return all;
        };
        const Table tables[] = {
            { "F_UFRKDJ", "工序产量",
                with({ { "dgrs", "定岗人数", "整型", 4, false },
                    { "cqrs", "出勤人数", "整型", 4, false },
                    { "jjxc", "岗位计件工资", "货币型", 8, false },
                    { "jjft", "空岗计件分摊", "货币型", 8, false },
                    { "jsft", "计时分摊", "货币型", 8, false },
                    { "GP_ID", "计件批次", "整数型", 4, true },
                    { "DJP_ID", "工序产量号", "整数型", 4, true },
                    { "rx", "人均工资", "货币型", 8, false },
                    { "gxrx", "工序工资", "货币型", 8, false } }) },
            { "F_UFRKDJ_S", "工序等级数量",
                with({ { "DJP_ID", "工序产量号", "整数型", 4, true },
                    { "A_ID", "序号", "整数型", 4, true } }) },
            { "F_UFRKDJ_P", "员工出勤工资",
                { { "DJP_ID", "工序产量号", "整数型", 4, true },
                    { "ry_no", "人员编号", "字符型", 20, false },
                    { "ry_name", "姓名", "字符型", 20, false },
                    { "chuqin", "出勤", "货币型", 8, false },
                    { "QQKK", "缺勤扣款", "货币型", 8, false },
                    { "CQGZ", "出勤工资", "货币型", 8, false } } },
            { "f_UFRKH", "T+入库单",
                { { "voucherdate", "单据日期", "日期时间型", 10, false },
                    { "VoucherCode", "入库单号", "字符型", 30, false },
                    { "iddepartment", "部门ID", "整数型", 4, true },
                    { "pubuserdefnvc2", "表头自定义项2", "字符型", 50, false },
                    { "Department", "部门", "字符型", 50, false } } },
            { "f_UFRKB", "T+入库单明细",
                { { "VoucherCode", "入库单号", "字符型", 30, false },
                    { "BusinessType", "业务类型", "字符型", 20, false },
                    { "Warehouse", "仓库", "字符型", 20, false },
                    { "质量等级", "质量等级", "字符型", 20, false },
                    { "Department", "部门", "字符型", 50, false },
                    { "InventoryCode", "产品编号", "字符型", 30, false },
                    { "Inventory", "产品名称", "字符型", 50, false },
                    { "Specification", "规格", "字符型", 50, false },
                    { "Unit", "计量单位", "字符型", 10, false },
                    { "ReceiveQuantity", "数量", "数值型", 8, false },
                    { "VoucherID", "单据行号", "整数型", 4, true },
                    { "state_id", "状态", "整数型", 4, false } } },
        };
        bool any = false;
        for (const Table &t : tables) {
            int order = 0;
            for (const Caption &c : t.fields) {
                ++order;
                const QString table = QString::fromUtf8(t.name);
                const QString field = QString::fromUtf8(c.field);
                if (tessik::GetSqli(QStringLiteral("select count(*) from f_system where "
                                                   "table_name=? and field_name=?"),
                        m_ctx.conn, { table, field })
                    != 0)
                    continue;
                if (!any)
                    changed("12");
                any = true;
                const QString statement = QStringLiteral(
                    "insert into f_system (field_index,Grid_index,table_name,table_caption,"
                    "field_name,field_caption,field_type,field_width,field_visible,field_kind,"
                    "mod_parent,field_attribute) values (?,?,?,?,?,?,?,?,?,?,?,0)");
                if (!tessik::RunSqlCommand(statement, m_ctx.conn,
                        { order, order, table, QString::fromUtf8(t.caption), field,
                            QString::fromUtf8(c.caption), QString::fromUtf8(c.type), c.width,
                            c.hidden ? QStringLiteral("隐藏") : QStringLiteral("显示"), kKind,
                            kWages })) {
                    const QString error
                        = m_ctx.conn ? m_ctx.conn->lastError().engineMessage : QString();
                    m_report.failures.append(
                        { QStringLiteral("f_system %1.%2").arg(table, field), error });
                }
            }
        }
    }

private:
    PluginContext &m_ctx;
    Provisioning::Report &m_report;
};

} // namespace

// Builds a numbered list, each refused statement followed by an indented line with the engine's
// text if there is one. Two refusals give a heading with 2 and then entries 1 and 2. Statements
// are appended with + and not through arg(), so a percent sign in the SQL is not taken for a
// placeholder; simplified() puts each on a single line.
QString Provisioning::failureText(const Report &report)
{
    QString text = QStringLiteral("系统初始化运行参数时，以下%1条语句执行失败：")
                       .arg(report.failures.size());
    int n = 0;
    for (const Failure &f : report.failures) {
        text += QStringLiteral("\r%1、").arg(++n) + f.statement.simplified();
        if (!f.error.trimmed().isEmpty())
            text += QStringLiteral("\r    ") + f.error.simplified();
    }
    text += QStringLiteral("\r请检查数据库后重新打开本模块，系统将再次尝试。");
    return text;
}

QString Provisioning::coefficientMessage()
{
    return QStringLiteral("系统检测到您当前环境不具备运行条件，系统将自动为您分配了运行参数。\r"
                          "请在人员基础信息里填写“技能系数”");
}

QString Provisioning::batchTableMessage()
{
    return QStringLiteral("系统检测到您当前环境不具备运行条件，系统将自动为您分配了运行参数。\r"
                          "集体计件明细表可用。");
}

QString Provisioning::attendanceTitle()
{
    return QStringLiteral("提醒");
}

QString Provisioning::attendanceMessage()
{
    return QStringLiteral("您的软件版本太低，此功能可能不能正常使用，如需使用此功能请联系我们。");
}

bool Provisioning::ensureBatchRemark(PluginContext &ctx)
{
    if (!ctx.conn)
        return false;
    Report report;
    Steps steps(ctx, report);
    return steps.batchRemark();
}

Provisioning::Report Provisioning::run(PluginContext &ctx, const std::function<void()> &itemsSetup)
{
    Report report;
    if (!ctx.conn) {
        report.failures.append({ QString(), QStringLiteral("no connection") });
        return report;
    }
    Steps steps(ctx, report);
    steps.coefficient();
    steps.batchTable();
    steps.groups();
    steps.recordColumns();
    steps.maker();
    steps.personsAndState();
    // 9. The allocation items setup of the active page and its panel.
    if (itemsSetup)
        itemsSetup();
    steps.attendance();
    steps.attendanceIndex();
    steps.batchIndex();
    steps.listCaptions();
    steps.shareOptions();
    return report;
}

} // namespace korvex
