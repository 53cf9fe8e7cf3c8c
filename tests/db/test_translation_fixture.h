/*
 * Supplies what the statement corpus needs: SQL to fill a SQLite database, column answers for the
 * translator, and both sides of the comparison between expected and actual translations. The
 * statements of hostTables() have to run before those of hostRows(), and each list runs in its own
 * order. SqliteSchema then reads the resulting tables back through an open connection.
 * parseCorpus() turns the corpus text into entries whose expected lines keep their "=>" and "--
 * ERROR:" markers, and describe() renders a Translation with the same markers, so the two lists
 * can be compared line by line.
 */
#pragma once
// The host tables the statement corpus runs on, made directly in SQLite (no translation),
// and a schema lookup over such a database for the translator.

#include <host/db/translator.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace translationtest {

// Tables of the host database, as the layer would have made them.
inline QStringList hostTables()
{
    // The connection needs the HOSTDB_PINYIN collation registered first, because SQLite refuses a
    // CREATE TABLE that names an unknown one. TMP_RY must stay after f_rfyr, whose columns it
    // copies; WHERE 0 leaves it empty. CREATE TABLE AS keeps neither collations nor declared
    // types, only the affinity, so there varchar(20) becomes TEXT and bit becomes NUM.
    // AUTOINCREMENT is spelled out on the id columns because SqliteSchema recognises identity
    // columns by that word.
    return {
        QStringLiteral("CREATE TABLE f_jijm (jj_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "ry_no varchar(20) COLLATE HOSTDB_PINYIN, ry_name varchar(20) COLLATE HOSTDB_PINYIN, "
                       "riqi datetime, ip_uuld money, ip_djjw money, jjje money, "
                       "zhidan varchar(20) COLLATE HOSTDB_PINYIN, State_id int, GP_ID int, "
                       "jj_type varchar(20) COLLATE HOSTDB_PINYIN, locked varchar(10) COLLATE HOSTDB_PINYIN)"),
        QStringLiteral("CREATE TABLE f_rfyr (ry_no varchar(20) COLLATE HOSTDB_PINYIN, "
                       "ry_name varchar(20) COLLATE HOSTDB_PINYIN, dept_name varchar(20) COLLATE HOSTDB_PINYIN, "
                       "dept_bjzu varchar(20) COLLATE HOSTDB_PINYIN, UnUsed bit, "
                       "viwu varchar(20) COLLATE HOSTDB_PINYIN)"),
        QStringLiteral(
            "CREATE TABLE tempconfig (key_name varchar(50) COLLATE HOSTDB_PINYIN, key_index int, "
            "gridwidth ntext COLLATE HOSTDB_PINYIN)"),
        QStringLiteral("CREATE TABLE usermod (user_name varchar(20) COLLATE HOSTDB_PINYIN, "
                       "mod_table varchar(50) COLLATE HOSTDB_PINYIN, mod_type varchar(20) COLLATE HOSTDB_PINYIN, "
                       "mod_func varchar(50) COLLATE HOSTDB_PINYIN, mod_script ntext COLLATE HOSTDB_PINYIN)"),
        QStringLiteral("CREATE TABLE userinfo (user_name varchar(20) COLLATE HOSTDB_PINYIN)"),
        QStringLiteral(
            "CREATE TABLE f_system (field_index int, Grid_index int, "
            "table_name varchar(50) COLLATE HOSTDB_PINYIN, table_caption varchar(50) COLLATE HOSTDB_PINYIN, "
            "field_name varchar(50) COLLATE HOSTDB_PINYIN, field_caption varchar(50) COLLATE HOSTDB_PINYIN, "
            "field_type varchar(20) COLLATE HOSTDB_PINYIN, field_width int, "
            "field_visible varchar(10) COLLATE HOSTDB_PINYIN, field_kind varchar(20) COLLATE HOSTDB_PINYIN, "
            "mod_parent varchar(20) COLLATE HOSTDB_PINYIN, field_attribute int, "
            "field_mark varchar(20) COLLATE HOSTDB_PINYIN, field_default varchar(20) COLLATE HOSTDB_PINYIN, "
            "field_unique varchar(20) COLLATE HOSTDB_PINYIN)"),
        QStringLiteral(
            "CREATE TABLE F_GroupPW (GP_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
            "GP_NO varchar(20) COLLATE HOSTDB_PINYIN, riqi datetime, GP_type int, GP_Quantity money)"),
        QStringLiteral("CREATE TABLE F_GroupRYH (GP_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "GP_Name varchar(20) COLLATE HOSTDB_PINYIN, user_name varchar(20) COLLATE HOSTDB_PINYIN)"),
        QStringLiteral("CREATE TABLE F_GroupRYB (GP_ID int, RY_NO varchar(20) COLLATE HOSTDB_PINYIN)"),
        QStringLiteral(
            "CREATE TABLE F_Attendance (At_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
            "riqi datetime, ry_no varchar(20) COLLATE HOSTDB_PINYIN, ry_name varchar(20) COLLATE HOSTDB_PINYIN, "
            "dept_name varchar(20) COLLATE HOSTDB_PINYIN, chuqin money, "
            "dept_bjzu nvarchar(20) COLLATE HOSTDB_PINYIN, ry_xishu money, jiaban money)"),
        QStringLiteral(
            "CREATE TABLE f_moduinfo (mod_name varchar(50) COLLATE HOSTDB_PINYIN, "
            "mod_table varchar(50) COLLATE HOSTDB_PINYIN, mod_parent varchar(20) COLLATE HOSTDB_PINYIN, "
            "mod_show varchar(4) COLLATE HOSTDB_PINYIN, FRowCount int)"),
        QStringLiteral(
            "CREATE TABLE f_sqlcase (script_type varchar(20) COLLATE HOSTDB_PINYIN, "
            "script_name varchar(50) COLLATE HOSTDB_PINYIN, script_table varchar(50) COLLATE HOSTDB_PINYIN, "
            "Script_index int, Script_Active int, MultiTable int, Script ntext COLLATE HOSTDB_PINYIN)"),
        QStringLiteral("CREATE TABLE gz_stat (gz_ym varchar(6) COLLATE HOSTDB_PINYIN)"),
        QStringLiteral("CREATE TABLE f_bvgx (gsxu_no varchar(20) COLLATE HOSTDB_PINYIN, "
                       "ip_gsxu varchar(20) COLLATE HOSTDB_PINYIN, ip_djjw money, ip_hsdw varchar(10) "
                       "COLLATE HOSTDB_PINYIN)"),
        QStringLiteral(
            "CREATE TABLE F_UFRKDJ (gsxu_no varchar(20) COLLATE HOSTDB_PINYIN, "
            "ip_gsxu varchar(20) COLLATE HOSTDB_PINYIN, zldj nvarchar(20) COLLATE HOSTDB_PINYIN, ip_djjw money)"),
        QStringLiteral(
            "CREATE TABLE f_UFRKH (voucherdate datetime, VoucherCode nvarchar(30) COLLATE HOSTDB_PINYIN, "
            "iddepartment int, pubuserdefnvc2 nvarchar(50) COLLATE HOSTDB_PINYIN, "
            "Department nvarchar(50) COLLATE HOSTDB_PINYIN)"),
        QStringLiteral(
            "CREATE TABLE f_UFRKB (VoucherCode nvarchar(30) COLLATE HOSTDB_PINYIN, "
            "BusinessType nvarchar(20) COLLATE HOSTDB_PINYIN, Warehouse nvarchar(20) COLLATE HOSTDB_PINYIN, "
            "质量等级 nvarchar(20) COLLATE HOSTDB_PINYIN, Department nvarchar(50) COLLATE HOSTDB_PINYIN, "
            "InventoryCode nvarchar(30) COLLATE HOSTDB_PINYIN, Inventory nvarchar(50) COLLATE HOSTDB_PINYIN, "
            "Specification nvarchar(50) COLLATE HOSTDB_PINYIN, Unit nvarchar(10) COLLATE HOSTDB_PINYIN, "
            "ReceiveQuantity money, VoucherID int, state_id int)"),
        QStringLiteral("CREATE TABLE f_UFRK_HZH (RKHZ_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "DJNO nvarchar(20) COLLATE HOSTDB_PINYIN, VoucherDate datetime)"),
        QStringLiteral(
            "CREATE TABLE f_UFRK_HZB (RKHZ_ID int, Warehouse nvarchar(20) COLLATE HOSTDB_PINYIN, "
            "Department nvarchar(50) COLLATE HOSTDB_PINYIN, InventoryCode nvarchar(30) COLLATE HOSTDB_PINYIN, "
            "Inventory nvarchar(50) COLLATE HOSTDB_PINYIN, Specification nvarchar(50) COLLATE HOSTDB_PINYIN, "
            "质量等级 nvarchar(20) COLLATE HOSTDB_PINYIN, ReceiveQuantity money, GP_ID int)"),
        QStringLiteral("CREATE TABLE TMP_RY AS SELECT * FROM f_rfyr WHERE 0"),
    };
}

