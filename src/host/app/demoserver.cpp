/*
 * Opens the host's database, building it first when there is none, either as files in a folder or
 * on a PostgreSQL server. openOrCreate and openOrCreateOnServer are the two ways in; both lead
 * through createSchema and fillDemo, then createErp and setUpAllocationItems. The schema and most
 * of the demo rows come from SQL scripts split at GO lines, and the rest is computed by fixed
 * formulas, so that apart from dates and password hashes the data follows the same pattern each
 * time. Order matters: tables come before users and rights, and the host data before the ERP
 * accounts. Steps report failure by returning false or a null connection, with the text in an
 * optional error string.
 */
#include "demoserver.h"

#include "passwords.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>

namespace payrollhost {

using hostdb::Connection;
using hostdb::Params;

// The administrator is added by createSchema and so exists even without demo data; the clerk and
// the viewer are added by fillDemo.
const DemoUser DemoServer::Administrator = { "系统管理员", "admin", "管理部" };
const DemoUser DemoServer::Clerk = { "王计件", "jj2026", "缝制车间" };
const DemoUser DemoServer::Viewer = { "李查询", "cx2026", "质检部" };
// The first of the two ERP accounts that createErp makes, as the pair it writes to EAP_Account:
// display name and database name.
const char *const DemoServer::ErpAccount = "演示账套";
const char *const DemoServer::ErpDatabase = "UFTData_001";

namespace {

// Callers may pass a null error pointer when they do not want the text, so writes to it go through
// this check.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Turns a database result into the bool and error text used here, which lets callers chain
// statements with && and stop at the first failure.
bool run(Connection *conn, const QString &sql, const Params &params, QString *error)
{
    const hostdb::DbResult r = conn->exec(sql, params);
    if (!r.ok) {
        setError(error, r.describe());
        return false;
    }
    return true;
}

// The file name has to agree with the database name "host" given to Connection::openServer,
// because exists, the probe and the clean-up in create all look for the file here.
QString databaseFile(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("host.db"));
}

// Departments with their teams, as the demo data file makes them.
struct Team {
    const char *dept;
    const char *team;
};
const Team kTeams[] = {
    { "裁剪车间", "裁剪一组" },
    { "裁剪车间", "裁剪二组" },
    { "缝制车间", "缝制一组" },
    { "缝制车间", "缝制二组" },
    { "缝制车间", "缝制三组" },
    { "包装车间", "包装组" },
    { "质检部", "质检组" },
};

const char *const kSurnames[] = { "张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐",
    "孙", "马", "朱", "胡", "郭", "何", "林", "罗", "高" };
// isFemaleName refers to these entries by position. Inserting or reordering names means updating
// its index list, or workers get a sex that does not fit the name.
const char *const kGiven[] = { "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇",
    "艳", "杰", "娟", "涛", "明", "超", "秀英", "霞", "平", "刚", "桂英", "建华", "玉兰", "海燕",
    "志强", "小红", "文" };

// Given names (indexes into kGiven) that are women's names, so that sex and name agree.
bool isFemaleName(int given)
{
    // Zero-based positions in kGiven: 1 is 芳, 17 is 秀英 and 26 is 小红. An index not listed counts as
    // a man's name.
    static const int female[] = { 1, 2, 3, 4, 5, 11, 13, 17, 18, 21, 23, 24, 26 };
    for (int f : female)
        if (f == given)
            return true;
    return false;
}

// General process grades: each process row carries one grade.
struct GradedProcess {
    const char *no;
    const char *grade;
    // Multiplies the unit price of the grade A row when the graded copy is made, so 0.8 gives 80%
    // of that price.
    double priceFactor;
};

} // namespace

QString DemoServer::defaultFolder()
{
    // The environment variable overrides the per-user data folder; set but empty, it counts as not
    // set.
    const QString env = qEnvironmentVariable("KORVEX_SERVER");
    if (!env.isEmpty())
        return env;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("payroll-host/server"));
}

