// The engine's text order: SQL Server's Chinese_PRC_CI_AS as far as an ICU collator gives it.
#pragma once

#include <string>
#include <string_view>

struct sqlite3;

namespace hostdb::collation {

// Name under which the order is registered on every handle. Every text column the engine
// declares carries "COLLATE HOSTDB_PINYIN": another SQLite client, which does not know the
// order, then refuses to read or write such a column ("no such collation sequence") instead
// of taking SQLite's own NOCASE for it and corrupting the indexes kept in this order.
inline constexpr const char *kName = "HOSTDB_PINYIN";

// <0, 0, >0 as the server compares two texts (UTF-8): pinyin order for Chinese, case- and
// width-insensitive, accent-sensitive, trailing blanks ignored.
int compare(std::string_view a, std::string_view b);
// The same through the ICU collator alone, without the table of ASCII weights (what the
// table must agree with).
int compareByCollator(std::string_view a, std::string_view b);

// Registers the order (and a LIKE that the engine does not plan through text indexes, whose
// order is no longer SQLite's) on the handle. False when ICU cannot give the collator.
bool registerOn(sqlite3 *db);

// Brings a file of an older engine into this order under this name, once: the older engine
// declared its text columns "COLLATE NOCASE", at first in SQLite's own order and later in
// this one registered under that name. The schema texts are declared anew (every COLLATE
// NOCASE becomes COLLATE HOSTDB_PINYIN) and the text indexes built again, in one transaction
// (a kill leaves the file as it was); the file then carries the mark in user_version. A file
// that cannot be written stays as it is; when its indexes are already in this order, the
// handle reads it in this order under the old name (no other file of this engine declares
// that name any more).
void adoptFile(sqlite3 *db, const char *schema);

// `sql` (a schema text) with every "COLLATE NOCASE" outside literals, quoted names and
// comments as "COLLATE HOSTDB_PINYIN"; the rest as it stands.
std::string redeclared(std::string_view sql);

// Tests only: called with the name of each step of adoptFile's re-declaration as it is about
// to be taken ("begin", "schema", "reindex", "mark", "commit"); null: none.
void setAdoptionProbe(void (*probe)(const char *step));

} // namespace hostdb::collation
