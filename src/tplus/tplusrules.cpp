/*
 * Copies stock-in vouchers from a T+ account database into f_UFRKH and f_UFRKB, sums the unused
 * lines into f_UFRK_HZH and f_UFRK_HZB, and turns chosen lines into F_GroupPW batches. The usual
 * order is extract, summarise, then chooseSummaryLines; chooseVoucherLine goes from a single
 * voucher line straight to a batch and needs no summary. The steps share no objects, only what the
 * tables hold: state_id is null for a free line, 3 for a used one and 2 for an imported one, and
 * GP_ID names the batch that holds a summary line. Writes that belong together run inside a
 * WriteUnit, and what the screen showed is checked again there before anything is claimed.
 */
#include "tplusrules.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/transaction.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvex::tplus {

using hostdb::Connection;
using hostdb::Dataset;
using hostdb::Params;

namespace {

// The SQL further down also spells these table names out, so changing a constant alone would leave
// the statements working on the old table.
const QString kHeaders = QStringLiteral("f_UFRKH");
const QString kLines = QStringLiteral("f_UFRKB");
const QString kSumHeaders = QStringLiteral("f_UFRK_HZH");
const QString kSumLines = QStringLiteral("f_UFRK_HZB");
const QString kRemind = QStringLiteral("提醒");
const QString kWarn = QStringLiteral("警示");
const QString kUsedRefusal = QStringLiteral("此数据存在已分摊的工资，不能删除！！！");

// The line columns the merge copies, in this order.
const QString kLineColumns = QStringLiteral(
    "VoucherCode,BusinessType,Warehouse,质量等级,Department,InventoryCode,Inventory,"
    "Specification,Unit,ReceiveQuantity,VoucherID");

// The callers that report a failure take its text from conn->lastError(), and read it before they
// roll back, because the rollback is one more statement on the same connection.
bool run(const QString &sql, Connection *conn, const Params &params = {})
{
    return tessik::RunSqlCommand(sql, conn, params);
}

// State columns are compared as text. A null state becomes an empty string, so a free line differs
// from "1", "2", "3" and "5" without a separate null test.
QString stateText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Null and text that is no number both count as 0, so one unreadable quantity adds nothing to a
// sum instead of stopping it.
double number(const QVariant &v)
{
    bool ok = false;
    const double d = v.isNull() ? 0.0 : v.toDouble(&ok);
    return ok ? d : 0.0;
}

// A quantity in ten-thousandths (the money columns' precision), for comparisons.
qint64 units(const QVariant &v)
{
    // Rounding to whole units removes the noise of floating point sums: 0.1 + 0.2 and 0.3 both
    // become 3000 and compare as equal.
    return qint64(std::llround(number(v) * 10000.0));
}

// A failure shown as the system shows failed commands: what failed, then the error.
void showFailure(const QString &what, const QString &error)
{
    // Closing the progress display is part of the job here: the failure paths of the choosing
    // functions return right after this call without closing it themselves.
    tessik::progress().close();
    tessik::messages().messageDlg(what + QStringLiteral("\r") + error, tessik::MsgType::Warning,
                                  tessik::OK, tessik::OK);
}

// One unit of writing under the write lock: a transaction of its own ("begin transaction"
// waits for another workstation's write as every write does, and says so in the system's
// words when it waited in vain), or a savepoint inside a batch the caller has open (page 7's
// confirmation fills the grade quantities inside its own). Rolled back unless committed.
class WriteUnit {
public:
    // The constructor does not report a lock it could not get. The caller has to ask isOpen()
    // before writing and shows error() itself, since a unit that is not open would leave the
    // writes outside any transaction of its own.
    explicit WriteUnit(Connection *conn) : m_conn(conn)
    {
        // An open batch is looked up by connection, so a function using WriteUnit need not know
        // whether its caller has already begun one. With a caller's batch, giving up this unit
        // leaves the caller's earlier writes in place.
        if (hostdb::BatchTransaction::current(conn)) {
            m_nested = std::make_unique<hostdb::BatchTransaction>(conn);
            m_open = m_nested->isActive();
            if (!m_open)
                m_error = m_nested->lastError().userMessage;
            return;
        }
        const hostdb::DbResult r = conn->exec(QStringLiteral("begin transaction"));
        m_open = r.ok;
        if (!m_open)
            m_error = r.userMessage;
    }
    // Several functions simply return in the middle of a unit, for example when a line turns out
    // to be used. They rely on this rollback to release the write lock.
    ~WriteUnit() { rollback(); }
    WriteUnit(const WriteUnit &) = delete;
    WriteUnit &operator=(const WriteUnit &) = delete;

    bool isOpen() const { return m_open; }
    const QString &error() const { return m_error; }
    // One attempt only. m_open is cleared before the commit runs, so a later rollback() or the
    // destructor does nothing, whatever the outcome. When a plain commit fails, the rollback is
    // sent here at once; otherwise the connection would keep its transaction, and with it the
    // lock.
    bool commit()
    {
        if (!m_open)
            return false;
        m_open = false;
        if (m_nested) {
            if (m_nested->commit())
                return true;
            m_error = m_nested->lastError().userMessage;
            return false;
        }
        const hostdb::DbResult r = m_conn->exec(QStringLiteral("commit"));
        if (r.ok)
            return true;
        m_error = r.userMessage;
        m_conn->exec(QStringLiteral("rollback"));
        return false;
    }
    // May be called repeatedly and after commit(): m_open lets the first call through and stops
    // the later ones. Callers can therefore roll back on a failure path without knowing how far
    // the unit got.
    void rollback()
    {
        if (!m_open)
            return;
        m_open = false;
        if (m_nested)
            m_nested->rollback();
        else
            m_conn->exec(QStringLiteral("rollback"));
    }

private:
    Connection *m_conn;
    // Set only when the unit runs inside the caller's batch. Null means that this unit sent "begin
    // transaction" itself and must end it with its own commit or rollback.
    std::unique_ptr<hostdb::BatchTransaction> m_nested;
    bool m_open = false;
    QString m_error;
};

// The current database again, whatever the statement before did.
void restoreDatabase(const QString &hostDb, Connection *conn)
{
    // Table names such as f_UFRKH are written without a database, so they resolve in whatever
    // database is current. The comparison ignores case to spare a needless "use", and an empty
    // name, from a failed lookup, changes nothing.
    if (!hostDb.isEmpty() && conn->currentDatabase().compare(hostDb, Qt::CaseInsensitive) != 0)
        conn->exec(QStringLiteral("use ") + bracketed(hostDb));
}

// The rights list of the user for departments or warehouses as a condition on `column`.
QString rightsCondition(const QString &user, const QString &func, const QString &column,
                        Connection *conn)
{
    // The rights are one comma-separated text per user and kind. A list of A and B for Department
    // becomes " and Department in ('A','B')". The leading "and" means the result can only be added
    // to a statement that already has a where clause.
    const QString script = tessik::GetSqlStr(
        QStringLiteral("select mod_script from usermod where user_name=? and "
                       "mod_type='用友入库单' and mod_func=?"),
        conn, { user, func });
    const QStringList parts = tessik::GetStringList(QStringLiteral(","), script, 1);
    // Without a list the condition must still shut rows out: leaving it away would show a user
    // without rights everything. The column is compared with a fixed text instead, which matches
    // no row unless a department or warehouse bears exactly that name.
    if (parts.isEmpty())
        return QStringLiteral(" and ") + column + QStringLiteral("='不成立'");
    QStringList literals;
    for (const QString &p : parts)
        literals << quoted(p);
    return QStringLiteral(" and ") + column + QStringLiteral(" in (") + literals.join(QLatin1Char(','))
        + QStringLiteral(")");
}

// Keeps the input record as the single current entry: an empty table gets a row, otherwise the
// update without a where clause overwrites what is there. A window without this table counts as
// success, so that a batch can still be made from it.
bool writeInputRecord(const PluginContext &ctx, const QVariant &code, const QVariant &name,
                      const QVariant &spec, const QVariant &date, double quantity)
{
    const QString table = ctx.inputTable();
    if (table.isEmpty() || !tessik::TableExists(table, ctx.conn))
        return true;   // no input record in this window: nothing to write
    const QString t = Connection::quoteIdentifier(table);
    // One parameter list serves both statements, so the insert's column list and the update's set
    // list must keep the same order.
    const Params values { code, name, spec, date, quantity };
    if (tessik::GetSqli(QStringLiteral("select count(*) from ") + t, ctx.conn) == 0)
        return run(QStringLiteral("insert into ") + t
                       + QStringLiteral(" (ip_no,ip_name,ip_gvge,riqi,ip_uuld) values (?,?,?,?,?)"),
                   ctx.conn, values);
    return run(QStringLiteral("update ") + t
                   + QStringLiteral(" set ip_no=?,ip_name=?,ip_gvge=?,riqi=?,ip_uuld=?"),
               ctx.conn, values);
}

// A new page 7 batch header (state 1). 0 when it could not be saved.
qint64 newBatch(const PluginContext &ctx, const QVariant &date, double quantity,
                const QVariant &voucherId)
{
    Dataset group;
    group.setConnection(ctx.conn);
    // The condition that is never true gives the dataset its fields without loading the existing
    // batches.
    group.setSql(QStringLiteral("select * from F_GroupPW where 1=0"));
    if (!group.open() || !tessik::DatasetEditor(&group, QStringLiteral("F_GroupPW"), ctx.conn, 1))
        return 0;
    group.setValue(QStringLiteral("GP_type"), 6);
    // This column and VoucherID are filled only when the table has them, so a batch can be saved
    // in a database that lacks either.
    if (group.hasField(QStringLiteral("zhidan")))
        group.setValue(QStringLiteral("zhidan"), ctx.user);
    // A batch made from summary lines passes no voucher id and leaves VoucherID null.
    // batchHoldsItsLines uses exactly that to tell the two kinds of batch apart.
    if (voucherId.isValid() && group.hasField(QStringLiteral("VoucherID")))
        group.setValue(QStringLiteral("VoucherID"), voucherId);
    group.setValue(QStringLiteral("GP_Quantity"), quantity);
    group.setValue(QStringLiteral("riqi"), date);
    if (!tessik::DatasetEditor(&group, QStringLiteral("F_GroupPW"), ctx.conn, 3)) {
        if (group.isEditing())
            group.cancel();
        return 0;
    }
    const QVariant id = group.value(QStringLiteral("GP_ID"));
    // When the dataset does not carry the generated key after saving, the connection's last
    // inserted id takes its place. The caller needs the key to mark the lines, and treats 0 as a
    // failure.
    const qint64 groupId = id.isNull() ? ctx.conn->lastInsertId() : id.toLongLong();
    // State 1 marks a batch that has only chosen its lines. refusalOf lets a new choice take lines
    // over from such a batch, and treats an empty state the same way, so a table without state_id
    // does not block a choice.
    if (groupId > 0 && tessik::GetFieldExistCon(QStringLiteral("F_GroupPW"),
                                                QStringLiteral("state_id"), ctx.conn))
        run(QStringLiteral("update F_GroupPW set state_id=1 where GP_ID=?"), ctx.conn, { groupId });
    return groupId;
}

} // namespace