bool DemoServer::exists(const QString &folder)
{
    // Looks at the file's presence alone. Whether it is really a host database is decided by
    // isHostDatabase, which openOrCreate calls next.
    return QFileInfo::exists(databaseFile(folder));
}

QString DemoServer::loadScript(const QString &name, QString *error)
{
    // Tried in order: the resource built into the program, a data folder beside the executable,
    // then the source tree. The first one that opens wins, so an embedded script hides a file of
    // the same name on disk.
    QStringList candidates { QStringLiteral(":/hostdata/") + name };
    // applicationDirPath needs an application object, so this place is skipped when the function
    // is called before one exists.
    if (QCoreApplication::instance())
        candidates << QDir(QCoreApplication::applicationDirPath())
                          .filePath(QStringLiteral("data/") + name);
    candidates << QDir(QStringLiteral(KORVEX_DATA_SOURCE_DIR)).filePath(name);
    for (const QString &path : candidates) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            return QString::fromUtf8(f.readAll());
    }
    setError(error, QStringLiteral("找不到数据文件 %1").arg(name));
    return {};
}

// Cuts a script into batches at lines holding just GO, in either case, since GO is a separator for
// client tools and not a statement the database runs. For example "a", "GO", "b", "c" gives two
// batches: "a", and "b" with "c" on the next line.
QStringList DemoServer::splitScript(const QString &text)
{
    QStringList statements;
    QStringList current;
    const auto flush = [&] {
        const QString s = current.join(QLatin1Char('\n')).trimmed();
        if (!s.isEmpty())
            statements << s;
        current.clear();
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        // Drops whole-line comments, also inside a batch. A comment after code on the same line
        // stays in the statement. The test knows nothing of string literals, so a literal spanning
        // lines must not have a line starting with these dashes.
        if (t.startsWith(QLatin1String("--")))
            continue;
        if (t.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
            flush();
            continue;
        }
        current << line;
    }
    // The last batch needs no closing GO; an empty one is dropped by flush.
    flush();
    return statements;
}

// Runs the batches in order and stops at the first that fails. Batches already run are not undone
// here: that is left to the transaction of the caller.
bool DemoServer::runScript(Connection *conn, const QString &name, QString *error)
{
    const QString text = loadScript(name, error);
    // loadScript returns an empty text when no candidate opens, so empty means failure here.
    if (text.isEmpty())
        return false;
    for (const QString &sql : splitScript(text))
        if (!run(conn, sql, {}, error))
            return false;
    return true;
}

bool DemoServer::createSchema(Connection *conn, QString *error)
{
    // The administrator comes last because addUser writes to userinfo, which has to exist by then.
    return runScript(conn, QStringLiteral("host-schema.sql"), error)
        && runScript(conn, QStringLiteral("host-dictionary.sql"), error)
        && addUser(conn, QString::fromUtf8(Administrator.name),
            QString::fromUtf8(Administrator.password), QString::fromUtf8(Administrator.dept),
            error);
}

// The next free user number ("001", "002", ...), as the user list shows it.
static QString userNumber(Connection *conn)
{
    // Derived from the row count: with two users stored the next one is "003". A failed query
    // counts as zero rows and gives "001".
    const hostdb::QueryResult r = conn->query(QStringLiteral("select count(*) from userinfo"));
    const int n = r.ok() && !r.rows.isEmpty() ? r.rows.first().value(0).toInt() : 0;
    return QStringLiteral("%1").arg(n + 1, 3, 10, QLatin1Char('0'));
}

// Replaces a user of the same name instead of adding a second one. The && makes the delete finish
// before userNumber counts the rows, so adding the last of three users again gives "003" and not
// "004".
bool DemoServer::addUser(Connection *conn, const QString &name, const QString &password,
    const QString &dept, QString *error)
{
    // The salt and iteration count are stored beside the hash, since a later check of the password
    // needs the same values to repeat the computation.
    const PasswordHash h = Passwords::make(password);
    return run(conn, QStringLiteral("delete from userinfo where user_name=?"), { name }, error)
        && run(conn,
            QStringLiteral("insert into userinfo (user_no,user_name,user_dept,pw_salt,pw_hash,"
                           "pw_iter) values (?,?,?,?,?,?)"),
            { userNumber(conn), name, dept, h.salt, h.hash, h.iterations }, error);
}

