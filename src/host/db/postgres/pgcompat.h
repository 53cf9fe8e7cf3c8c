#pragma once
// The compatibility objects a PostgreSQL server needs for the translated statements (schema
// "hostdb"): the pinyin collation and SQL Server's functions. Versioned in hostdb.objects.

#include <QString>

namespace hostdb::pg {

int compatVersion();
// One text of statements that makes (or renews) every object, ending with its version row.
QString compatScript();

} // namespace hostdb::pg