// Doubles a closing bracket inside the name, which would otherwise end the identifier early: a]b
// becomes [a]]b].
QString bracketed(const QString &name)
{
    QString n = name;
    return QLatin1Char('[') + n.replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
}

// For values that have to stand in the SQL text itself, such as the entries of a rights list. A
// quote inside the text is doubled, so a'b becomes 'a''b' and the literal ends where it should.
QString quoted(const QString &text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// datediff counts from the chosen day to the column, so a later row gives a positive number. With
// the 5th chosen, a row of the 7th gives 2 and passes Greater only, while a row of the 5th gives 0
// and passes all three conditions. Whole day boundaries are counted, so a time of day in the
// column does not matter.
QString dateTest(DateCondition condition, const QDate &date, const QString &column, Connection *conn)
{
    const char *op = condition == DateCondition::Greater ? ">=" :
                     condition == DateCondition::Less    ? "<="
                                                         : "=";
    return QStringLiteral("datediff(day, ") + tessik::DateLiteral(date, conn) + QStringLiteral(", ")
        + column + QStringLiteral(") ") + QLatin1String(op) + QStringLiteral(" 0");
}

// The account list lives in the system database of T+, reached by a three-part name over the same
// connection, so that database must be on the same server as the host database.
QStringList erpAccounts(Connection *conn)
{
    return tessik::GetSqlList(
        QStringLiteral("SELECT[cAcc_Name] FROM [UFTSystem].[dbo].[EAP_Account]"), conn);
}

// Turns the account name the user picked, as erpAccounts lists it, into the name of the database
// that holds the account's vouchers.
QString accountDatabase(const QString &account, Connection *conn)
{
    return tessik::GetSqlStr(QStringLiteral("select DsName from [UFTSystem].[dbo].[EAP_Account] "
                                            "where cAcc_Name=?"),
                             conn, { account })
        .trimmed();
}

namespace {

// The aliases become the column names of f_UFRKH when the first fetch creates it. Later fetches
// insert this same list by position, without naming columns, so a column added, removed or moved
// here would no longer fit tables that already exist.
const QString kHeaderColumns = QStringLiteral(
    "ST_RDRecord.voucherdate as voucherdate,ST_RDRecord.Code as VoucherCode,"
    "ST_RDRecord.iddepartment as iddepartment,ST_RDRecord.pubuserdefnvc2 as pubuserdefnvc2,"
    "Rtrim(Department.name) as Department");

// p: "" in the account database, or "[D].[dbo]." from the host database.
QString headerFrom(DateCondition condition, const QDate &date, Connection *conn,
                   const QString &p = {})
{
    // The alias ST_RDRecord is set explicitly when a prefix is used, because the column list and
    // the date test refer to the table by that short name.
    const QString record = p.isEmpty() ? QStringLiteral("ST_RDRecord")
                                       : p + QStringLiteral("[ST_RDRecord] as ST_RDRecord");
    // The left join keeps vouchers without a department, whose Department is then null. The
    // business type filter is the same one lineFrom uses, so headers and lines are taken from the
    // same kind of voucher. The text ends inside the where clause, which lets the merge statement
    // append further conditions with "and".
    return QStringLiteral(" from ") + record + QStringLiteral(" left join ") + p
        + QStringLiteral("AA_Department as Department on "
                         "ST_RDRecord.iddepartment=Department.id inner join ")
        + p
        + QStringLiteral("AA_BusiType as BusinessType on "
                         "ST_RDRecord.idBusiType=BusinessType.id where BusinessType.ID=3 and ")
        + dateTest(condition, date, QStringLiteral("ST_RDRecord.VoucherDate"), conn);
}

// Must keep the order of kLineColumns: the merge names its target columns from that list and fills
// them from this one. Naming them is necessary there because f_UFRKB has state_id in addition,
// which a fetched line leaves null, and null means free.
const QString kLineSelect = QStringLiteral(
    "RDRecord.Code as VoucherCode,BusinessType.Name as BusinessType,"
    "Warehouse.name as Warehouse,RDRecord_b.priuserdefnvc1 as 质量等级,"
    "Department.name as Department,Inventory.code as InventoryCode,"
    "Inventory.name as Inventory,Inventory.specification as Specification,"
    "Unit.name as Unit,RDRecord_b.quantity as ReceiveQuantity,RDRecord_b.ID as VoucherID");

QString lineFrom(DateCondition condition, const QDate &date, Connection *conn,
                 const QString &p = {})
{
    // The kind of join decides which lines arrive. A line whose voucher, business type, warehouse,
    // inventory item or unit is not found is dropped by the inner joins, while a missing
    // department or project only leaves nulls.
    const char *const joins[][2] = {
        { " inner join ", "ST_RDRecord as RDRecord on RDRecord_b.idRDRecordDTO=RDRecord.id" },
        { " inner join ", "AA_BusiType as BusinessType on RDRecord.idBusiType=BusinessType.id" },
        { " inner join ", "AA_Warehouse as Warehouse on RDRecord_b.idwarehouse=Warehouse.id" },
        { " left join ", "AA_Project as Project on RDRecord_b.idProject=Project.id" },
        { " left join ", "AA_ProjectClass as Project_ProjectClass on Project.idclass=Project_ProjectClass.id" },
        { " left join ", "AA_RDStyle as ReceiveStyle on RDRecord.idRDStyle=ReceiveStyle.id" },
        { " left join ", "AA_Department as Department on RDRecord.iddepartment=Department.id" },
        { " left join ", "AA_Person as Clerk on RDRecord.idClerk=Clerk.id" },
        { " inner join ", "AA_Inventory as Inventory on RDRecord_b.idinventory=Inventory.id" },
        { " left join ", "AA_InventoryClass as InventoryClass on Inventory.idInventoryClass=InventoryClass.id" },
        { " left join ", "(select ID,Code,Name from %1eap_EnumItem where idEnum= N'32') as Brand on Inventory.productInfo = Brand.id" },
        { " inner join ", "AA_Unit as Unit on RDRecord_b.idunit=Unit.id" },
        { " left join ", "SM_VoucherType as SourceVoucherType on RDRecord_b.idSourceVoucherType=SourceVoucherType.id" },
    };
    QString sql = QStringLiteral(" from ") + p + QStringLiteral("ST_RDRecord_b as RDRecord_b");
    for (const auto &j : joins) {
        // A plain table gets the prefix in front. The one subselect starts with a bracket and
        // carries its own placeholder instead, because the prefix belongs before the table name
        // inside it: with "[D].[dbo]." it reads "from [D].[dbo].eap_EnumItem".
        const QString target = QString::fromUtf8(j[1]);
        sql += QString::fromLatin1(j[0])
            + (target.startsWith(QLatin1Char('(')) ? target.arg(p) : p + target);
    }
    return sql + QStringLiteral(" where BusinessType.ID=3 and ")
        + dateTest(condition, date, QStringLiteral("RDRecord.VoucherDate"), conn);
}

// The account database's tables by three-part names.
QString accountPrefix(const QString &accountDb)
{
    // For an account database D this gives "[D].[dbo].". The closing dot is included, so table
    // names are appended directly.
    return bracketed(accountDb) + QStringLiteral(".[dbo].");
}

} // namespace

// For the first fetch only: "select into" creates the target and fails when the table already
// exists. The target carries no prefix and so lands in the current database, while the rows are
// read from the account database.
QString headerStatement(const QString &accountDb, const QString &target, DateCondition condition,
                        const QDate &date, Connection *conn)
{
    return QStringLiteral("select ") + kHeaderColumns + QStringLiteral(" into ") + bracketed(target)
        + headerFrom(condition, date, conn, accountPrefix(accountDb));
}

// The counterpart of headerStatement for the lines. The table it creates has no state_id yet;
// extract adds that column in the same unit.
QString lineStatement(const QString &accountDb, const QString &target, DateCondition condition,
                      const QDate &date, Connection *conn)
{
    return QStringLiteral("select ") + kLineSelect + QStringLiteral(" into ") + bracketed(target)
        + lineFrom(condition, date, conn, accountPrefix(accountDb));
}

// A voucher is recognised by its code. One that was copied before is skipped as a whole, so a date
// or department changed in T+ afterwards does not reach the copy.
QString headerMergeStatement(const QString &accountDb, DateCondition condition, const QDate &date,
                             Connection *conn)
{
    const QString p = accountPrefix(accountDb);
    return QStringLiteral("Insert into f_UFRKH select ") + kHeaderColumns
        + headerFrom(condition, date, conn, p)
        + QStringLiteral(" and not exists (select 1 from f_UFRKH as Fetched where "
                         "Fetched.VoucherCode=ST_RDRecord.Code)");
}

// Lines are compared one by one by their own id, not by voucher. A line added in T+ to a voucher
// fetched earlier is therefore still brought over, while a changed quantity on a copied line is
// not.
QString lineMergeStatement(const QString &accountDb, DateCondition condition, const QDate &date,
                           Connection *conn)
{
    const QString p = accountPrefix(accountDb);
    return QStringLiteral("Insert into f_UFRKB (") + kLineColumns + QStringLiteral(") select ")
        + kLineSelect + lineFrom(condition, date, conn, p)
        + QStringLiteral(" and not exists (select 1 from f_UFRKB as Fetched where "
                         "Fetched.VoucherID=RDRecord_b.ID)");
}

// Refuses a date that is too recent and offers the latest permitted day through *moved. With a
// limit of 2 and the server at 15:00 on the 10th, the boundary is 15:00 on the 8th: the 8th
// passes, the 9th is refused and *moved becomes the 8th.
bool limitAllows(const QString &limitText, const QDate &date, const QDateTime &serverNow,
                 QDate *moved)
{
    bool ok = false;
    const int days = limitText.trimmed().toInt(&ok);
    if (!ok) {
        // The original stopped here with the conversion's runtime error.
        tessik::AlertMess(QStringLiteral("警告"),
                          QStringLiteral("入库单提取限制天数“") + limitText
                              + QStringLiteral("”不是整数，请在选项设置中改正！"));
        return false;
    }
    const QDateTime earliest = serverNow.addDays(-days);
    // The chosen day counts from its midnight, which is why the boundary day itself still passes
    // at whatever time the server stands. The text "0" switches the limit off.
    if (limitText != QLatin1String("0") && QDateTime(date, QTime(0, 0)) > earliest) {
        if (moved)
            *moved = earliest.date();
        tessik::AlertMess(QStringLiteral("警告"),
                          QStringLiteral("不能提前做") + limitText + QStringLiteral("日内入库！！"));
        return false;
    }
    return true;
}

// Brings new vouchers and lines into the host database. result.read stays unset when the fetch was
// refused beforehand: no connection, a desktop database, or a date inside the limit, in which case
// movedDate holds the day to offer. After that point result.error tells whether a copy failed, and
// newHeaders and newLines count what arrived.
ExtractResult extract(const PluginContext &ctx, const ExtractRequest &request)
{
    ExtractResult result;
    Connection *conn = ctx.conn;
    if (!conn)
        return result;
    if (ctx.isAccess()) {
        tessik::messages().messageDlg(kAccessRefusal, tessik::MsgType::Warning, tessik::OK,
                                      tessik::OK);
        return result;
    }
    // Without a time in the request the server is asked, so that the limit does not depend on the
    // workstation's clock.
    const QDateTime now = request.serverNow.isValid() ? request.serverNow
                                                      : tessik::GetServerDate(conn);
    if (!limitAllows(request.limitText, request.date, now, &result.movedDate))
        return result;
    result.read = true;

    // Remembered before the first copy, so that restoreDatabase has a name to go back to whatever
    // the copying leaves behind.
    const QString hostDb = tessik::GetSqlStr(QStringLiteral("SELECT db_name()"), conn);
    tessik::progress().showpress(1, 4, QStringLiteral("正在读取T+数据....."));
    // An account without an EAP_Account row has no database: nothing is copied.
    const QString accountDb = accountDatabase(request.account, conn);
    // The merge statements do not report how many rows they added, so the tables are counted
    // before and after: 40 headers before and 46 after give 6 new ones. A table not made yet
    // counts as 0, and its whole first content is then new.
    const int headersBefore = tessik::TableExists(kHeaders, conn)
        ? tessik::GetSqli(QStringLiteral("select count(*) from f_UFRKH"), conn) : 0;
    const int linesBefore = tessik::TableExists(kLines, conn)
        ? tessik::GetSqli(QStringLiteral("select count(*) from f_UFRKB"), conn) : 0;

    // Each copy is one unit of writing in the host database: it waits for another
    // workstation's write as every write does, and a copy that fails is shown and ends the
    // extraction. Whether the table is there is told under the write lock, so that two
    // workstations fetching a folder's first day do not both make it.
    auto copy = [&](const QString &table, const QString &first, const QString &later,
                    const QStringList &afterFirst) {
        // The unit lives inside the lambda, so headers and lines are committed separately. If the
        // lines fail, the headers stay, and a later fetch can still bring the lines because each
        // table looks only at its own rows.
        WriteUnit unit(conn);
        hostdb::DbResult r;
        if (!unit.isOpen()) {
            r = hostdb::DbResult::failure(QStringLiteral("locked"), unit.error());
        } else {
            const bool making = !tessik::TableExists(table, conn);
            r = conn->exec(making ? first : later);
            // The index and state_id belong to a newly made table only; running them again on a
            // later fetch would fail. They run inside the unit that made the table, and the loop
            // stops at the first failure, so no table remains without them.
            for (int i = 0; r.ok && making && i < afterFirst.size(); ++i)
                r = conn->exec(afterFirst[i]);
            if (r.ok && !unit.commit())
                r = hostdb::DbResult::failure(QStringLiteral("engine"), unit.error());
        }
        restoreDatabase(hostDb, conn);
        if (!r.ok) {
            // Does nothing when the commit was what failed, since the unit is closed by then. For
            // a failed statement it undoes the table or rows before the message box waits for the
            // user.
            unit.rollback();
            result.error = r.userMessage;
            showFailure(QStringLiteral("提取入库单失败："), r.userMessage);
        }
        return r.ok;
    };
    if (!accountDb.isEmpty()) {
        // The first fetch makes each table from the ERP's result; later fetches insert only
        // the vouchers and lines not copied yet. Both read the account database by three-part
        // names (one copy of the rows instead of two through a working table).
        const bool copied
            = copy(kHeaders, headerStatement(accountDb, kHeaders, request.condition, request.date, conn),
                   headerMergeStatement(accountDb, request.condition, request.date, conn),
                   { QStringLiteral("create index ix_f_UFRKH_VoucherCode on f_UFRKH (VoucherCode)") })
            // Every later fetch looks its lines up by the line id.
            && copy(kLines, lineStatement(accountDb, kLines, request.condition, request.date, conn),
                    lineMergeStatement(accountDb, request.condition, request.date, conn),
                    { QStringLiteral("create index ix_f_UFRKB_VoucherID on f_UFRKB (VoucherID)"),
                      QStringLiteral("Alter table f_UFRKB add state_id int") });
        // The second copy is not tried after a failed first one, because of the && between them.
        // The failing copy has already shown its message and filled result.error.
        if (!copied)
            return result;
    }
    // Also covers a line table that exists without state_id. Summarising looks for lines whose
    // state_id is null, so without the column its statements would fail.
    restoreDatabase(hostDb, conn);
    if (tessik::TableExists(kLines, conn)
        && !tessik::GetFieldExistCon(kLines, QStringLiteral("state_id"), conn)
        && !tessik::RunSqlCommand(QStringLiteral("Alter table f_UFRKB add state_id int"), conn)) {
        result.error = conn->lastError().userMessage;
        showFailure(QStringLiteral("提取入库单失败："), result.error);
        return result;
    }
    if (tessik::TableExists(kHeaders, conn))
        result.newHeaders
            = tessik::GetSqli(QStringLiteral("select count(*) from f_UFRKH"), conn) - headersBefore;
    if (tessik::TableExists(kLines, conn))
        result.newLines
            = tessik::GetSqli(QStringLiteral("select count(*) from f_UFRKB"), conn) - linesBefore;
    return result;
}

namespace {

// The summary tables as the summarising step needs them.
bool summaryTablesComplete(Connection *conn)
{
    // VoucherID has to be absent: a summary line adds up lines of several vouchers, so a single
    // line id would say nothing. The column gets there because the table is first made as a copy
    // of f_UFRKB.
    return tessik::TableExists(kSumHeaders, conn) && tessik::TableExists(kSumLines, conn)
        && tessik::GetFieldExistCon(kSumHeaders, QStringLiteral("RKHZ_ZD"), conn)
        && tessik::GetFieldExistCon(kSumLines, QStringLiteral("RKHZ_ID"), conn)
        && tessik::GetFieldExistCon(kSumLines, QStringLiteral("state_id"), conn)
        && !tessik::GetFieldExistCon(kSumLines, QStringLiteral("VoucherID"), conn);
}

} // namespace

// Makes or completes the summary tables and returns true only when they are whole. The line table
// takes its column types from f_UFRKB, so false comes back without a message as long as nothing
// was ever fetched. The complete case returns before a lock is taken.
bool ensureSummaryTables(Connection *conn)
{
    if (summaryTablesComplete(conn))
        return true;
    if (!tessik::TableExists(kLines, conn))
        return false;
    // Made in one unit, told what is missing under the write lock: a kill leaves no summary
    // line table without its header column or dictionary rows, and two workstations' first
    // summaries do not both make the tables.
    WriteUnit unit(conn);
    if (!unit.isOpen()) {
        showFailure(QStringLiteral("汇总入库单失败："), unit.error());
        return false;
    }
    const QString kind = QStringLiteral("TMyDBEdit");
    const QString group = QStringLiteral("工资管理");
    // Each part is tested on its own rather than once for the whole set, so tables that exist but
    // lack a column are completed by the same steps that build them from nothing.
    if (!tessik::TableExists(kSumHeaders, conn)) {
        // The results of the single statements are not checked here. summaryTablesComplete judges
        // the outcome at the end, and if something is missing the whole unit is rolled back.
        run(QStringLiteral("Create table f_UFRK_HZH (RKHZ_ID int IDENTITY(1,1),DJNO nvarchar(20),"
                           "VoucherDate datetime)"),
            conn);
        const QString caption = QStringLiteral("T+入库汇总表");
        tessik::SetSysField(0, 0, kSumHeaders, caption, QStringLiteral("RKHZ_ID"),
                            QStringLiteral("RKHZ_ID"), QStringLiteral("整数型"), 4,
                            QStringLiteral("隐藏"), kind, group, 0, conn);
        tessik::SetSysField(1, 1, kSumHeaders, caption, QStringLiteral("DJNO"),
                            QStringLiteral("单据编号"), QStringLiteral("字符型"), 20,
                            QStringLiteral("无焦点"), kind, group, 0, conn);
        tessik::SetSysField(2, 2, kSumHeaders, caption, QStringLiteral("VoucherDate"),
                            QStringLiteral("凭证日期"), QStringLiteral("日期时间型"), 4,
                            QStringLiteral("显示"), kind, group, 0, conn);
        // This pattern is the one summarise passes to NextAutoCode for DJNO; the two have to stay
        // alike so that entered and generated numbers follow one series.
        run(QStringLiteral("update f_system set field_mark = 'YYYYMMDD0000', field_default = "
                           "'自动编码', field_unique = '唯一性' where table_name='f_UFRK_HZH' and "
                           "field_name='DJNO'"),
            conn);
    }
    if (!tessik::TableExists(kSumLines, conn)) {
        if (!tessik::TableExists(kLines, conn))
            return false;
        // The condition that is never true copies the column structure without any rows, so
        // quantities and names keep the types they have in the voucher lines.
        run(QStringLiteral("select * into f_UFRK_HZB from f_UFRKB where 1<>1"), conn);
        const QString caption = QStringLiteral("入库汇总明细");
        const char *const rows[][3] = {
            { "质量等级", "质量等级", "字符型" }, { "Department", "部门", "字符型" },
            { "InventoryCode", "产品编号", "字符型" }, { "Inventory", "产品名称", "字符型" },
            { "Specification", "规格", "字符型" }, { "Unit", "计量单位", "字符型" },
            { "ReceiveQuantity", "数量", "数值型" },
        };
        int order = 1;
        for (const auto &r : rows) {
            tessik::SetSysField(order, order, kSumLines, caption, QString::fromUtf8(r[0]),
                                QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), 500,
                                QStringLiteral("显示"), kind, group, 0, conn);
            ++order;
        }
    }
    // From here on the steps apply to a table just made as well as to one found, which is why they
    // stand outside the creating blocks.
    if (!tessik::GetFieldExistCon(kSumHeaders, QStringLiteral("RKHZ_ZD"), conn)) {
        run(QStringLiteral("alter table f_UFRK_HZH add RKHZ_ZD nvarchar(20)"), conn);
        tessik::SetSysField(3, 3, kSumHeaders, QStringLiteral("T+入库汇总表"),
                            QStringLiteral("RKHZ_ZD"), QStringLiteral("制单"),
                            QStringLiteral("字符型"), 20, QStringLiteral("显示"), kind, group, 0,
                            conn);
    }
    if (!tessik::GetFieldExistCon(kSumLines, QStringLiteral("RKHZ_ID"), conn))
        run(QStringLiteral("alter table f_UFRK_HZB add RKHZ_ID int"), conn);
    if (tessik::GetFieldExistCon(kSumLines, QStringLiteral("VoucherID"), conn))
        run(QStringLiteral("ALTER TABLE f_UFRK_HZB DROP COLUMN VoucherID"), conn);
    if (!tessik::GetFieldExistCon(kSumLines, QStringLiteral("state_id"), conn))
        run(QStringLiteral("alter table f_UFRK_HZB add state_id int"), conn);
    // The commit is tried only when the tables are complete. An empty unit error therefore means
    // that a statement failed or a part is missing, and the text comes from the connection
    // instead.
    if (!summaryTablesComplete(conn) || !unit.commit()) {
        const QString error = unit.error().isEmpty() ? conn->lastError().userMessage : unit.error();
        unit.rollback();
        showFailure(QStringLiteral("汇总入库单失败："), error);
        return false;
    }
    return true;
}