// Rows with values that refer to each other across tables, so changing one can change the result
// of a query on another. Columns left out of an insert stay NULL. The inserts without a column
// list, such as those for f_rfyr, TMP_RY and f_UFRKH, must match the column count and order in
// hostTables().
inline QStringList hostRows()
{
    // TMP_RY is filled from f_rfyr, so it comes second: 001 has UnUsed 0 and 002 has NULL, so both
    // are copied, while 003 has 1 and is left out. The two F_GroupPW rows get GP_ID 1 and 2 from
    // AUTOINCREMENT in a new table, and the f_jijm rows rely on those numbers: 60 + 40 makes the
    // 100 of group 1, and 50 matches group 2.
    return {
        QStringLiteral(
            "INSERT INTO f_rfyr VALUES ('001','张三','一车间','甲班',0,'工人'),"
            "('002','李四','一车间','乙班',NULL,'工人'),('003','王五','二车间','甲班',1,'组长')"),
        QStringLiteral(
            "INSERT INTO TMP_RY SELECT * FROM f_rfyr WHERE UnUsed = 0 OR UnUsed IS NULL"),
        QStringLiteral("INSERT INTO F_GroupPW (GP_NO, riqi, GP_type, GP_Quantity) VALUES "
                       "('202401050001','2024-01-05',1,100),('202401050002','2024-01-05',2,50)"),
        QStringLiteral(
            "INSERT INTO f_jijm (ry_no, ry_name, riqi, ip_uuld, zhidan, GP_ID) VALUES "
            "('001','张三','2024-01-05',60,'管理员',1),('002','李四','2024-01-05',40,'管理员',1),"
            "('001','张三','2024-01-05',50,'操作员',2)"),
        QStringLiteral(
            "INSERT INTO F_Attendance (riqi, ry_no, ry_name, dept_name, chuqin) VALUES "
            "('2024-01-05','001','旧名','旧部门',8),('2024-01-05','002','李四','一车间',NULL),"
            "('2024-01-06','001','旧名','旧部门',8)"),
        QStringLiteral("INSERT INTO tempconfig (key_name, key_index) VALUES ('checkvalues', 1)"),
        QStringLiteral(
            "INSERT INTO f_system (field_index, Grid_index, table_name, field_name, field_caption, "
            "field_type, field_visible) VALUES "
            "(1,1,'F_GroupPW','GP_NO','单据编号','字符型','显示'),"
            "(2,2,'F_GroupPW','riqi','日期','日期时间型','显示'),"
            "(1,1,'F_Attendance','at_riqi','日期','日期时间型','显示')"),
        QStringLiteral("INSERT INTO f_UFRKH VALUES ('2024-01-05','RK-0001',1,'','一车间')"),
        QStringLiteral(
            "INSERT INTO f_UFRKB (VoucherCode, Warehouse, 质量等级, Department, InventoryCode, "
            "ReceiveQuantity, VoucherID) VALUES ('RK-0001','成品库','一等','一车间','P01',10,1),"
            "('RK-0001','成品库','一等','一车间','P01',5,2)"),
        QStringLiteral("INSERT INTO gz_stat VALUES ('202401')"),
    };
}