// Expects the tables from createSchema and opens no transaction itself; create and
// openOrCreateOnServer wrap it in theirs, so a failure halfway can be rolled back.
bool DemoServer::fillDemo(Connection *conn, QString *error)
{
    if (!runScript(conn, QStringLiteral("demo-data.sql"), error))
        return false;

    // The skill coefficient column, as the piece-work module adds it, with its dictionary row.
    if (!conn->columnExists(QStringLiteral("f_rfyr"), QStringLiteral("ry_xishu"))) {
        // Column and dictionary row are added together. The delete before the insert keeps
        // f_system at one row for this field, should the dictionary script already have brought
        // one.
        if (!run(conn, QStringLiteral("alter table f_rfyr add ry_xishu money"), {}, error)
            || !run(conn,
                QStringLiteral("delete from f_system where table_name='f_rfyr' and "
                               "field_name='ry_xishu'"),
                {}, error)
            || !run(conn,
                QStringLiteral(
                    "insert into f_system (field_index,Grid_index,table_name,table_caption,"
                    "field_name,field_caption,field_type,field_width,field_visible,field_kind,"
                    "mod_parent,field_attribute) values (7,7,'f_rfyr','人员基本信息','ry_xishu',"
                    "'技能系数','货币型',20,'显示','TMyDBEdit','人员管理',0)"),
                {}, error))
            return false;
    }

    // 60 workers spread over the teams; a few have left (UnUsed).
    const QString insertWorker
        = QStringLiteral("insert into f_rfyr "
                         "(ry_no,ry_name,ry_sex,dept_name,dept_bjzu,viwu,ry_date,UnUsed,ry_xishu) "
                         "values (?,?,?,?,?,?,?,?,?)");
    const int surnames = int(std::size(kSurnames));
    const int given = int(std::size(kGiven));
    const int teams = int(std::size(kTeams));
    for (int i = 0; i < WorkerCount; ++i) {
        // Surname and given name step through their lists separately, and the pair would first
        // repeat after 140 workers, the least common multiple of 20 and 28. Worker 0 gets surname
        // 0 and given name 3 (张敏, a woman); worker 1 gets surname 3 and given name 14 (赵涛, a man).
        const int g = (i * 11 + 3) % given; // 11 and 28 coprime: 60 different names
        const QString name
            = QString::fromUtf8(kSurnames[(i * 3) % surnames]) + QString::fromUtf8(kGiven[g]);
        const Team &team = kTeams[i % teams];
        const bool unused = (i == 12 || i == 37 || i == 55);
        // Worker 1 gets 0.8 + 0.1 * 5 = 1.3. It is bound below as text with one decimal, which
        // keeps binary rounding noise out of the money column.
        const double coefficient = 0.8 + 0.1 * ((i * 5) % 8); // 0.8 .. 1.5
        // Workers are dealt to the teams in turn, so the first seven land in seven different teams
        // and each team gets exactly one leader.
        const QString post = i < teams ? QStringLiteral("组长") : QStringLiteral("操作工");
        const QDate joined = QDate(2018, 3, 1).addDays(i * 41);
        if (!run(conn, insertWorker,
                { QStringLiteral("R%1").arg(i + 1, 4, 10, QLatin1Char('0')), name,
                    isFemaleName(g) ? QStringLiteral("女") : QStringLiteral("男"),
                    QString::fromUtf8(team.dept), QString::fromUtf8(team.team), post, joined,
                    unused ? 1 : 0, QString::number(coefficient, 'f', 1) },
                error))
            return false;
    }

    // Quality grades of the general processes (as page 7 of the piece-work module adds them).
    for (const char *table : { "f_bvgx", "f_ipgx" }) {
        // A table name cannot be a bound parameter, so it is put into the ALTER text; it comes
        // from the fixed list in the loop head.
        const QString t = QString::fromLatin1(table);
        const QString caption = t == QLatin1String("f_bvgx") ? QStringLiteral("通用工序")
                                                             : QStringLiteral("产品工序");
        if (!conn->columnExists(t, QStringLiteral("zldj"))
            && !run(conn, QStringLiteral("Alter table %1 add zldj nvarchar(20)").arg(t), {}, error))
            return false;
        if (!conn->columnExists(t, QStringLiteral("dgrs"))
            && !run(conn, QStringLiteral("Alter table %1 add dgrs int").arg(t), {}, error))
            return false;
        // One statement serves both new columns of both tables; the parameters carry the position,
        // table, caption, type and width.
        const QString dict = QStringLiteral(
            "insert into f_system (field_index,Grid_index,table_name,table_caption,field_name,"
            "field_caption,field_type,field_width,field_visible,field_kind,mod_parent,"
            "field_attribute) values (?,?,?,?,?,?,?,?,'显示','TMyDBEdit','基础资料',0)");
        // Old dictionary rows for the two fields go first, so that the inserts below leave one row
        // per field and table.
        if (!run(conn,
                QStringLiteral("delete from f_system where table_name=? and field_name in "
                               "('zldj','dgrs')"),
                { t }, error)
            || !run(conn, dict,
                { 5, 5, t, caption, QStringLiteral("zldj"), QStringLiteral("质量等级"),
                    QStringLiteral("字符型"), 20 },
                error)
            || !run(conn, dict,
                { 6, 6, t, caption, QStringLiteral("dgrs"), QStringLiteral("定岗人数"),
                    QStringLiteral("整型"), 4 },
                error))
            return false;
    }
    // Grade A on every process; the sewing and ironing processes also have grades B and C.
    if (!run(conn, QStringLiteral("update f_bvgx set zldj=N'A级', dgrs=2"), {}, error)
        || !run(conn, QStringLiteral("update f_ipgx set zldj=N'A级', dgrs=2"), {}, error))
        return false;
    // Process 003 ends up with three rows (A, B, C) and 006 with two. The copies read the grade A
    // rows, so the update above must have run first.
    const GradedProcess graded[]
        = { { "003", "B级", 0.8 }, { "003", "C级", 0.6 }, { "006", "B级", 0.8 } };
    for (const GradedProcess &p : graded) {
        // The grade filter matters as the table grows: without it the C copy of 003 would also
        // pick up the B row just inserted, giving two C rows with one at 0.8 * 0.6 of the price.
        if (!run(conn,
                QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,ip_hsdw,zldj,dgrs) "
                               "select gsxu_no,ip_gsxu,ip_djjw*?,ip_hsdw,?,dgrs from f_bvgx "
                               "where gsxu_no=? and zldj=N'A级'"),
                { p.priceFactor, QString::fromUtf8(p.grade), QString::fromLatin1(p.no) }, error))
            return false;
    }

    // Users: the clerk with the module right, and a user without it.
    const QString clerk = QString::fromUtf8(Clerk.name);
    const QString viewer = QString::fromUtf8(Viewer.name);
    if (!addUser(
            conn, clerk, QString::fromUtf8(Clerk.password), QString::fromUtf8(Clerk.dept), error)
        || !addUser(conn, viewer, QString::fromUtf8(Viewer.password),
            QString::fromUtf8(Viewer.dept), error))
        return false;

    // One row per right. mod_type tells the kinds apart: 拓展 for a module, 操作 for a button on a
    // table, 字段 for a field.
    const QString right = QStringLiteral(
        "insert into usermod (user_name,mod_table,mod_type,mod_func) values (?,?,?,?)");
    if (!run(conn, right,
            { clerk, QStringLiteral("f_jijm"), QStringLiteral("拓展"), QStringLiteral("集体计件") },
            error))
        return false;
    const QStringList operations { QStringLiteral("新增"), QStringLiteral("删除"),
        QStringLiteral("修改"), QStringLiteral("保存"), QStringLiteral("取消") };
    // Ten rows, five operations on each of two tables, for the clerk alone; the viewer gets field
    // rights and no operations.
    for (const QString &table : { QStringLiteral("f_jijm"), QStringLiteral("F_GroupPW") })
        for (const QString &op : operations)
            if (!run(conn, right, { clerk, table, QStringLiteral("操作"), op }, error))
                return false;
    const QStringList personnelFields { QStringLiteral("人员编号"), QStringLiteral("姓名"),
        QStringLiteral("性别"), QStringLiteral("部门"), QStringLiteral("班组"),
        QStringLiteral("职务"), QStringLiteral("技能系数") };
    const QStringList pieceFields { QStringLiteral("日期"), QStringLiteral("人员编号"),
        QStringLiteral("姓名"), QStringLiteral("部门"), QStringLiteral("班组"),
        QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("规格"),
        QStringLiteral("工序号"), QStringLiteral("工序名称"), QStringLiteral("单价"),
        QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("制单人"),
        QStringLiteral("备注"), QStringLiteral("计件类型") };
    // Both users get the same 23 field rights, 7 on personnel and 16 on piece work, so they differ
    // in the module and operation rights.
    for (const QString &user : { clerk, viewer }) {
        for (const QString &f : personnelFields)
            if (!run(conn, right, { user, QStringLiteral("f_rfyr"), QStringLiteral("字段"), f },
                    error))
                return false;
        for (const QString &f : pieceFields)
            if (!run(conn, right, { user, QStringLiteral("F_jijm"), QStringLiteral("字段"), f },
                    error))
                return false;
    }

    // The current wage period.
    return run(conn, QStringLiteral("delete from gz_stat"), {}, error)
        && run(conn, QStringLiteral("insert into gz_stat (gz_ym,gz_state) values (?,0)"),
            { QDate::currentDate().toString(QStringLiteral("yyyyMM")) }, error);
}

