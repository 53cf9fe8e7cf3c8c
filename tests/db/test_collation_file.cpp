// Files of the older engine, which declared its text columns COLLATE NOCASE and registered its
// pinyin order under that name: the engine declares them anew under its own name, once, and
// another SQLite client then refuses them instead of reading or writing them in its NOCASE.
#include "dbtest.h"

#include <host/db/collation.h>
#include <host/db/translator.h>

#include <QDir>
#include <QProcess>

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using hostdb::Dialect;

namespace {

constexpr int kNocaseMark = 0x7a68; // the engine that registered its order as NOCASE
constexpr int kFileMark = 0x7a69; // the order declared under its own name

int pinyin(void *, int n1, const void *p1, int n2, const void *p2)
{
    return hostdb::collation::compare(std::string_view(static_cast<const char *>(p1), n1),
        std::string_view(static_cast<const char *>(p2), n2));
}

void rawExec(sqlite3 *db, const std::string &sql)
{
    char *msg = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    ASSERT_EQ(rc, SQLITE_OK) << (msg ? msg : "") << " in " << sql;
}

// The file as the older engine left it: its text columns, an index, a unique constraint and a
// view declared NOCASE; with the mark of the pinyin engine its indexes are in pinyin order.
void makeOldFile(const QString &path, int mark)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    if (mark == kNocaseMark)
        sqlite3_create_collation_v2(raw, "NOCASE", SQLITE_UTF8, nullptr, pinyin, nullptr);
    rawExec(raw, "PRAGMA journal_mode=WAL");
    rawExec(raw,
        "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, n varchar(20) COLLATE NOCASE, "
        "code nvarchar(10) COLLATE NOCASE UNIQUE, note varchar(40) DEFAULT 'COLLATE NOCASE' "
        "COLLATE NOCASE, k int);"
        "CREATE INDEX t_n ON t (n);"
        "CREATE INDEX t_k ON t (k);"
        "CREATE VIEW v AS SELECT n FROM t WHERE n > 'a' COLLATE NOCASE;"
        "INSERT INTO t (n, code, k) VALUES ('质检','A1',1), ('张三','a2',2), ('李四','B1',3), "
        "('_a','b2',4), ('1','C1',5), ('b','c2',6), ('王五','D1',7), ('包装','d2',8);"
        "PRAGMA user_version = "
            + std::to_string(mark));
    sqlite3_close(raw);
}

// What another SQLite client (Python's sqlite3 module) answers to a statement on the file: its
// rows, or "ERROR " and the message.
QString otherClient(const QString &path, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                           "try:\n"
                           "    print(';'.join('|'.join(str(v) for v in r) for r in "
                           "c.execute(sys.argv[2]).fetchall()))\n"
                           "except Exception as e:\n"
                           "    print('ERROR', e)\n"),
            path, sql });
    if (!p.waitForFinished(30000))
        return QStringLiteral("python3 did not answer");
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// A handle of its own, knowing the engine's functions and order (as the engine's handles do).
struct RawHandle {
    explicit RawHandle(const QString &path, int flags = SQLITE_OPEN_READWRITE)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
        hostdb::registerSqlFunctions(db);
    }
    ~RawHandle() { sqlite3_close(db); }
    std::string value(const std::string &sql) const
    {
        std::string out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return std::string("ERROR ") + sqlite3_errmsg(db);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
            out += (out.empty() ? "" : ",") + std::string(t ? t : "NULL");
        }
        if (rc != SQLITE_DONE)
            out = std::string("ERROR ") + sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        return out;
    }
    sqlite3 *db = nullptr;
};

std::vector<std::string> takenSteps;
void noteStep(const char *step)
{
    takenSteps.emplace_back(step);
}

