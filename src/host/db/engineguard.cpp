// The engine's side of the statement guard (engineguard.h).

#include "engineguard.h"
#include "translator_guard.h"

#include <sqlite3.h>

namespace hostdb::engine {

namespace {

int authorize(void *arg, int action, const char *a, const char *b, const char *, const char *)
{
    auto *guard = static_cast<Guard *>(arg);
    QString refused;
    switch (action) {
    case SQLITE_ATTACH:
        // vacuum attaches its copy under an empty name
        refused = a && *a ? QStringLiteral("ATTACH") : QStringLiteral("VACUUM");
        break;
    case SQLITE_DETACH:
        refused = QStringLiteral("DETACH");
        break;
    case SQLITE_PRAGMA:
        refused = QStringLiteral("PRAGMA");
        break;
    case SQLITE_FUNCTION:
        if (b && sqlite3_stricmp(b, "load_extension") == 0)
            refused = QStringLiteral("load_extension");
        break;
    default:
        break;
    }
    if (refused.isEmpty())
        return SQLITE_OK;
    if (refused == QLatin1String("load_extension") || guard->userText) {
        guard->refusal = refused;
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

// hostdb_recursion(level, limit): the level of a row a recursive common table expression
// makes; an error once it passes the limit (0: no limit).
void recursionLevel(sqlite3_context *context, int, sqlite3_value **argv)
{
    const sqlite3_int64 level = sqlite3_value_int64(argv[0]);
    const sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
    if (limit > 0 && level > limit) {
        const QByteArray text = translate::recursionExhausted(limit).toUtf8();
        sqlite3_result_error(context, text.constData(), int(text.size()));
        return;
    }
    sqlite3_result_int64(context, level);
}

} // namespace

void installGuard(sqlite3 *db, Guard *guard)
{
    if (!db)
        return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_set_authorizer(db, &authorize, guard);
    sqlite3_create_function(db, "hostdb_recursion", 2, SQLITE_UTF8, nullptr, &recursionLevel,
        nullptr, nullptr);
}

} // namespace hostdb::engine