// Schema answers from an open SQLite database (the test's raw connection).
class SqliteSchema : public hostdb::SchemaLookup {
public:
    // QSqlDatabase is a handle, so the copy shares the caller's connection, which has to stay open
    // while this object is used. The second argument is the name under which statements address
    // the connection's main database.
    SqliteSchema(QSqlDatabase db, QString current)
        : m_db(db)
        , m_current(std::move(current))
    {
    }
    // An empty optional stands both for a query that failed and for a table without columns to
    // report, so a caller can't tell the two apart.
    std::optional<QList<hostdb::ColumnInfo>> columns(
        const QString &database, const QString &table) const override
    {
        QSqlQuery q(m_db);
        // SQLite calls the connection's own database "main" whatever name the host gives it, so an
        // empty name and the current name both map there. Another name is passed on as the schema
        // name, so that database must be attached under exactly that name. The comparison is
        // case-sensitive.
        const QString schema
            = database.isEmpty() || database == m_current ? QStringLiteral("main") : database;
        q.prepare(QStringLiteral(
            "SELECT name, type, pk > 0 AND (SELECT sql FROM sqlite_master WHERE type = 'table' "
            "AND name = ? COLLATE NOCASE) LIKE '%AUTOINCREMENT%' FROM pragma_table_info(?, ?)"));
        q.addBindValue(table);
        q.addBindValue(table);
        q.addBindValue(schema);
        if (!q.exec())
            return std::nullopt;
        QList<hostdb::ColumnInfo> out;
        while (q.next()) {
            hostdb::ColumnInfo c;
            c.name = q.value(0).toString();
            c.declaredType = q.value(1).toString();
            c.identity = q.value(2).toBool();
            // The kind follows from a part of the declared type, in lower case so that TEXT and
            // ntext match alike. nvarchar(20) gives Text, money gives Money and datetime gives
            // DateTime. What matches none of these falls to Integer: int and bit, but also the NUM
            // that TMP_RY has for UnUsed.
            const QString t = c.declaredType.toLower();
            c.kind = t.contains(QLatin1String("char")) || t.contains(QLatin1String("text"))
                ? hostdb::FieldKind::Text
                : t.contains(QLatin1String("money")) ? hostdb::FieldKind::Money
                : t.contains(QLatin1String("date"))  ? hostdb::FieldKind::DateTime
                                                     : hostdb::FieldKind::Integer;
            out.append(c);
        }
        if (out.isEmpty())
            return std::nullopt;
        return out;
    }
    QString currentDatabase() const override { return m_current; }

private:
    QSqlDatabase m_db;
    QString m_current;
};