// Makes a new database and returns an open connection in the wanted dialect, or null. It refuses a
// folder that already holds a database file, so the clean-up further down can only delete a file
// made by this call.
std::unique_ptr<Connection> DemoServer::create(
    const QString &folder, hostdb::Dialect dialect, bool withDemo, QString *error)
{
    if (exists(folder)) {
        setError(error, QStringLiteral("服务器目录 %1 中已有数据库").arg(folder));
        return nullptr;
    }
    if (!QDir().mkpath(folder)) {
        setError(error, QStringLiteral("无法创建服务器目录 %1").arg(folder));
        return nullptr;
    }
    // The schema and the demo are written in T-SQL forms, so they are made on a server-dialect
    // connection; the database file is the same for both dialects.
    QString openError;
    std::unique_ptr<Connection> conn = Connection::openServer(
        folder, hostdb::Dialect::Server, QStringLiteral("host"), &openError);
    if (!conn) {
        setError(error, openError);
        return nullptr;
    }
    // One transaction: a new folder is made in a fraction of the time of a commit per row.
    const bool inTransaction = conn->exec(QStringLiteral("begin transaction")).ok;
    // Without demo data the result has the tables, the dictionary and the administrator.
    bool made = createSchema(conn.get(), error) && (!withDemo || fillDemo(conn.get(), error));
    // If the transaction could not be started, each statement has taken effect by itself, and
    // there is nothing to commit or roll back.
    if (inTransaction) {
        if (made) {
            const hostdb::DbResult commit = conn->exec(QStringLiteral("commit"));
            if (!commit.ok) {
                setError(error, commit.describe());
                made = false;
            }
        } else {
            conn->exec(QStringLiteral("rollback"));
        }
    }
    if (!made) {
        // The connection is closed before the files are removed: Windows refuses to delete an open
        // file, and SQLite could still write to its log.
        conn.reset();
        // A half-made database would be taken for a complete one on the next start.
        QFile::remove(databaseFile(folder));
        // SQLite's write-ahead log and its index belong to the removed file; left behind, they
        // could be matched with a new database of the same name.
        QFile::remove(databaseFile(folder) + QStringLiteral("-wal"));
        QFile::remove(databaseFile(folder) + QStringLiteral("-shm"));
        return nullptr;
    }
    // Reopens the finished database in the caller's dialect. If that fails the result is null, but
    // the database stays on disk, complete.
    if (dialect != hostdb::Dialect::Server) {
        conn.reset();
        conn = Connection::openServer(folder, dialect, QStringLiteral("host"), &openError);
        if (!conn)
            setError(error, openError);
    }
    return conn;
}