QString column(hostdb::Connection &conn, const QString &sql, const hostdb::Params &params = {})
{
    QStringList out;
    const hostdb::QueryResult q = conn.query(sql, params);
    if (!q.ok())
        return QStringLiteral("ERROR ") + q.result.engineMessage;
    for (const QVariantList &row : q.rows)
        out << row.value(0).toString();
    return out.join(QLatin1Char(','));
}

// What the engine's order gives for the file's names, looked up one by one through the index.
void expectPinyinLookups(hostdb::Connection &conn)
{
    EXPECT_EQ(column(conn, QStringLiteral("select n from t order by n")),
        QStringLiteral("_a,1,b,包装,李四,王五,张三,质检"));
    for (const char *name : { "质检", "张三", "李四", "_a", "1", "B", "王五", "包装" })
        EXPECT_EQ(column(conn, QStringLiteral("select count(*) from t where n = ?"),
                      { QString::fromUtf8(name) }),
            QStringLiteral("1"))
            << name;
    EXPECT_EQ(column(conn, QStringLiteral("select k from t where code = 'C2'")), QStringLiteral("6"));
    EXPECT_EQ(column(conn, QStringLiteral("select count(*) from v")), QStringLiteral("6"));
}

class OldFile : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = QDir(m_dir.path()).filePath(QStringLiteral("host.db"));
        makeOldFile(m_path, GetParam());
    }
    void TearDown() override { hostdb::collation::setAdoptionProbe(nullptr); }
    std::unique_ptr<hostdb::Connection> open()
    {
        QString error;
        auto conn = hostdb::Connection::openServer(
            m_dir.path(), Dialect::Server, QStringLiteral("host"), &error);
        EXPECT_TRUE(conn) << qPrintable(error);
        return conn;
    }
    QTemporaryDir m_dir;
    QString m_path;
};

TEST_P(OldFile, IsDeclaredAnewOnceAndRefusedByAnotherClient)
{
    if (GetParam() == kNocaseMark) { // what made the change needed: the other client's NOCASE
        EXPECT_NE(otherClient(m_path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }
    takenSteps.clear();
    hostdb::collation::setAdoptionProbe(noteStep);
    {
        auto conn = open();
        ASSERT_TRUE(conn);
        EXPECT_EQ(takenSteps, (std::vector<std::string> { "begin", "schema", "reindex", "mark", "commit" }));
        expectPinyinLookups(*conn);
        ASSERT_DB_OK(conn->exec(QStringLiteral("insert into t (n, code, k) values ('刘六', 'E1', 9)")));
    }
    {
        const RawHandle raw(m_path);
        EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(raw.value("PRAGMA user_version"), std::to_string(kFileMark));
        EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE replace(sql, "
                            "'DEFAULT ''COLLATE NOCASE''', '') LIKE '%NOCASE%'"),
            "0");
        EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE sql LIKE "
                            "'%DEFAULT ''COLLATE NOCASE'' COLLATE HOSTDB_PINYIN%'"),
            "1")
            << "a literal in the schema stays as it was";
        EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%HOSTDB_PINYIN%'"),
            "2"); // the table and the view
    }
    // Another client fails loudly, reading and writing, and changes nothing.
    const QString refused = QStringLiteral("ERROR no such collation sequence: HOSTDB_PINYIN");
    EXPECT_EQ(otherClient(m_path, QStringLiteral("PRAGMA integrity_check")), refused);
    EXPECT_EQ(otherClient(m_path, QStringLiteral("select n from t order by n")), refused);
    EXPECT_EQ(otherClient(m_path, QStringLiteral("insert into t (n, code) values ('赵七', 'F1')")),
        refused);
    EXPECT_EQ(otherClient(m_path, QStringLiteral("update t set n = 'x' where k = 1")), refused);
    // The next opening finds the mark and takes no step.
    takenSteps.clear();
    auto again = open();
    ASSERT_TRUE(again);
    EXPECT_TRUE(takenSteps.empty());
    EXPECT_EQ(column(*again, QStringLiteral("select count(*) from t")), QStringLiteral("9"));
    EXPECT_EQ(column(*again, QStringLiteral("select k from t where n = '刘六'")), QStringLiteral("9"));
}