// One line per step, as the corpus writes them.
inline QStringList describe(const hostdb::Translation &t)
{
    using Kind = hostdb::EngineStep::Kind;
    // A refused translation gives this single line and none of its steps or databases, in the form
    // CorpusEntry::refused() looks for.
    if (!t.ok)
        return { QStringLiteral("-- ERROR: ") + t.error };
    QStringList lines;
    for (const hostdb::EngineStep &s : t.steps) {
        // Gives "db.table" when the step names a database and the bare table name otherwise.
        const QString table
            = (s.database.isEmpty() ? QString() : s.database + QLatin1Char('.')) + s.table;
        // There is no default branch, so a step kind without a case here would add no line; a new
        // kind needs its own.
        switch (s.kind) {
        case Kind::Sql:
            lines.append((s.returnsRows ? QStringLiteral("=> query: ") : QStringLiteral("=> sql: "))
                + s.sql);
            break;
        case Kind::SelectInto:
            lines.append(QStringLiteral("=> into ") + table + QStringLiteral(": ") + s.sql);
            break;
        case Kind::AddIdentity:
            lines.append(QStringLiteral("=> identity ") + table + QLatin1Char('.') + s.column);
            break;
        case Kind::UseDatabase:
            lines.append(QStringLiteral("=> use ") + s.database);
            break;
        case Kind::AfterSchemaChange:
            lines.append(QStringLiteral("=> schema ") + table);
            break;
        case Kind::BeforeSchemaChange:
            lines.append(QStringLiteral("=> before schema ") + table);
            break;
        case Kind::IfExists:
            // With returnsRows set, thenSteps 2 and elseSteps 0 this begins "=> if exists then 2
            // else 0: ". Without returnsRows the word is empty and two blanks remain between "if"
            // and "then", which the corpus line must have too. The SQL is appended after the arg()
            // calls, so a "%1" inside it is not taken for a placeholder.
            lines.append(QStringLiteral("=> if %1 then %2 else %3: ")
                             .arg(s.returnsRows ? QStringLiteral("exists") : QString())
                             .arg(s.thenSteps)
                             .arg(s.elseSteps)
                + s.sql);
            break;
        }
    }
    // Attached databases come after all steps, whatever step uses them, so the corpus lists them
    // last.
    for (const QString &d : t.databases)
        lines.append(QStringLiteral("=> attach ") + d);
    return lines;
}