bool DemoServer::createErp(const QString &folder, QString *error)
{
    // UFTSystem is opened after both account databases are filled, so its file serves as the sign
    // that the ERP data is there.
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("UFTSystem.db"))))
        return true;
    return createErp(
        [&folder](const QString &database, QString *openError) {
            return Connection::openServer(folder, hostdb::Dialect::Server, database, openError);
        },
        error);
}

// The caller supplies how a database is opened by name, so the same data is made in a folder or on
// a PostgreSQL server.
bool DemoServer::createErp(
    const std::function<std::unique_ptr<Connection>(const QString &, QString *)> &open,
    QString *error)
{
    // Two accounts: the main factory and its branch, each with its own account database.
    const QString accounts[2][2] = {
        { QString::fromUtf8(ErpAccount), QString::fromLatin1(ErpDatabase) },
        { QStringLiteral("分厂账套"), QStringLiteral("UFTData_002") },
    };
    QString openError;
    for (int a = 0; a < 2; ++a) {
        auto account = open(accounts[a][1], &openError);
        if (!account) {
            setError(error, openError);
            return false;
        }
        Connection *c = account.get();
        // Each account database has its own connection and transaction, so a failure in the second
        // does not undo the first.
        bool made = c->exec(QStringLiteral("begin transaction")).ok
            && runScript(c, QStringLiteral("demo-erp.sql"), error);
        // Two weeks of finished-goods vouchers (business type 3), two or three a day over the
        // departments, and a purchase voucher (type 1) every third day that the piece-work
        // import never takes. Lines over three warehouses, four products (CP007 is not in the
        // host's product list), the grades A级/B级/C级 and an empty grade.
        const QString header = QStringLiteral(
            "insert into ST_RDRecord (id,Code,VoucherDate,iddepartment,idBusiType,idRDStyle,"
            "idClerk,pubuserdefnvc2) values (?,?,?,?,?,1,1,?)");
        const QString line = QStringLiteral(
            "insert into ST_RDRecord_b (ID,idRDRecordDTO,idwarehouse,idProject,idinventory,idunit,"
            "idSourceVoucherType,quantity,priuserdefnvc1) values (?,?,?,null,?,?,null,?,?)");
        const char *const grades[] = { "A级", "B级", "A级", "", "C级", "A级" };
        int id = 0;
        int lineId = 0;
        const QDate today = QDate::currentDate();
        // The made flag in all three loop conditions ends the whole filling at the first failed
        // insert, which then leads to the rollback below.
        for (int day = 0; made && day < 14; ++day) {
            const QDate date = today.addDays(-day);
            // Days 1, 4, 7, 10 and 13 get a third voucher. That makes 33 vouchers per account, 28
            // of finished goods and 5 purchases, with 99 lines.
            const int vouchers = 2 + (day % 3 == 1 ? 1 : 0);
            for (int v = 0; made && v < vouchers; ++v) {
                ++id;
                // The third voucher of a day is the purchase; the first two are finished goods.
                const int type = v == 2 ? 1 : 3;
                const QString code = QStringLiteral("%1-%2-%3")
                                         .arg(a == 0 ? QStringLiteral("RK") : QStringLiteral("FC"))
                                         .arg(date.toString(QStringLiteral("yyyyMMdd")))
                                         .arg(v + 1, 2, 10, QLatin1Char('0'));
                // Vouchers of a day are stamped 8:30, 11:30 and 14:30, so the date column carries
                // a time of day and a filter by day has to allow for it.
                QDateTime at(date, QTime(8 + 3 * v, 30));
                made = run(c, header,
                    { id, code, at, 1 + (id % 3), type,
                        type == 3 ? QStringLiteral("班组交库") : QStringLiteral("采购到货") },
                    error);
                for (int k = 0; made && k < 3; ++k) {
                    ++lineId;
                    const int inventory = 1 + (lineId % 4);
                    made = run(c, line,
                        { lineId, id, 1 + (k + day) % 3, inventory, inventory == 3 ? 2 : 1,
                            100 + 10 * ((lineId * 7) % 9), QString::fromUtf8(grades[lineId % 6]) },
                        error);
                }
            }
        }
        if (made && !c->exec(QStringLiteral("commit")).ok)
            made = false;
        if (!made) {
            c->exec(QStringLiteral("rollback"));
            return false;
        }
    }
    // The account list is written last, so it names account databases that are already filled.
    auto system = open(QStringLiteral("UFTSystem"), &openError);
    if (!system) {
        setError(error, openError);
        return false;
    }
    if (!run(system.get(),
            QStringLiteral("create table EAP_Account (cAcc_Name nvarchar(50), DsName nvarchar(50))"),
            {}, error))
        return false;
    for (const auto &acc : accounts)
        if (!run(system.get(),
                QStringLiteral("insert into EAP_Account (cAcc_Name,DsName) values (?,?)"),
                { acc[0], acc[1] }, error))
            return false;
    return true;
}