// The column that records which batch holds a summary line. Without it refusalOf finds no owner
// and takeRows leaves the lines unmarked, so it has to exist before the line list is read for
// choosing.
void ensureSummaryBatchColumn(Connection *conn)
{
    if (tessik::TableExists(kSumLines, conn)
        && !tessik::GetFieldExistCon(kSumLines, QStringLiteral("GP_ID"), conn))
        run(QStringLiteral("alter table f_UFRK_HZB add GP_ID int"), conn);
}

// Makes one summary of the free voucher lines that match the date condition and returns its
// RKHZ_ID, or 0 when there was nothing to do or it failed. Two free lines of 3 and 5 with the same
// grouping values become one summary line of 8, and both voucher lines then carry state 3.
qint64 summarise(Connection *conn, DateCondition condition, const QDate &date,
                 const QVariant &voucherDate)
{
    if (!ensureSummaryTables(conn) || !tessik::TableExists(kHeaders, conn))
        return 0;
    const QString headerCondition = dateTest(condition, date, QStringLiteral("VoucherDate"), conn);
    // The lines have no date of their own, so the day is tested on the headers and carried over by
    // the voucher code. The same text feeds both the check for free lines and the insert, so they
    // cannot disagree about what is free.
    const QString freeLines = QStringLiteral("from f_UFRKB where state_id is null and VoucherCode "
                                             "in (select VoucherCode from f_UFRKH where ")
        + headerCondition + QStringLiteral(")");
    const QString anyFree = QStringLiteral("select top 1 1 ") + freeLines;
    // Most fetches bring nothing new: told without waiting for the write lock.
    if (tessik::GetSqli(anyFree, conn) <= 0)
        return 0;
    // The free lines are counted again under the lock, and the three writes of one summary
    // stand or fall together: another workstation summarising the same day meanwhile leaves
    // nothing to summarise (no empty header), and a header without its lines, or lines
    // summarised without their state, would be shared out twice.
    WriteUnit unit(conn);
    if (!unit.isOpen()) {
        showFailure(QStringLiteral("汇总入库单失败："), unit.error());
        return 0;
    }
    // The return leaves the unit to its destructor, which rolls back and releases the lock.
    if (tessik::GetSqli(anyFree, conn) <= 0)
        return 0;
    QVariant headerDate = voucherDate;
    // Without a given date the summary takes the earliest voucher date that matches. With "from
    // the 5th on" and vouchers of the 6th and 7th, the header is dated the 6th.
    if (!headerDate.isValid() || headerDate.isNull())
        headerDate = conn->query(QStringLiteral("select min(VoucherDate) from f_UFRKH where ")
                                 + headerCondition)
                         .rows.value(0)
                         .value(0);
    // The number is drawn while the write lock is held, so another workstation cannot draw the
    // same one before this header is stored.
    const QString code = tessik::NextAutoCode(kSumHeaders, QStringLiteral("DJNO"),
                                              QStringLiteral("YYYYMMDD0000"), conn);
    bool ok = run(QStringLiteral("insert into f_UFRK_HZH (DJNO,VoucherDate) values (?,?)"), conn,
                  { code, headerDate });
    // The new key is read back through the number just stored; max picks the newest row should the
    // number occur more than once.
    qint64 id = ok ? tessik::GetSqli(QStringLiteral("select max(RKHZ_ID) from f_UFRK_HZH where DJNO=?"),
                                     conn, { code })
                   : 0;
    // state_id is not among the inserted columns, so new summary lines start as null and appear as
    // open. The update at the end repeats the condition of the insert under the same lock and so
    // marks the very lines that were summed.
    ok = ok && id > 0
        && run(QStringLiteral("Insert into  f_UFRK_HZB (RKHZ_ID,Warehouse,Department,InventoryCode,"
                              "Inventory,Specification,质量等级,ReceiveQuantity) select ")
                   + QString::number(id)
                   + QStringLiteral(",Warehouse,Department,InventoryCode,Inventory,Specification,"
                                    "质量等级,SUM(ReceiveQuantity) as ReceiveQuantity ")
                   + freeLines
                   + QStringLiteral(" group by Warehouse,Department,InventoryCode,Inventory,"
                                    "Specification,质量等级"),
               conn)
        && run(QStringLiteral("update f_UFRKB set state_id=3 where state_id is null and VoucherCode "
                              "in (select VoucherCode from f_UFRKH where ")
                   + headerCondition + QStringLiteral(")"),
               conn);
    if (!ok) {
        // The text is fetched before the rollback, and the rollback comes before the message box,
        // so that the lock is not held while the dialog waits.
        const QString error = conn->lastError().userMessage;
        unit.rollback();
        showFailure(QStringLiteral("汇总入库单失败："), error);
        return 0;
    }
    if (!unit.commit()) {
        showFailure(QStringLiteral("汇总入库单失败："), unit.error());
        return 0;
    }
    return id;
}