// A file of the server folder reached by its three-part name is declared anew on attaching.
TEST_P(OldFile, AttachedFileIsDeclaredAnewToo)
{
    const QString other = QDir(m_dir.path()).filePath(QStringLiteral("UFTData_001.db"));
    ASSERT_TRUE(QFile::rename(m_path, other));
    QFile::rename(m_path + QStringLiteral("-wal"), other + QStringLiteral("-wal"));
    QFile::rename(m_path + QStringLiteral("-shm"), other + QStringLiteral("-shm"));
    auto conn = open();
    ASSERT_TRUE(conn);
    EXPECT_EQ(column(*conn, QStringLiteral("select count(*) from UFTData_001.dbo.t where n = '李四'")),
        QStringLiteral("1"));
    EXPECT_EQ(column(*conn, QStringLiteral("select n from [UFTData_001].[dbo].[t] order by n")),
        QStringLiteral("_a,1,b,包装,李四,王五,张三,质检"));
    const RawHandle raw(other);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.value("PRAGMA user_version"), std::to_string(kFileMark));
    EXPECT_EQ(otherClient(other, QStringLiteral("select n from t where n = '李四'")),
        QStringLiteral("ERROR no such collation sequence: HOSTDB_PINYIN"));
}

INSTANTIATE_TEST_SUITE_P(Marks, OldFile, ::testing::Values(0, kNocaseMark),
    [](const auto &info) {
        return info.param == 0 ? std::string("SQLiteOrder") : std::string("PinyinAsNocase");
    });

// The re-declaration killed at each of its steps: the file is as it was, the older order reads
// it, and the next opening declares it anew with every row.
const char *killAt = nullptr;
void killAtStep(const char *step)
{
    if (std::strcmp(step, killAt) == 0)
        ::kill(::getpid(), SIGKILL);
}

TEST(CollationFile, KilledRedeclarationLeavesTheFileAsItWas)
{
    for (const char *step : { "begin", "schema", "reindex", "mark", "commit" }) {
        SCOPED_TRACE(step);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("host.db"));
        makeOldFile(path, kNocaseMark);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3 *db = nullptr;
            sqlite3_open(path.toUtf8().constData(), &db);
            hostdb::registerSqlFunctions(db);
            killAt = step;
            hostdb::collation::setAdoptionProbe(killAtStep);
            hostdb::collation::adoptFile(db, "main");
            ::_exit(3); // not killed
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        {
            // as the older engine reads it
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, pinyin, nullptr);
            sqlite3_stmt *stmt = nullptr;
            std::string answers;
            for (const char *sql : { "PRAGMA integrity_check", "PRAGMA user_version",
                     "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%HOSTDB_PINYIN%'",
                     "SELECT count(*) FROM t WHERE n = '李四'" }) {
                ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
                ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sql;
                answers += reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
                answers += ';';
                sqlite3_finalize(stmt);
            }
            sqlite3_close(db);
            EXPECT_EQ(answers, "ok;" + std::to_string(kNocaseMark) + ";0;1;");
        }
        QString error;
        auto conn
            = hostdb::Connection::openServer(dir.path(), Dialect::Server, QStringLiteral("host"), &error);
        ASSERT_TRUE(conn) << qPrintable(error);
        expectPinyinLookups(*conn);
        const RawHandle raw(path);
        EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(raw.value("PRAGMA user_version"), std::to_string(kFileMark));
    }
}

