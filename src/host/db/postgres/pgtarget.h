#pragma once
// The PostgreSQL target of the statement translation. The dialect fronts turn a T-SQL or
// Access text into engine steps whose statements are in the embedded engine's form; this
// target rewrites each of them, on tokens, into what PostgreSQL runs:
//  - names folded to lower case ("F_GroupPW" and [F_GroupPW] are f_grouppw), while the
//    result columns of a query keep the names as the statement wrote them;
//  - parameters ?, ?N and :name become $1, $2, ... (parameters says which value each one takes);
//  - the declared types of create/alter table (money = numeric(19,4), datetime =
//    timestamp(3), identity columns, the pinyin collation);
//  - the engine's function names (ifnull, last_insert_rowid, iif, left_text, typed casts of
//    convert/cast) and LIKE, which the pinyin collation does not allow, as ILIKE in "C";
//  - truncate's identity restart.
// What it does not know stays as it is, so that the server reports it.

#include <QString>
#include <QStringList>

namespace hostdb::pg {

struct PgStatement {
    QString sql;
    // One entry per $n, in order: the parameter's name (without ':') for a named one, empty
    // for a positional one (which takes the next positional value).
    QStringList parameters;
};

// Rewrites one statement text of the embedded engine's form. `keepNames`: the select list of
// the outer query gets the names as written (not for a select whose rows fill a new table).
PgStatement toPostgres(const QString &engineSql, bool keepNames);

// A declared type of the dialects in PostgreSQL's words ("money" -> "numeric(19,4)").
QString postgresType(const QString &declaredType);
// The declared type a column of PostgreSQL's type reads back as (format_type's text ->
// "money", "datetime", "varchar(20)", ...), so that the field kinds come out as on the
// embedded engine.
QString declaredTypeOf(const QString &formatType);

} // namespace hostdb::pg