// Builds the statement for the summary line list. :RKHZ_ID stays in as a parameter to be filled
// with the summary header shown. Imported lines, with state 2, match neither Open nor Done and
// appear only when no state condition is added.
QString summaryLineSql(const QString &user, StateFilter filter, Connection *conn)
{
    QString sql = QStringLiteral("select * from f_UFRK_HZB where RKHZ_ID=:RKHZ_ID ");
    if (filter == StateFilter::Open)
        sql += QStringLiteral(" and state_id is null");
    else if (filter == StateFilter::Done)
        sql += QStringLiteral(" and state_id=3");
    // Both conditions apply together: a user other than the administrator sees a line only when
    // its department and its warehouse are both in his lists.
    if (user != kAdministrator) {
        sql += rightsCondition(user, QStringLiteral("部门权限"), QStringLiteral("Department"), conn);
        sql += rightsCondition(user, QStringLiteral("库位权限"), QStringLiteral("Warehouse"), conn);
    }
    return sql;
}

// Like summaryLineSql it leaves a parameter open, here :ip_no for the product code. The user's own
// restriction is added before "order by", since a condition after it would not be valid SQL.
QString productProcessSql(const QString &user, Connection *conn)
{
    QString sql = QStringLiteral(
        "select gsxu_no,ip_gsxu,zldj,ip_djjw,dgrs,ip_hsdw from f_ipgx where ip_id in (select ip_id "
        "from f_ijpn where ip_no=:ip_no)");
    const QString where = tessik::Getmodwhere(user, QStringLiteral("f_ipgx"), conn).trimmed();
    if (!where.isEmpty())
        sql += QStringLiteral(" and ") + where;
    return sql + QStringLiteral(" order by gsxu_no");
}

