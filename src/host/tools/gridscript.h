#pragma once
// The grid title and footer scripts: small texts kept under a grid settings key ("T", "F"),
// parsed into entries and applied to a grid's columns. A script is never a statement and is
// never run: it is read into the entries below, and a text that cannot be read is refused with
// the position (1-based character) and the reason. The language is described in docs/host.md.

#include "tessik_export.h"

#include <QList>
#include <QString>

namespace tessik {

class Grid;

struct ScriptError {
    int position = 0;          // 1-based character of the fault; 0: no fault
    QString reason;            // Chinese text
    bool failed() const { return position > 0; }
    // "脚本第N个字符处有误：reason"
    QString message() const;
};

// Title script entries: "name", "name=caption", "-name".
struct TitleEntry {
    QString name;              // a field, or failing that a column's present title
    QString caption;           // empty: keep the present one
    bool hide = false;         // "-name"
    int position = 0;          // where the entry starts
};

enum class FooterAggregate { None, Sum, Count, Avg, Min, Max, Text };

// Footer script entries: "name=sum", "name=avg:平均", "name=合计", "name=none".
struct FooterEntry {
    QString name;
    FooterAggregate aggregate = FooterAggregate::None;
    QString caption;           // shown before the value; the whole text for Text
    int position = 0;
};

TESSIK_EXPORT QList<TitleEntry> parseTitleScript(const QString &script, ScriptError *error);
TESSIK_EXPORT QList<FooterEntry> parseFooterScript(const QString &script, ScriptError *error);

// "sum", "count", "avg", "min", "max", "none"; "" for Text.
TESSIK_EXPORT QString footerAggregateName(FooterAggregate aggregate);

// Applies parsed entries to the grid. Names the grid does not have are passed over. Title:
// the named columns take the script's order among their own places; the others stay.
TESSIK_EXPORT void applyTitleEntries(const QList<TitleEntry> &entries, Grid *grid);
TESSIK_EXPORT void applyFooterEntries(const QList<FooterEntry> &entries, Grid *grid);

// The starting text of a title script for a grid without one: every field of the grid's
// dataset as a bare entry, in the grid's column order first, one per line.
TESSIK_EXPORT QString gridFieldList(const Grid *grid);
// The starting text of a footer script for a grid without one: every column as
// "field=<its footer>" ("none" where it has none), a script that reads back as it is.
TESSIK_EXPORT QString gridFooterText(const Grid *grid);

} // namespace tessik
