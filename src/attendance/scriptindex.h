#pragma once
// What an accounting script's source tables need for a month's run: a three-part script reads
// its source table by the day for each day; a sub-query script reads it by person and day for
// every present person of each day. Without an index on those columns the engine reads the
// whole table each time, and a month's run grows with the square of the persons. The source
// tables are the administrator's own: the estimate names the missing index, and the
// administrator's command makes it, from the table's checked names only.

#include <attendance/accountingops.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace korvex::attendance {

// One lookup of a script on its source table.
struct SourceLookup {
    QString table;       // the source table (a plain name)
    QString day;         // its day column, as the table names it
    QString person;      // its person column, as the table names it; empty: by day only
    QStringList columns() const; // day first, then the person
};

// The lookups of a custom procedure (three-part or sub-query) on tables of the current
// database, with the columns the table has; lookups that cannot be read from the text (a
// sub-select in its from, a table of another database, a column the table lacks) are left
// out. Independent procedures have none.
QList<SourceLookup> sourceLookups(hostdb::Connection *conn, const AccountingScript &script);

// A lookup no index of its table serves, with what the module would make for it.
struct MissingIndex {
    SourceLookup lookup;
    QString name;        // IX_<table>_<columns>
    QString statement;   // create index ...
    QString warning() const; // "来源表 T 按人员和日期（…）查找，没有索引，整月核算会很慢。"
};

// The script's lookups whose table has no index beginning with their columns (in any
// order). Tables whose indexes cannot be listed are left out.
QList<MissingIndex> missingIndexes(hostdb::Connection *conn, const AccountingScript &script);

} // namespace korvex::attendance