// A batch without a number would leave a gap in the sentence, so the general text about a changed
// line is used then.
QString heldLineText(const QString &batchNo)
{
    if (batchNo.trimmed().isEmpty())
        return kChangedLineText;
    return QStringLiteral("所选产品入库已被批次") + batchNo.trimmed()
        + QStringLiteral("选用，请选择未分摊单据。");
}

namespace {

// Who may take a chosen summary line.
enum class Claim {
    Free,          // a line no batch holds, or one the batch itself holds
    GiveUp,        // also a line held by a batch that only chose it (state 1), or by a
                   // batch that was deleted: a new choice takes it over
};

// Why row `row` of `lines` (as read) may not be taken by batch groupId (0: a new batch);
// empty when it may.
QString refusalOf(Dataset *lines, int row, qint64 groupId, Claim claim, Connection *conn)
{
    // The tests run from the cheapest to the most specific: no owner or the batch itself as owner
    // passes without a query, and only then is the owning batch looked up. A line held by batch 12
    // in state 1 passes for GiveUp, while Free refuses it and names the batch.
    const int g = lines->fieldIndex(QStringLiteral("GP_ID"));
    const QVariant owner = g >= 0 ? lines->value(row, g) : QVariant();
    if (!owner.isValid() || owner.isNull() || (groupId > 0 && owner.toLongLong() == groupId))
        return {};
    const auto batch = conn->query(QStringLiteral("select state_id,GP_NO from F_GroupPW where GP_ID=?"),
                                   { owner });
    // The owner is gone from F_GroupPW. A new choice may take the line, but an existing batch is
    // told that the line has changed.
    if (batch.rows.isEmpty())
        return claim == Claim::GiveUp ? QString() : kChangedLineText;
    const QString state = stateText(batch.rows.first().value(0));
    if (claim == Claim::GiveUp && (state.isEmpty() || state == QLatin1String("1")))
        return {};
    return heldLineText(batch.rows.first().value(1).toString());
}

// Under the write lock: re-reads `lines` (what is stored now, no other workstation can change
// it until the unit ends) and checks the chosen rows, given by row id. Returns the refusal,
// empty when every chosen line may be taken; *rows: the chosen lines' rows now, in list order.
QString checkChosen(Dataset *lines, const QList<qint64> &ids, qint64 groupId, Claim claim,
                    Connection *conn, QList<int> *rows)
{
    rows->clear();
    // The refresh can change the positions of rows, which is why the choice arrives as ids and
    // goes back as positions valid from now on. Positions taken before this call must not be used
    // afterwards.
    if (!lines->refresh())
        return kChangedLineText;
    for (qint64 id : ids) {
        const int row = lines->rowOfId(id);
        if (row < 0)
            return kChangedLineText;   // gone from the list: changed meanwhile
        *rows << row;
    }
    // Callers use the last entry as the row to stand on afterwards, so the order must be that of
    // the list and not that of the clicks.
    std::sort(rows->begin(), rows->end());
    const int state = lines->fieldIndex(QStringLiteral("state_id"));
    // The used state is tested over the whole choice before any owner is looked up. One refused
    // row refuses the entire choice, so a batch is never made from a part of what was selected.
    for (int row : std::as_const(*rows))
        if (state >= 0 && stateText(lines->value(row, state)) == QLatin1String("3"))
            return kUsedLineText;
    for (int row : std::as_const(*rows)) {
        const QString refusal = refusalOf(lines, row, groupId, claim, conn);
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

// Must be called before a refresh: it ties the positions the user selected to ids that checkChosen
// can find again.
QList<qint64> idsOf(const Dataset *lines, const QList<int> &rows)
{
    QList<qint64> ids;
    for (int row : rows)
        ids << lines->rowId(row);
    return ids;
}

// The checked rows take the batch's GP_ID and give the department grade rows. False when a
// row could not be written (the caller's unit rolls back). *added: the quantity of the rows
// that were not the batch's before.
bool takeRows(const PluginContext &ctx, Dataset *lines, const QList<int> &rows, qint64 groupId,
              double *added = nullptr)
{
    // An empty name means that this window keeps no grade table. The lines are still claimed, and
    // only the grade rows are left out.
    const QString table = ctx.gradeDeptTable();
    const QString t = table.isEmpty() ? QString() : Connection::quoteIdentifier(table);
    if (!t.isEmpty() && !tessik::TableExists(table, ctx.conn)
        && !run(QStringLiteral("create table ") + t
                    + QStringLiteral(" (A_ID int IDENTITY(1,1), zldj nvarchar(20),Department "
                                     "nvarchar(20),ip_uuld money )"),
                ctx.conn))
        return false;
    // The table holds the rows of one choice at a time, so the previous choice is cleared first;
    // otherwise its quantities would be counted in with the new ones.
    if (!t.isEmpty() && !run(QStringLiteral("delete from ") + t, ctx.conn))
        return false;
    // The loop moves the dataset's current row. It is put back at the end, after a failure too, so
    // the user's position in the list is kept.
    const int keep = lines->currentRow();
    bool ok = true;
    for (int row : rows) {
        if (!lines->setCurrentRow(row)) {
            ok = false;
            break;
        }
        // A line the batch already holds is not written again and does not count in *added. If the
        // batch holds a line of 10 and takes one of 4, *added is 4. With groupId 0 no line is
        // marked at all.
        if (groupId > 0 && lines->hasField(QStringLiteral("GP_ID"))
            && lines->value(QStringLiteral("GP_ID")).toLongLong() != groupId) {
            lines->edit();
            lines->setValue(QStringLiteral("GP_ID"), groupId);
            // A row that could not be stored must leave edit mode before the current row changes,
            // or the dataset would still hold the unsaved value.
            if (!lines->post()) {
                lines->cancel();
                ok = false;
                break;
            }
            if (added)
                *added += number(lines->value(QStringLiteral("ReceiveQuantity")));
        }
        if (!t.isEmpty()
            && !run(QStringLiteral("insert into ") + t
                     + QStringLiteral(" (zldj,ip_uuld,Department) values (?,?,?)"),
                 ctx.conn,
                 { lines->value(QStringLiteral("质量等级")), lines->value(QStringLiteral("ReceiveQuantity")),
                   lines->value(QStringLiteral("Department")) })) {
            ok = false;
            break;
        }
    }
    if (keep >= 0)
        lines->setCurrentRow(keep);
    return ok;
}

} // namespace

// Gives an existing batch the chosen lines and rewrites the grade rows. Returns true only when
// everything is stored; *refusal, if given, then is empty and otherwise holds the text to show.
// Nothing is displayed here, because the caller may be in the middle of its own batch.
bool fillGradeQuantities(const PluginContext &ctx, Dataset *lines, const QList<int> &rows,
                         qint64 groupId, QString *refusal)
{
    QString why;
    bool done = false;
    if (groupId > 0 && lines->hasField(QStringLiteral("GP_ID"))) {
        WriteUnit unit(ctx.conn);
        QList<int> now;
        if (!unit.isOpen())
            why = unit.error();
        else
            why = checkChosen(lines, idsOf(lines, rows), groupId, Claim::Free, ctx.conn, &now);
        if (why.isEmpty()) {
            // The batch's quantity is the sum of the lines it holds: what it takes now adds to
            // it, so that a line taken away later shows (batchHoldsItsLines).
            double added = 0;
            // The steps are chained so that the first failure skips the rest, including the
            // commit. With a GP_Quantity of 10 and a newly taken line of 4 the batch ends at 14;
            // choosing the same lines again adds 0 and skips the update.
            done = takeRows(ctx, lines, now, groupId, &added)
                && (added == 0
                    || run(QStringLiteral("update F_GroupPW set GP_Quantity=GP_Quantity+? where GP_ID=?"),
                           ctx.conn, { added, groupId }))
                && unit.commit();
            if (!done) {
                why = unit.error().isEmpty() ? ctx.conn->lastError().userMessage : unit.error();
                unit.rollback();
                lines->refresh();   // the buffer may show what was rolled back
            }
        }
    } else {
        // Without a batch or without the GP_ID column there is nothing to claim. The rows are used
        // as the list shows them and only the grade table is filled.
        done = takeRows(ctx, lines, rows, 0);
        if (!done)
            why = ctx.conn->lastError().userMessage;
    }
    if (refusal)
        *refusal = why;
    return done;
}

// Turns the selected summary lines into one new batch. The checks that may need the user come
// first, on the displayed data and without a lock; then the lines are read again, checked and
// claimed inside one unit. selection.groupId is set only after the commit, and productMissing
// tells the caller that the product must be defined first.
Selection chooseSummaryLines(const PluginContext &ctx, Dataset *lines, const QList<int> &rows,
                             Dataset *header, const ChooseOptions &options, const QDate &chosenDate)
{
    Selection selection;
    tessik::Progress &progress = tessik::progress();
    if (!lines || !lines->isOpen() || lines->isEmpty() || rows.isEmpty()) {
        tessik::AlertMess(kRemind, QStringLiteral("至少选择一条要处理的入库产品。"));
        progress.showpress(3, 3, QStringLiteral("稍后...."));
        progress.close();
        return selection;
    }
    // What the list shows first (it may be older than what is stored: told again below).
    const int stateField = lines->fieldIndex(QStringLiteral("state_id"));
    for (int row : rows)
        if (stateField >= 0 && stateText(lines->value(row, stateField)) == QLatin1String("3")) {
            tessik::AlertMess(kRemind, kUsedLineText);
            return selection;
        }
    progress.showpress(1, 5, QStringLiteral("正在提取数据，稍后...."));
    // The last chosen row supplies the product code, name and specification for the product check
    // and the input record.
    lines->setCurrentRow(rows.last());
    const QVariant code = lines->value(QStringLiteral("InventoryCode"));
    const QVariant name = lines->value(QStringLiteral("Inventory"));
    const QVariant spec = lines->value(QStringLiteral("Specification"));
    // Counts the product's entries in f_ijpn; 0 ends the choice before any batch is made. An
    // automatically added product is stored outside the unit below and so remains.
    if (options.productProcesses
        && tessik::GetSqli(QStringLiteral("select count(*) from f_ijpn where ip_no=?"), ctx.conn,
                           { code })
            == 0) {
        if (options.autoAddProduct) {
            tessik::AlertMess(kRemind, QStringLiteral("无此产品信息，已自动新增,请定义此产品相关工序。"
                                                      "如搜索不到请刷新后搜索。"));
            tessik::AlertMess(kRemind, code.toString() + name.toString());
            run(QStringLiteral("insert into F_ijpn (ip_no,ip_name,ip_gvge) values (?,?,?)"), ctx.conn,
                { code, name, spec });
        } else {
            tessik::AlertMess(kRemind, QStringLiteral("请添加此产品相关工序。") + code.toString()
                                           + QLatin1Char(' ') + name.toString());
        }
        progress.close();
        // Set even when the product has just been added, because it has no processes yet and the
        // user has to define them before choosing again.
        selection.productMissing = true;
        return selection;
    }
    progress.showpress(2, 5, QStringLiteral("正在处理，稍后...."));
    // The batch takes its date from the summary header, so there can be no batch without one.
    if (!header || header->isEmpty()) {
        tessik::AlertMess(QStringLiteral("提示："),
                          QStringLiteral("没有读取到") + QDateTime(chosenDate, QTime(0, 0)).toString(
                              QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                              + QStringLiteral(" ERP资料"));
        progress.close();
        return selection;
    }
    const QVariant date = header->value(QStringLiteral("VoucherDate"));

    // The lines are claimed under the write lock, as stored now, together with the batch:
    // two workstations choosing the same lines make one batch of them, and a kill leaves
    // neither a batch without its lines nor lines held by no batch.
    const QList<qint64> ids = idsOf(lines, rows);
    WriteUnit unit(ctx.conn);
    if (!unit.isOpen()) {
        showFailure(QStringLiteral("选取入库单失败："), unit.error());
        return selection;
    }
    QList<int> now;
    // The batch does not exist yet, so 0 is passed and no line can count as its own. GiveUp lets
    // this choice take lines from a batch that was made but never worked on.
    const QString refusal = checkChosen(lines, ids, 0, Claim::GiveUp, ctx.conn, &now);
    if (!refusal.isEmpty()) {
        // Rolled back before the message appears, so other workstations are not kept waiting until
        // the user closes it.
        unit.rollback();
        progress.close();
        tessik::AlertMess(kRemind, refusal);
        return selection;
    }
    double sum = 0;
    const int quantity = lines->fieldIndex(QStringLiteral("ReceiveQuantity"));
    // The quantities are those just read under the lock, not the ones the list showed when the
    // rows were selected.
    for (int row : std::as_const(now))
        sum += number(lines->value(row, quantity));
    progress.showpress(2, 5, QStringLiteral("正在填充临时数据，稍后...."));
    bool ok = writeInputRecord(ctx, code, name, spec, date, sum);
    progress.showpress(2, 5, QStringLiteral("正在生成记录汇总，稍后...."));
    // The header carries the sum over the chosen lines, as the input record does (the
    // original gave it the current line's quantity only).
    const qint64 groupId = ok ? newBatch(ctx, date, sum, {}) : 0;
    progress.showpress(4, 5, QStringLiteral("正在提取数据，稍后...."));
    // The batch has to come first, because its new GP_ID is what the lines are marked with. If
    // marking fails, the rollback removes the batch header and the input record as well.
    ok = groupId > 0 && takeRows(ctx, lines, now, groupId);
    const QString error = ctx.conn->lastError().userMessage;
    if (!ok || !unit.commit()) {
        const QString shown = unit.error().isEmpty() ? error : unit.error();
        unit.rollback();
        lines->refresh();   // the buffer may show what was rolled back
        showFailure(QStringLiteral("选取入库单失败："), shown);
        return selection;
    }
    // The refresh inside checkChosen may have moved the rows, so the position comes from the new
    // list of rows.
    lines->setCurrentRow(now.last());
    selection.groupId = groupId;
    progress.showpress(5, 5, QStringLiteral("正在提取数据，稍后...."));
    progress.close();
    return selection;
}

// Prepares the input record and the grade rows again from chosen lines of an existing batch, for a
// further process. The batch header is only read. Returns false after a refusal or failure, with
// nothing changed.
bool chooseBatchLinesAgain(const PluginContext &ctx, Dataset *lines, const QList<int> &rows,
                           qint64 groupId)
{
    if (!lines || !lines->isOpen() || lines->isEmpty() || groupId <= 0)
        return false;
    const auto batch = ctx.conn->query(
        QStringLiteral("select state_id,riqi from F_GroupPW where GP_ID=?"), { groupId });
    if (batch.rows.isEmpty())
        return false;
    // State 5 means, as the message says, that wage data has been generated from the batch; its
    // lines must then stay as they are.
    if (stateText(batch.rows.first().value(0)) == QLatin1String("5")) {
        tessik::AlertMess(kRemind, QStringLiteral("已经生成工资数据，不准变更！！"));
        return false;
    }
    tessik::Progress &progress = tessik::progress();
    progress.showpress(1, 4, QStringLiteral("正在填充临时数据，稍后...."));
    // The batch's own lines as stored now: one that went to another batch is not taken back.
    WriteUnit unit(ctx.conn);
    if (!unit.isOpen()) {
        showFailure(QStringLiteral("选取入库单失败："), unit.error());
        return false;
    }
    QList<int> now;
    const QString refusal = checkChosen(lines, idsOf(lines, rows), groupId, Claim::Free, ctx.conn, &now);
    if (!refusal.isEmpty()) {
        unit.rollback();
        progress.close();
        tessik::AlertMess(kRemind, refusal);
        return false;
    }
    double sum = 0;
    const int q = lines->fieldIndex(QStringLiteral("ReceiveQuantity"));
    for (int row : std::as_const(now))
        sum += number(lines->value(row, q));
    // The date is the riqi of the batch, the second column of the query above, so the input record
    // keeps the batch's own date and not that of the summary currently shown.
    bool ok = writeInputRecord(ctx, lines->value(QStringLiteral("InventoryCode")),
                               lines->value(QStringLiteral("Inventory")),
                               lines->value(QStringLiteral("Specification")),
                               batch.rows.first().value(1), sum);
    progress.showpress(3, 4, QStringLiteral("正在填充临时数据，稍后...."));
    ok = ok && takeRows(ctx, lines, now, groupId);
    const QString error = ctx.conn->lastError().userMessage;
    if (!ok || !unit.commit()) {
        const QString shown = unit.error().isEmpty() ? error : unit.error();
        unit.rollback();
        lines->refresh();
        showFailure(QStringLiteral("选取入库单失败："), shown);
        return false;
    }
    progress.showpress(4, 4, QStringLiteral("正在填充临时数据，稍后...."));
    progress.close();
    return true;
}

// Makes a batch of the current voucher line directly, without a summary. Setting the line to state
// 3 also keeps it out of later summaries, because summarise takes only lines whose state is null.
// Returns the new GP_ID, or 0 when the line was already used or something failed.
qint64 chooseVoucherLine(const PluginContext &ctx, Dataset *lines, Dataset *voucherHeader,
                         const QDate &chosenDate)
{
    if (!lines || lines->isEmpty()) {
        tessik::AlertMess(QStringLiteral("提示："),
                          QStringLiteral("没有读取到") + QDateTime(chosenDate, QTime(0, 0)).toString(
                              QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                              + QStringLiteral(" ERP资料"));
        return 0;
    }
    // Must happen before newBatch opens the table, since newBatch stores the voucher id only when
    // it finds this column. Without the id the batch could not be traced back to its line.
    if (!tessik::GetFieldExistCon(QStringLiteral("F_GroupPW"), QStringLiteral("VoucherID"), ctx.conn))
        run(QStringLiteral("Alter table F_GroupPW Add VoucherID int "), ctx.conn);
    const QVariant voucherId = lines->value(QStringLiteral("VoucherID"));
    // The voucher's own date is preferred; the day chosen on the bar stands in when no header is
    // loaded.
    const QVariant date = voucherHeader && !voucherHeader->isEmpty()
        ? voucherHeader->value(QStringLiteral("VoucherDate")) : QVariant(chosenDate);
    const double quantity = number(lines->value(QStringLiteral("ReceiveQuantity")));
    // The line's state and its batch are one unit of writing, the state told under the write
    // lock: a line used meanwhile (as stored, whatever the list still shows) makes no batch.
    WriteUnit unit(ctx.conn);
    if (!unit.isOpen()) {
        showFailure(QStringLiteral("选取入库单失败："), unit.error());
        return 0;
    }
    // An already used line ends the call without a message, and the unit's destructor releases the
    // lock. The caller sees 0 and can look for the existing batch with batchOfVoucherLine.
    if (tessik::GetSqlStr(QStringLiteral("select state_id from f_UFRKB where VoucherID=?"), ctx.conn,
                          { voucherId })
            .trimmed()
        == QLatin1String("3"))
        return 0;
    bool ok = run(QStringLiteral("update f_UFRKB set state_id=3 where VoucherID=?"), ctx.conn,
                  { voucherId })
        && writeInputRecord(ctx, lines->value(QStringLiteral("InventoryCode")),
                            lines->value(QStringLiteral("Inventory")),
                            lines->value(QStringLiteral("Specification")), date, quantity);
    const qint64 groupId = ok ? newBatch(ctx, date, quantity, voucherId) : 0;
    const QString error = ctx.conn->lastError().userMessage;
    // Covers a failed update, input record or batch as well as a failed commit. The rollback also
    // returns the line to its earlier state, so it can be chosen again.
    if (groupId <= 0 || !unit.commit()) {
        const QString shown = unit.error().isEmpty() ? error : unit.error();
        unit.rollback();
        showFailure(QStringLiteral("选取入库单失败："), shown);
        lines->refresh();
        return 0;
    }
    // The list still shows the line as free; reading it again brings in the state 3 just stored.
    lines->refresh();
    return groupId;
}

// Tells whether a batch still has the lines its quantity was built from, since a later choice may
// have taken some over. False means that lines are missing. True is also returned where the
// question cannot be answered: no batch id, no GP_ID column, or no such batch.
bool batchHoldsItsLines(Connection *conn, const QVariant &groupId)
{
    if (!conn || !groupId.isValid() || groupId.isNull()
        || !tessik::GetFieldExistCon(kSumLines, QStringLiteral("GP_ID"), conn))
        return true;
    // The column may not exist in this database, and naming it in the query would then make the
    // whole query fail.
    const bool voucherColumn
        = tessik::GetFieldExistCon(QStringLiteral("F_GroupPW"), QStringLiteral("VoucherID"), conn);
    const auto batch = conn->query(QStringLiteral("select GP_Quantity")
                                       + (voucherColumn ? QStringLiteral(",VoucherID") : QString())
                                       + QStringLiteral(" from F_GroupPW where GP_ID=?"),
                                   { groupId });
    if (!batch.ok() || batch.rows.isEmpty())
        return true;
    // A batch of one voucher line: the line's state was taken with the batch, once.
    if (voucherColumn && !batch.rows.first().value(1).isNull())
        return true;
    const auto held = conn->query(
        QStringLiteral("select count(*),sum(ReceiveQuantity) from f_UFRK_HZB where GP_ID=?"),
        { groupId });
    // A batch that holds no summary line at all has lost everything it was made of, whatever
    // quantity its header states.
    if (!held.ok() || held.rows.isEmpty() || held.rows.first().value(0).toLongLong() == 0)
        return false;
    // A batch of 8 made from lines of 3 and 5 passes with 80000 against 80000. Once another batch
    // takes the line of 5, only 30000 is held and the answer is false. Holding more than the
    // stated quantity is accepted.
    return units(held.rows.first().value(1)) >= units(batch.rows.first().value(0));
}

// Gives an invalid value both when no batch was made of the line and when F_GroupPW has no
// VoucherID column, which means that no such batch can exist.
QVariant batchDateOfVoucherLine(const QVariant &voucherId, Connection *conn)
{
    if (!tessik::GetFieldExistCon(QStringLiteral("F_GroupPW"), QStringLiteral("VoucherID"), conn))
        return {};
    const auto r = conn->query(QStringLiteral("select riqi from F_GroupPW where VoucherID=?"),
                               { voucherId });
    return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
}

// max settles on the newest batch should the line have more than one.
qint64 batchOfVoucherLine(const QVariant &voucherId, Connection *conn)
{
    if (!tessik::GetFieldExistCon(QStringLiteral("F_GroupPW"), QStringLiteral("VoucherID"), conn))
        return 0;
    return tessik::GetSqli(QStringLiteral("select max(GP_ID) from F_GroupPW where VoucherID=?"),
                           conn, { voucherId });
}

// Deletes only lines with state 2, the imported ones. A line that came from T+ brings up its own
// message and stays, and the remaining rows are still handled. Returns how many were really
// deleted.
int deleteImportedLines(Dataset *lines, const QList<int> &rows)
{
    if (!lines || lines->isEmpty())
        return 0;
    // Row ids first: deleting moves the rows after the deleted one.
    QList<qint64> ids;
    for (int row : rows)
        ids << lines->rowId(row);
    int deleted = 0;
    for (qint64 id : ids) {
        // A row that is no longer found is passed over without a message and does not count.
        const int row = lines->rowOfId(id);
        if (row < 0 || !lines->setCurrentRow(row))
            continue;
        if (stateText(lines->value(QStringLiteral("state_id"))) == QLatin1String("2")) {
            if (lines->deleteRow())
                ++deleted;
        } else {
            tessik::AlertMess(kWarn, QStringLiteral("ERP数据无法删除！！！"));
        }
    }
    return deleted;
}

bool deleteImportedSummary(Dataset *headers)
{
    if (!headers || headers->isEmpty())
        return false;
    Connection *conn = headers->connection();
    const QVariant id = headers->value(QStringLiteral("RKHZ_ID"));
    // A single line in state 3 blocks the whole summary, because wages have already been shared
    // out on it.
    if (tessik::GetSqli(QStringLiteral("select count(*) from f_UFRK_HZB where RKHZ_ID=? and state_id=3"),
                        conn, { id })
        > 0) {
        tessik::AlertMess(kWarn, kUsedRefusal);
        return false;
    }
    run(QStringLiteral("delete from f_UFRK_HZB where RKHZ_ID=? and state_id=2"), conn, { id });
    return headers->deleteRow();
}

// The first row given is the summary that remains the target; the lines of the others are moved to
// it by changing their RKHZ_ID. The result counts summaries and not lines: with three rows chosen
// it is 2.
int mergeSummaries(Dataset *headers, const QList<int> &rows, Connection *conn)
{
    if (!headers || rows.isEmpty())
        return 0;
    const int field = headers->fieldIndex(QStringLiteral("RKHZ_ID"));
    const QVariant target = headers->value(rows.first(), field);
    int moved = 0;
    for (int i = 1; i < rows.size(); ++i) {
        run(QStringLiteral("update f_UFRK_HZB set RKHZ_ID=? where RKHZ_ID=?"), conn,
            { target, headers->value(rows[i], field) });
        ++moved;
    }
    tessik::AlertMess(kRemind, QStringLiteral("合并完成。"));
    return moved;
}

namespace {

// The columns a summary groups the voucher lines by.
const char *const kGroupColumns[] = { "Warehouse", "Department", "InventoryCode", "Inventory",
                                      "Specification", "质量等级" };

// "(c=? or (c is null and ? is null)) and ..." over the grouping columns, with its values.
QString sameGroup(const QVariantList &key, QVariantList *values, const QString &alias = {})
{
    // "group by" puts nulls into one group, but "c=?" is not true for a null, so the null case is
    // spelled out. Each value is bound twice for the two placeholders, and is appended to *values,
    // so parameters that stand earlier in the statement must already be in the list.
    QStringList parts;
    for (int i = 0; i < int(std::size(kGroupColumns)); ++i) {
        const QString c = alias + Connection::quoteIdentifier(QString::fromUtf8(kGroupColumns[i]));
        parts << QStringLiteral("(") + c + QStringLiteral("=? or (") + c
                + QStringLiteral(" is null and ? is null))");
        *values << key.value(i) << key.value(i);
    }
    return parts.join(QStringLiteral(" and "));
}

// Taken means that the voucher is kept because a batch or shared-out wages depend on it, and
// Failed that the database refused something. They are kept apart because the user gets a
// different message for each.
enum class VoucherDeletion { Deleted, Taken, Failed };

// One voucher and what came of it, in one unit of writing. Its lines that were summarised
// went into summary lines of its day with their grouping values (a summary line sums the
// lines of several vouchers, and which summary of the day holds which line is not kept):
// every summary line of the day with those values counts as the voucher's. When none of
// them is shared out or held by a batch, and no batch was made of one of the voucher's lines,
// those summary lines are deleted with the voucher, and the other vouchers' lines they summed
// are free again, so that the next summary of the day takes them (with the voucher, fetched
// anew). Otherwise the voucher stays.
VoucherDeletion deleteVoucher(Connection *conn, const QVariant &code, const QDate &day,
                              QString *error)
{
    WriteUnit unit(conn);
    if (!unit.isOpen()) {
        *error = unit.error();
        return VoucherDeletion::Failed;
    }
    const bool voucherBatches
        = tessik::GetFieldExistCon(QStringLiteral("F_GroupPW"), QStringLiteral("VoucherID"), conn);
    const bool summaries = tessik::TableExists(kSumLines, conn) && tessik::TableExists(kSumHeaders, conn);
    const bool batchColumn = summaries && tessik::GetFieldExistCon(kSumLines, QStringLiteral("GP_ID"), conn);
    QString columns;
    for (const char *c : kGroupColumns)
        columns += Connection::quoteIdentifier(QString::fromUtf8(c)) + QLatin1Char(',');
    // Each row holds the six grouping values first, then state_id at index n and VoucherID at n +
    // 1; the loop below depends on this order.
    const auto lines = conn->query(QStringLiteral("select ") + columns
                                       + QStringLiteral("state_id,VoucherID from f_UFRKB where VoucherCode=?"),
                                   { code });
    if (!lines.ok()) {
        *error = lines.result.userMessage;
        return VoucherDeletion::Failed;
    }
    const int n = int(std::size(kGroupColumns));
    QList<QVariantList> keys;
    for (const QVariantList &line : lines.rows) {
        // A batch made straight from one of the lines decides the matter at once. Nothing has been
        // written yet, and the destructor ends the unit.
        if (voucherBatches
            && tessik::GetSqli(QStringLiteral("select count(*) from F_GroupPW where VoucherID=?"), conn,
                               { line.value(n + 1) })
                > 0)
            return VoucherDeletion::Taken;
        const QVariantList key = line.mid(0, n);
        // Only lines in state 3 can have gone into a summary; a free line needs nothing undone.
        // Lines with the same grouping values share one summary line, so the key is kept once.
        if (stateText(line.value(n)) == QLatin1String("3") && !keys.contains(key))
            keys << key;
    }
    const QString dayHeaders = QStringLiteral("select RKHZ_ID from f_UFRK_HZH where ")
        + dateTest(DateCondition::Equal, day, QStringLiteral("VoucherDate"), conn);
    // The day's summary lines made from vouchers (an imported line carries 2).
    const QString summed = QStringLiteral(" from f_UFRK_HZB where RKHZ_ID in (") + dayHeaders
        + QStringLiteral(") and (state_id is null or state_id<>2) and ");
    QSet<qint64> emptied;
    if (summaries) {
        // The first pass only checks and the second one writes, so the answer for the voucher is
        // known before anything is deleted.
        for (const QVariantList &key : std::as_const(keys)) {
            QVariantList values;
            const QString where = summed + sameGroup(key, &values);
            // State 3 means shared out. A GP_ID counts only while its batch still exists, in line
            // with refusalOf, where a new choice may take over the lines of a deleted batch.
            if (tessik::GetSqli(QStringLiteral("select count(*)") + where
                                    + QStringLiteral(" and (state_id=3")
                                    + (batchColumn ? QStringLiteral(" or GP_ID in (select GP_ID from F_GroupPW)")
                                                   : QString())
                                    + QStringLiteral(")"),
                                conn, values)
                > 0)
                return VoucherDeletion::Taken;
        }
        for (const QVariantList &key : std::as_const(keys)) {
            QVariantList values;
            const QString where = summed + sameGroup(key, &values);
            // The header ids are collected before the delete, because afterwards there would be no
            // lines left to find them by.
            const auto ids = conn->query(QStringLiteral("select distinct RKHZ_ID") + where, values);
            for (const QVariantList &r : ids.rows)
                emptied.insert(r.value(0).toLongLong());
            // The code goes in first, since its placeholder stands first in the statement;
            // sameGroup then appends the grouping values for the end of it.
            QVariantList free { code };
            // If a summary line of 8 came from 3 in this voucher and 5 in another, the line of 8
            // is deleted and the 5 becomes free for the next summary. Lines with a batch of their
            // own also carry state 3 and are left out. The "is not null" matters: a single null in
            // the list would make "not in" match nothing.
            const QString released = QStringLiteral(
                "update f_UFRKB set state_id=null where state_id=3 and VoucherCode<>? and VoucherCode in "
                "(select VoucherCode from f_UFRKH where ")
                + dateTest(DateCondition::Equal, day, QStringLiteral("VoucherDate"), conn)
                + QStringLiteral(")")
                + (voucherBatches ? QStringLiteral(" and (VoucherID not in (select VoucherID from F_GroupPW "
                                                   "where VoucherID is not null))")
                                  : QString())
                + QStringLiteral(" and ") + sameGroup(key, &free);
            if (!run(QStringLiteral("delete") + where, conn, values) || !run(released, conn, free)) {
                *error = conn->lastError().userMessage;
                return VoucherDeletion::Failed;
            }
        }
    }
    bool ok = run(QStringLiteral("delete from f_UFRKB where VoucherCode=?"), conn, { code })
        && run(QStringLiteral("delete from f_UFRKH where VoucherCode=?"), conn, { code });
    // A summary whose every line went with the voucher goes too (no header without lines).
    for (qint64 id : std::as_const(emptied))
        ok = ok
            && run(QStringLiteral("delete from f_UFRK_HZH where RKHZ_ID=? and not exists (select 1 from "
                                  "f_UFRK_HZB where RKHZ_ID=?)"),
                   conn, { id, id });
    if (!ok) {
        *error = conn->lastError().userMessage;
        return VoucherDeletion::Failed;
    }
    if (!unit.commit()) {
        *error = unit.error();
        return VoucherDeletion::Failed;
    }
    return VoucherDeletion::Deleted;
}

} // namespace

// Handles each voucher in a unit of its own, so one that is kept or fails brings its message and
// the others still go through. Returns the number deleted.
int deleteAbnormalVouchers(Dataset *headers, const QList<int> &rows, Connection *conn)
{
    if (!headers || headers->isEmpty())
        return 0;
    struct Voucher {
        QVariant code;
        QDate day;
    };
    // Code and day are copied out of the list before the first deletion, so the loop with its
    // message boxes no longer depends on the list or its row positions.
    QList<Voucher> chosen;
    const int codeField = headers->fieldIndex(QStringLiteral("VoucherCode"));
    const int dateField = headers->fieldIndex(QStringLiteral("VoucherDate"));
    for (int row : rows)
        chosen << Voucher { headers->value(row, codeField), headers->value(row, dateField).toDate() };
    int deleted = 0;
    for (const Voucher &v : std::as_const(chosen)) {
        QString error;
        switch (deleteVoucher(conn, v.code, v.day, &error)) {
        case VoucherDeletion::Deleted:
            ++deleted;
            break;
        case VoucherDeletion::Taken:
            tessik::AlertMess(kWarn, kUsedRefusal);
            break;
        case VoucherDeletion::Failed:
            showFailure(QStringLiteral("删除入库单失败："), error);
            break;
        }
    }
    // deleteVoucher works on the tables by SQL and not through this dataset, so the list shows the
    // result only after it is read again.
    headers->refresh();
    return deleted;
}

} // namespace korvex::tplus