// A file that cannot be written stays as it was; its indexes, in the engine's order under the
// old name, are read in that order (a lookup through them finds every row).
TEST(CollationFile, UnwritableFileIsReadInTheOrderOfItsIndexes)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("host.db"));
    makeOldFile(path, kNocaseMark);
    const RawHandle raw(path, SQLITE_OPEN_READONLY);
    hostdb::collation::adoptFile(raw.db, "main");
    EXPECT_EQ(raw.value("PRAGMA user_version"), std::to_string(kNocaseMark));
    EXPECT_EQ(raw.value("SELECT n FROM t ORDER BY n"), "_a,1,b,包装,李四,王五,张三,质检");
    std::string found;
    for (const char *name : { "质检", "张三", "李四", "_a", "1", "B", "王五", "包装" })
        found += raw.value(std::string("SELECT count(*) FROM t WHERE n = '") + name + "'");
    EXPECT_EQ(found, "11111111");
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
}

struct DeclarationCase {
    const char *sql;
    const char *expected;
};

TEST(CollationFile, DeclaredAnewRenamesTheCollationOnly)
{
    const DeclarationCase cases[] = {
        { "CREATE TABLE t (a varchar(20) COLLATE NOCASE, b int)",
            "CREATE TABLE t (a varchar(20) COLLATE HOSTDB_PINYIN, b int)" },
        { "CREATE TABLE t (a text collate nocase)", "CREATE TABLE t (a text collate HOSTDB_PINYIN)" },
        { "CREATE INDEX i ON t (a COLLATE NOCASE, b)", "CREATE INDEX i ON t (a COLLATE HOSTDB_PINYIN, b)" },
        { "CREATE TABLE t (a text COLLATE \"NOCASE\", b text COLLATE 'nocase', c text COLLATE [NoCase])",
            "CREATE TABLE t (a text COLLATE HOSTDB_PINYIN, b text COLLATE HOSTDB_PINYIN, c text "
            "COLLATE HOSTDB_PINYIN)" },
        { "CREATE TABLE t (a text COLLATE /* the order */\n NOCASE)",
            "CREATE TABLE t (a text COLLATE /* the order */\n HOSTDB_PINYIN)" },
        // literals, quoted names and comments keep their text
        { "CREATE TABLE t (a text DEFAULT 'x COLLATE NOCASE' COLLATE NOCASE)",
            "CREATE TABLE t (a text DEFAULT 'x COLLATE NOCASE' COLLATE HOSTDB_PINYIN)" },
        { "CREATE TABLE \"COLLATE NOCASE\" ([collate] nocase, \"it's\" int)",
            "CREATE TABLE \"COLLATE NOCASE\" ([collate] nocase, \"it's\" int)" },
        { "CREATE TABLE t (a int -- COLLATE NOCASE\n)", "CREATE TABLE t (a int -- COLLATE NOCASE\n)" },
        { "CREATE TABLE t (a text DEFAULT 'it''s COLLATE NOCASE')",
            "CREATE TABLE t (a text DEFAULT 'it''s COLLATE NOCASE')" },
        // other collations and other words stay
        { "CREATE TABLE t (a text COLLATE BINARY, b text COLLATE RTRIM, c text COLLATE NOCASE2)",
            "CREATE TABLE t (a text COLLATE BINARY, b text COLLATE RTRIM, c text COLLATE NOCASE2)" },
        { "CREATE TABLE t (nocase int, collate_x text NOCASE)",
            "CREATE TABLE t (nocase int, collate_x text NOCASE)" },
        { "CREATE VIEW v AS SELECT a FROM t WHERE a = '张三' COLLATE NOCASE",
            "CREATE VIEW v AS SELECT a FROM t WHERE a = '张三' COLLATE HOSTDB_PINYIN" },
        { "CREATE TABLE t (a text COLLATE NOCASE", "CREATE TABLE t (a text COLLATE HOSTDB_PINYIN" },
        { "CREATE TABLE t (a text DEFAULT 'COLLATE NOCASE", "CREATE TABLE t (a text DEFAULT 'COLLATE NOCASE" },
    };
    for (const DeclarationCase &c : cases)
        EXPECT_EQ(hostdb::collation::redeclared(c.sql), c.expected) << c.sql;
}

} // namespace
