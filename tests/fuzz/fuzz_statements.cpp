// libFuzzer target: one statement text (UTF-8) run through the host connection in both
// dialects, on the host tables of the statement corpus. Whatever the text, the connection
// answers with rows or an error; the sanitizers watch the rest. Each text runs inside a
// savepoint that is rolled back, so that the tables stay as they were.
//
// Bounds, so that a run measures faults rather than patience: the engine stops a statement
// after about ten million steps, and no text or blob value grows past one megabyte.

#include "db/test_translation_fixture.h"

#include <host/db/connection.h>

#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdint>
#include <memory>

namespace {

struct Target {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<hostdb::Connection> server, desktop;
};

int g_argc = 1;
char g_name[] = "fuzz_statements";
char *g_argv[] = { g_name, nullptr };

sqlite3 *handleOf(hostdb::Connection &conn)
{
    const QVariant h = conn.database().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

int stopLongStatements(void *counter)
{
    return ++*static_cast<int *>(counter) > 10000 ? 1 : 0;
}

std::unique_ptr<hostdb::Connection> open(const QString &folder, hostdb::Dialect dialect)
{
    auto conn = hostdb::Connection::openServer(folder, dialect);
    if (!conn)
        std::abort();
    return conn;
}

Target &target()
{
    static Target t = [] {
        Target out;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        out.app = std::make_unique<QCoreApplication>(g_argc, g_argv);
        out.dir = std::make_unique<QTemporaryDir>();
        out.server = open(out.dir->filePath(QStringLiteral("server")), hostdb::Dialect::Server);
        out.desktop = open(out.dir->filePath(QStringLiteral("desktop")), hostdb::Dialect::Desktop);
        for (hostdb::Connection *c : { out.server.get(), out.desktop.get() }) {
            QSqlQuery raw(c->database());
            for (const QString &sql : translationtest::hostTables() + translationtest::hostRows())
                if (!raw.exec(sql))
                    std::abort();
        }
        return out;
    }();
    return t;
}

void runOne(hostdb::Connection &conn, const QString &text)
{
    sqlite3 *db = handleOf(conn);
    if (!db)
        std::abort();
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000000);
    int steps = 0;
    sqlite3_progress_handler(db, 1000, &stopLongStatements, &steps);
    sqlite3_exec(db, "SAVEPOINT fuzz_text", nullptr, nullptr, nullptr);
    const hostdb::QueryResult r = conn.query(text);
    (void)r;
    // the text may have switched the database or ended the savepoint itself
    if (conn.dialect() == hostdb::Dialect::Server
        && conn.currentDatabase().compare(QLatin1String("host"), Qt::CaseInsensitive) != 0)
        conn.exec(QStringLiteral("use host"));
    db = handleOf(conn);
    if (db) {
        sqlite3_exec(db, "ROLLBACK TO fuzz_text", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE fuzz_text", nullptr, nullptr, nullptr);
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return -1;
    Target &t = target();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    runOne(*t.server, text);
    runOne(*t.desktop, text);
    return 0;
}
