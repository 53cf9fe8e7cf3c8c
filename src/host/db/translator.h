#pragma once
// Statement translation: a SQL Server (T-SQL) or Access statement text becomes the steps the
// embedded engine (SQLite) runs. Works on tokens, never on raw text. Most statements become
// one Sql step; a few become actions the engine carries out with schema knowledge.
// What the dialect does not allow is refused (ok == false) with the error the real engine
// would give; what the translator does not know passes through unchanged, so that SQLite
// rejects it with its own error.

#include "types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace hostdb {

// What the translator may ask about the schema.
class SchemaLookup {
public:
    virtual ~SchemaLookup() = default;
    // Columns of `table` in `database` (empty database: the current one); nullopt when the
    // table does not exist.
    virtual std::optional<QList<ColumnInfo>> columns(const QString &database, const QString &table) const = 0;
    virtual QString currentDatabase() const = 0;
};

struct EngineStep {
    enum class Kind {
        Sql,            // sql: a SQLite statement; returnsRows when it is a query
        SelectInto,     // T-SQL select ... into target: target, sql = the SQLite select whose
                        // rows fill the new table; the engine makes the table from the
                        // select's origin columns (types, NOCASE text, identity) and copies
        AddIdentity,    // alter table ... add col int IDENTITY(1,1): table, column; the engine
                        // rebuilds the table so existing rows are numbered from 1
        UseDatabase,    // use X: database
        AfterSchemaChange, // table: the engine refreshes what it keeps per table (column
                           // rules, money) (also after drop table and after a rename, once per name)
        BeforeSchemaChange, // table: the engine removes its column rules before a drop column
        IfExists // T-SQL if [not] exists (...): sql = the SQLite test (one row, one value); the
                 // next thenSteps steps run when it is true, the elseSteps after them when not
    };
    // Positional `?` of an update or of a select with `top` come numbered (?1, ?2, ...) in the
    // order written, as the rewrite may move them; `:name` parameters are kept as written.
    Kind kind = Kind::Sql;
    QString sql;
    bool returnsRows = false;
    QString table;      // SelectInto target, AddIdentity table, AfterSchemaChange table
    QString column;     // AddIdentity column
    QString database;   // UseDatabase; also the schema of `table` when qualified
    QStringList columnTypes; // SelectInto: declared type of each select item that is an
                             // expression with a type of its own (empty: none)
    int thenSteps = 0;  // IfExists
    int elseSteps = 0;  // IfExists
};

struct Translation {
    bool ok = true;
    QString error;                  // refusal text when !ok
    QList<EngineStep> steps;
    QStringList databases;          // other databases referenced by three-part names (attach)
};

class Translator {
public:
    static Translation translate(const QString &sql, Dialect dialect, const SchemaLookup &schema);
};

// Functions the translated statements call (datediff, dateadd, getdate, Access Date(), len,
// left, right, convert, ...). Registered by the engine on every new SQLite handle.
// `db` is a sqlite3*.
void registerSqlFunctions(void *db);

} // namespace hostdb
