#pragma once
// Indexes of tables: which a table has (as their column lists), whether one serves a lookup by
// given columns, and the statement that makes one. The statement is built from checked names
// only and runs through the connection's translation, as every other statement does.

#include <host/db/connection.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvex::tableindex {

// The indexes of `table` in the current database, each as its key columns in order. nullopt
// when the connection cannot tell (a desktop database over ODBC lists no indexes to a
// statement, a name of another database, a table that does not exist).
std::optional<QList<QStringList>> indexes(hostdb::Connection *conn, const QString &table);

// True when one of `indexes` begins with `columns`: in that order with `inOrder`, otherwise
// in any order (a lookup by equality on all of them uses either). Names compare without case.
bool serves(const QList<QStringList> &indexes, const QStringList &columns, bool inOrder);

// The name the module gives an index of `table` on `columns`: IX_<table>_<columns>, at most
// 64 characters (the desktop database's limit).
QString indexName(const QString &table, const QStringList &columns);

// "create index <name> on <table> (<columns>)", every name bracketed; empty when a name is no
// identifier.
QString createStatement(const QString &name, const QString &table, const QStringList &columns);

enum class Outcome { Present, Made, Failed };
// Makes the module's index on `columns` of `table` unless an index serves them in that order.
// Where the indexes cannot be listed the statement is tried, and a refusal (most likely: the
// index exists) counts as present. `error` gets the engine's words when it failed.
Outcome ensure(hostdb::Connection *conn, const QString &table, const QStringList &columns, QString *error = nullptr);

} // namespace korvex::tableindex
