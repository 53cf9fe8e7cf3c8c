// The engine's text order: SQL Server's Chinese_PRC_CI_AS as far as an ICU collator gives it.
#pragma once

#include <string_view>

struct sqlite3;

namespace hostdb::collation {

// Name under which the order is registered on every handle. It replaces SQLite's own NOCASE,
// so that every text column declared "COLLATE NOCASE" (all the host schema's text columns)
// orders and compares this way.
inline constexpr const char *kName = "NOCASE";

// <0, 0, >0 as the server compares two texts (UTF-8): pinyin order for Chinese, case- and
// width-insensitive, accent-sensitive, trailing blanks ignored.
int compare(std::string_view a, std::string_view b);
// The same through the ICU collator alone, without the table of ASCII weights (what the
// table must agree with).
int compareByCollator(std::string_view a, std::string_view b);

// Registers the order (and a LIKE that the engine does not plan through text indexes, whose
// order is no longer SQLite's) on the handle. False when ICU cannot give the collator.
bool registerOn(sqlite3 *db);

// A database file made before this order was the engine's holds indexes in SQLite's own
// NOCASE order: they are built again once (the file then carries the mark in user_version).
void adoptFile(sqlite3 *db, const char *schema);

} // namespace hostdb::collation