// One statement of the corpus file.
struct CorpusEntry {
    // Counted from 1; stays 0 in a block that has no statement.
    int line = 0; // line of the statement in the file
    QString id; // "001"
    QString dialects; // "server", "access" or "both"
    QString note;
    QString statement;
    QStringList setup; // raw SQLite run before the statement (execution only)
    QStringList expected; // "=> ..." and "-- ERROR: ..." lines
    QList<QPair<QString, QString>> checks; // raw SQLite query -> expected text after running
    QString failure; // "-- FAILS: message": translated, but the engine must fail with it

    // Looks at the first expected line only; a block with no expected lines does not count as
    // refused, nor does one that only sets failure.
    bool refused() const
    {
        return !expected.isEmpty() && expected.first().startsWith(QLatin1String("-- ERROR:"));
    }
};

// Blocks: "-- NNN dialect: note", the statement on one line, then "+", "=>", "-- ERROR:"
// and "== query -> value" lines.
inline QList<CorpusEntry> parseCorpus(const QString &text)
{
    QList<CorpusEntry> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Points into out, and append() may move the elements, so it is set again right after each
    // append. It is null until the first header has been read.
    CorpusEntry *cur = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return of files with CRLF line ends, so the markers and
        // stored values are free of it.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // This test and the next come before the one for "-- ", because both markers begin with
        // those characters and would otherwise open a new block.
        if (line.startsWith(QLatin1String("-- FAILS:")) && cur) {
            cur->failure = line.mid(9).trimmed();
        } else if (line.startsWith(QLatin1String("-- ERROR:")) && cur) {
            cur->expected.append(line);
        } else if (line.startsWith(QLatin1String("-- "))) {
            CorpusEntry e;
            // "-- 001 server: top: rows" gives id "001", dialects "server" and note "top: rows",
            // since the note runs from the first colon to the end. The id and the dialect must be
            // parted by exactly one blank, or the dialect comes out empty.
            const QString head = line.mid(3);
            e.id = head.section(QLatin1Char(' '), 0, 0);
            e.dialects = head.section(QLatin1Char(' '), 1, 1).section(QLatin1Char(':'), 0, 0);
            e.note = head.section(QLatin1Char(':'), 1).trimmed();
            out.append(e);
            cur = &out.last();
        } else if (!cur) {
            continue;
        } else if (line.startsWith(QLatin1String("=>"))) {
            cur->expected.append(line);
        } else if (line.startsWith(QLatin1Char('+'))) {
            cur->setup.append(line.mid(1).trimmed());
        } else if (line.startsWith(QLatin1String("== "))) {
            // The last arrow splits the line, so the query may itself contain " -> ". In "==
            // select 1 -> 1" the arrow is at 11, which gives the 8 characters "select 1" and the
            // value from 15 on, "1".
            const int arrow = int(line.lastIndexOf(QLatin1String(" -> ")));
            cur->checks.append(
                { line.mid(3, arrow - 3), arrow < 0 ? QString() : line.mid(arrow + 4) });
        } else if (cur->statement.isEmpty()) {
            // Only the first line without a marker is the statement; later ones are passed over,
            // so a statement can't span lines.
            cur->statement = lines[i]; // as written, blanks included
            cur->line = i + 1;
        }
    }
    return out;
}

} // namespace translationtest
