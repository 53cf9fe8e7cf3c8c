#pragma once
// The names of a prepared statement's parameters, all at once in linear time (asking the
// engine for them one by one costs time in the square of their number).

#include <QByteArray>
#include <QList>

struct sqlite3_stmt;

namespace hostdb::engine {

// Entry i is the name of parameter i + 1 as the engine reports it (":name", "?3"), empty for a
// nameless "?". Read from the statement's text; checked against the engine, which is asked
// itself when the text does not give the same count and names.
QList<QByteArray> parameterNames(sqlite3_stmt *stmt);

} // namespace hostdb::engine