// Tells whether the file holds the three tables usermod, f_system and tempconfig, compared without
// regard to case. A missing file has size 0 and is refused like an empty one.
bool DemoServer::isHostDatabase(const QString &folder)
{
    const QString file = databaseFile(folder);
    if (QFileInfo(file).size() == 0)
        return false; // an empty file is not a database the host made
    // Looked at without writing anything (a foreign file stays as it is). Read through its
    // write-ahead log first: another workstation may hold tables there that are not yet in the
    // file itself. A folder that cannot hold the log's index (read-only) is read from the file
    // alone, without locks.
    const QString url
        = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString name = QStringLiteral("payroll_host_probe");
    // Gives two answers: the return value says whether the tables were found, and read says
    // whether the query could run at all. That keeps a foreign database apart from a file that
    // could not be read.
    auto probe = [&](const QString &query, bool *read) {
        bool host = false;
        {
            // The inner block destroys the query and the database handle before removeDatabase; Qt
            // warns that the connection is still in use if one is alive at that point.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            // The path is a fully encoded file URL, so a ? or # in a folder name is not taken for
            // the start of the options appended here.
            db.setDatabaseName(url + query);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
            if (db.open()) {
                QSqlQuery q(db);
                *read = q.exec(QStringLiteral("select count(*) from sqlite_master where "
                                              "type='table' and lower(name) in "
                                              "('usermod','f_system','tempconfig')"))
                    && q.next();
                host = *read && q.value(0).toInt() == 3;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return host;
    };
    bool read = false;
    const bool host = probe(QString(), &read);
    // A readable file is judged by the first try, even when the answer is no; the second try is
    // for files that could not be read.
    if (read)
        return host;
    return probe(QStringLiteral("?immutable=1"), &read);
}

// Deleting before inserting leaves one row per key, so running it again does not pile up rows. The
// stored value is a field caption followed by a comma.
bool DemoServer::setUpAllocationItems(Connection *conn, QString *error)
{
    // What the administrator stores with 应用 under 按系数分摊项目 on pages 3 to 6: the
    // quantity is shared out.
    const char *const keys[] = { "F_jijm_XSFT", "F_jijm_CQFT", "F_jijm_XSCQFT", "F_jijm_CQJBFT" };
    for (const char *key : keys) {
        const QString k = QString::fromLatin1(key);
        if (!run(conn, QStringLiteral("delete from tempconfig where key_name=?"), { k }, error)
            || !run(conn, QStringLiteral("insert into tempconfig (key_name,gridwidth) values (?,?)"),
                { k, QStringLiteral("数量,") }, error))
            return false;
    }
    return true;
}

std::unique_ptr<Connection> DemoServer::openOrCreateOnServer(
    const QString &conninfo, hostdb::Dialect dialect, QString *error)
{
    QString openError;
    std::unique_ptr<Connection> conn
        = Connection::openPostgres(conninfo, hostdb::Dialect::Server, QStringLiteral("host"), &openError);
    if (!conn) {
        setError(error, openError);
        return nullptr;
    }
    // One workstation makes the host database; another one starting meanwhile waits for it.
    if (!run(conn.get(), QStringLiteral("select pg_advisory_lock(7244002)"), {}, error))
        return nullptr;
    bool made = true;
    // Checked after the lock is held: a workstation that waited finds the tables made by the first
    // one and skips the building. PostgreSQL rolls back table creation too, so a failed build does
    // not leave usermod behind.
    if (!conn->tableExists(QStringLiteral("usermod"))) {
        made = conn->exec(QStringLiteral("begin transaction")).ok && createSchema(conn.get(), error)
            && fillDemo(conn.get(), error) && setUpAllocationItems(conn.get(), error);
        if (made) {
            const hostdb::DbResult commit = conn->exec(QStringLiteral("commit"));
            if (!commit.ok) {
                setError(error, commit.describe());
                made = false;
            }
        } else {
            conn->exec(QStringLiteral("rollback"));
        }
        // Runs after the commit, through connections of its own, and still under the lock, so two
        // workstations do not make the ERP databases at the same time.
        if (made && !conn->databaseExists(QStringLiteral("UFTSystem")))
            made = createErp(
                [&conninfo](const QString &database, QString *e) {
                    return Connection::openPostgres(conninfo, hostdb::Dialect::Server, database, e);
                },
                error);
    }
    // Reached after success and failure alike, and before the change of dialect, so other
    // workstations wait no longer than the building takes. The key must be the one used for
    // locking.
    conn->exec(QStringLiteral("select pg_advisory_unlock(7244002)"));
    if (!made)
        return nullptr;
    if (dialect != hostdb::Dialect::Server) {
        conn = Connection::openPostgres(conninfo, dialect, QStringLiteral("host"), &openError);
        if (!conn)
            setError(error, openError);
    }
    return conn;
}

// For a folder: builds everything with demo data when there is no database file, otherwise opens
// what is there and adds nothing to it.
std::unique_ptr<Connection> DemoServer::openOrCreate(
    const QString &folder, hostdb::Dialect dialect, QString *error)
{
    if (!exists(folder)) {
        std::unique_ptr<Connection> conn = create(folder, dialect, true, error);
        if (conn && (!createErp(folder, error) || !setUpAllocationItems(conn.get(), error)))
            return nullptr;
        return conn;
    }
    // A file of the right name with other contents is reported and left untouched, before a
    // writable connection is opened on it.
    if (!isHostDatabase(folder)) {
        setError(error,
            QStringLiteral("%1 is not a host database")
                .arg(QDir::toNativeSeparators(QFileInfo(databaseFile(folder)).absoluteFilePath())));
        return nullptr;
    }
    QString openError;
    std::unique_ptr<Connection> conn
        = Connection::openServer(folder, dialect, QStringLiteral("host"), &openError);
    if (!conn)
        setError(error, openError);
    return conn;
}

} // namespace payrollhost
