// Reading and applying the grid title and footer scripts.

#include "gridscript.h"

#include <host/db/dataset.h>
#include <host/widgets/grid.h>

#include <QSet>

namespace tessik {

namespace {

// A CR LF pair gives an empty piece between its two characters, which the parsers skip.
bool isSeparator(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Takes a 0-based position and stores it 1-based. The result is false in every case, so callers
// can return it directly.
bool fail(ScriptError *error, int position, const QString &reason)
{
    if (error) {
        error->position = position + 1;
        error->reason = reason;
    }
    return false;
}

// One entry of a script: its text and where it starts (0-based).
struct Piece {
    // `start` turns an index in the piece into a place in the whole script for error messages.
    QString text;
    int start = 0;
};

// Splits at ';' and line breaks; a separator inside double quotes belongs to the caption.
// *open: where a quote that is never closed opens (0-based), else -1.
QList<Piece> pieces(const QString &script, int *open)
{
    QList<Piece> out;
    Piece current;
    bool quoted = false;
    *open = -1;
    for (int i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (c == QLatin1Char('"')) {
            // In "a""b" the state goes on, off, on, off, so the text between doubled quotes still
            // counts as quoted.
            quoted = !quoted; // a doubled quote toggles twice
            *open = quoted ? i : -1;
        }
        // "a=1;b" gives "a=1" at 0 and "b" at 4.
        if (!quoted && isSeparator(c)) {
            out << current;
            current = Piece { QString(), i + 1 };
            continue;
        }
        current.text += c;
    }
    // The last piece has no separator behind it. An empty script therefore gives one empty piece.
    out << current;
    return out;
}

// Checks the quotes of the whole script before any entry is read, so an open quote is reported
// ahead of errors that stand earlier.
bool splitScript(const QString &script, QList<Piece> *out, ScriptError *error)
{
    int open = -1;
    *out = pieces(script, &open);
    if (open >= 0)
        return fail(error, open, QStringLiteral("引号没有闭合"));
    return true;
}

// Returns text.size() when only blanks follow; callers compare with that to find an empty entry or
// the end.
int leadingBlanks(const QString &text, int from = 0)
{
    int i = from;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}


// A caption from `text` at `from` (0-based in the piece): "..." with "" for a quote, or the
// plain rest of the piece, trimmed. `start` is the piece's place in the script.
bool readCaption(const QString &text, int from, int start, QString *caption, ScriptError *error)
{
    const int i = leadingBlanks(text, from);
    // The quoted form needs the quote as first character; elsewhere a quote stays part of the
    // plain text. An empty "" is accepted here, and the caller decides whether that will do.
    if (i < text.size() && text.at(i) == QLatin1Char('"')) {
        QString out;
        int j = i + 1;
        for (;; ++j) {
            // The loop has no condition of its own, so this test ends it when the closing quote is
            // missing.
            if (j >= text.size())
                return fail(error, start + i, QStringLiteral("引号没有闭合"));
            if (text.at(j) == QLatin1Char('"')) {
                // Two quotes stand for one: "a""b" is read as a"b. The extra step skips the
                // second, which would otherwise end the caption.
                if (j + 1 < text.size() && text.at(j + 1) == QLatin1Char('"')) {
                    out += QLatin1Char('"');
                    ++j;
                    continue;
                }
                break;
            }
            out += text.at(j);
        }
        // Only blanks may follow the closing quote; the error points at the first other character.
        const int rest = leadingBlanks(text, j + 1);
        if (rest < text.size())
            return fail(error, start + rest, QStringLiteral("引号后不能再有内容"));
        *caption = out;
        return true;
    }
    *caption = text.mid(i).trimmed();
    return true;
}

// The name part of an entry (before '='): trimmed, not empty, without quotes.
bool readName(const Piece &piece, int from, int to, QString *name, ScriptError *error)
{
    *name = piece.text.mid(from, to - from).trimmed();
    if (name->isEmpty())
        return fail(error, piece.start + from, QStringLiteral("缺少字段名"));
    if (name->contains(QLatin1Char('"')))
        return fail(error, piece.start + int(piece.text.indexOf(QLatin1Char('"'), from)),
            QStringLiteral("字段名中不能有引号"));
    return true;
}

// Tells a misspelt keyword from a fixed text: "summ" is such a word and becomes an error in
// readFooterEntry, while "合计" is taken as text.
bool isAsciiWord(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c.unicode() > 127 || !c.isLetter())
            return false;
    return true;
}

// Leaves `out` alone when the word is unknown; gridFooterText takes that result as a sign of fixed
// text.
bool aggregateOf(const QString &word, FooterAggregate *out)
{
    static const QList<QPair<QString, FooterAggregate>> words = {
        { QStringLiteral("sum"), FooterAggregate::Sum },
        { QStringLiteral("count"), FooterAggregate::Count },
        { QStringLiteral("avg"), FooterAggregate::Avg },
        { QStringLiteral("min"), FooterAggregate::Min },
        { QStringLiteral("max"), FooterAggregate::Max },
        { QStringLiteral("none"), FooterAggregate::None },
    };
    for (const auto &[name, aggregate] : words)
        if (word.compare(name, Qt::CaseInsensitive) == 0) {
            *out = aggregate;
            return true;
        }
    return false;
}

// Names are compared in lower case, so ID and id are duplicates. `position` is 0-based because
// fail adds one, hence the "- 1" at the callers.
bool unique(QSet<QString> &seen, const QString &name, int position, ScriptError *error)
{
    const QString key = name.toLower();
    if (seen.contains(key))
        return fail(error, position, QStringLiteral("“%1”重复出现").arg(name));
    seen.insert(key);
    return true;
}

// Index in `columns` of the column named `name`: its field, else its present title.
int findColumn(const QList<GridColumn> &columns, const QString &name)
{
    // All fields are tried before any title, so a title that equals another column's field cannot
    // hide that field. Titles must match in case, fields need not.
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).field.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < columns.size(); ++i)
        if (!columns.at(i).title.isEmpty() && columns.at(i).title == name)
            return i;
    return -1;
}

// Returns a copy; changes reach the grid only through setColumns. The list is empty when the grid
// has neither columns nor a dataset.
QList<GridColumn> currentColumns(const Grid *grid)
{
    QList<GridColumn> cols = grid->columns();
    if (cols.isEmpty() && grid->dataset()) {
        // a grid without its own columns shows every field: make them explicit
        for (const QString &f : grid->dataset()->fieldNames()) {
            GridColumn c;
            c.field = f;
            cols << c;
        }
    }
    return cols;
}

// "name=sum", "name=avg:caption", "name=\"text\"", "name=合计" from `first` of the piece.
bool readFooterEntry(const Piece &piece, int first, FooterEntry *entry, ScriptError *error)
{
    const QString &text = piece.text;
    // The first '=' ends the name; further ones belong to the value.
    const int eq = int(text.indexOf(QLatin1Char('='), first));
    if (eq < 0)
        return fail(error, piece.start + first, QStringLiteral("应为“字段=合计方式”"));
    if (!readName(piece, first, eq, &entry->name, error))
        return false;
    const int valueStart = leadingBlanks(text, eq + 1);
    const QString value = text.mid(valueStart).trimmed();
    if (value.isEmpty())
        return fail(error, piece.start + eq, QStringLiteral("“=”后缺少合计方式"));
    // Tested before the colon is looked for, as a quoted text may contain one: x="a:b".
    if (value.startsWith(QLatin1Char('"'))) {
        entry->aggregate = FooterAggregate::Text; // a fixed text only
        return readCaption(text, valueStart, piece.start, &entry->caption, error);
    }
    // In "qty=avg:Mean" the '=' is at 3 and the colon at 7, which gives the word "avg" and the
    // caption "Mean".
    const int colon = int(text.indexOf(QLatin1Char(':'), valueStart));
    const QString word
        = (colon < 0 ? text.mid(valueStart) : text.mid(valueStart, colon - valueStart)).trimmed();
    // Plain fixed text is possible only without a colon. With one, the word before it must be an
    // aggregate, so 合计:x is an error and needs quotes.
    if (colon < 0 && !isAsciiWord(word)) {
        entry->aggregate = FooterAggregate::Text; // a fixed text such as 合计
        entry->caption = value;
        return true;
    }
    if (!aggregateOf(word, &entry->aggregate))
        return fail(error, piece.start + valueStart,
            QStringLiteral("不认识的合计方式“%1”（可用 sum、count、avg、min、max、none）").arg(word));
    // Nothing behind the colon is allowed: "sum:" gives the sum with an empty caption.
    if (colon >= 0)
        return readCaption(text, colon + 1, piece.start, &entry->caption, error);
    return true;
}

} // namespace

QString ScriptError::message() const
{
    return QStringLiteral("脚本第%1个字符处有误：%2").arg(position).arg(reason);
}

// All or nothing: one faulty entry returns an empty list. A script without entries does so too, so
// only `error` tells the two apart.
QList<TitleEntry> parseTitleScript(const QString &script, ScriptError *error)
{
    // The code below reads the error state itself, so it needs an object even when the caller
    // passes none. Clearing it keeps an earlier error from counting as a new one.
    ScriptError local;
    ScriptError *err = error ? error : &local;
    *err = {};
    QList<TitleEntry> out;
    QSet<QString> seen;
    QList<Piece> parts;
    if (!splitScript(script, &parts, err))
        return {};
    for (const Piece &piece : parts) {
        const int first = leadingBlanks(piece.text);
        if (first >= piece.text.size())
            continue; // an empty entry
        TitleEntry entry;
        // Counts from 1 and includes the '-': in "a; -b" the second piece starts at 2 with one
        // blank, which gives 4.
        entry.position = piece.start + first + 1;
        int from = first;
        if (piece.text.at(first) == QLatin1Char('-')) {
            entry.hide = true;
            ++from;
        }
        // Without '=' the name runs to the end of the piece; such an entry shows the column and
        // sets its place but keeps its title.
        const int eq = int(piece.text.indexOf(QLatin1Char('='), from));
        bool ok = readName(piece, from, eq < 0 ? int(piece.text.size()) : eq, &entry.name, err);
        // The last branch is reached both with a good caption and when readCaption has failed;
        // err->failed() tells them apart.
        if (ok && eq >= 0) {
            if (entry.hide)
                ok = fail(err, piece.start + eq, QStringLiteral("隐藏的列不能带标题"));
            else if (readCaption(piece.text, eq + 1, piece.start, &entry.caption, err)
                && entry.caption.isEmpty())
                ok = fail(err, piece.start + eq, QStringLiteral("“=”后缺少标题"));
            else
                ok = !err->failed();
        }
        if (!ok || !unique(seen, entry.name, entry.position - 1, err))
            return {};
        out << entry;
    }
    return out;
}

// Works like parseTitleScript: the first error drops every entry, and a field may be named once.
QList<FooterEntry> parseFooterScript(const QString &script, ScriptError *error)
{
    ScriptError local;
    ScriptError *err = error ? error : &local;
    *err = {};
    QList<FooterEntry> out;
    QSet<QString> seen;
    QList<Piece> parts;
    if (!splitScript(script, &parts, err))
        return {};
    for (const Piece &piece : parts) {
        const int first = leadingBlanks(piece.text);
        if (first >= piece.text.size())
            continue;
        FooterEntry entry;
        entry.position = piece.start + first + 1;
        if (!readFooterEntry(piece, first, &entry, err)
            || !unique(seen, entry.name, entry.position - 1, err))
            return {};
        out << entry;
    }
    return out;
}

QString footerAggregateName(FooterAggregate aggregate)
{
    switch (aggregate) {
    case FooterAggregate::Sum: return QStringLiteral("sum");
    case FooterAggregate::Count: return QStringLiteral("count");
    case FooterAggregate::Avg: return QStringLiteral("avg");
    case FooterAggregate::Min: return QStringLiteral("min");
    case FooterAggregate::Max: return QStringLiteral("max");
    case FooterAggregate::None: return QStringLiteral("none");
    // Fixed text has no keyword and gives an empty string; applyFooterEntries handles it before
    // asking for a name.
    case FooterAggregate::Text: break;
    }
    return {};
}

// The named columns share out the places they already hold, in script order, and the others stay
// put. With columns A B C D, the script "D;B" gives the places 1 and 3 to D and B: A D C B.
void applyTitleEntries(const QList<TitleEntry> &entries, Grid *grid)
{
    if (!grid)
        return;
    QList<GridColumn> cols = currentColumns(grid);
    QList<int> places;          // where the named columns stand, ascending
    QList<GridColumn> named;    // the named columns in the script's order
    bool changed = false;
    for (const TitleEntry &e : entries) {
        const int i = findColumn(cols, e.name);
        // One entry may find a column by field and another by title; the first wins, since a place
        // listed twice would put the column in twice. Unknown names are skipped.
        if (i < 0 || places.contains(i))
            continue;
        // Works on a copy, so later entries are still looked up by the old titles.
        GridColumn c = cols.at(i);
        if (e.hide) {
            c.visible = false;
        } else {
            c.visible = true;
            if (!e.caption.isEmpty())
                c.title = e.caption;
        }
        places << i;
        named << c;
        changed = true;
    }
    if (!changed)
        return;
    // Only the places are sorted; `named` keeps the script's order, and pairing the two does the
    // move.
    std::sort(places.begin(), places.end());
    for (int k = 0; k < places.size(); ++k)
        cols[places.at(k)] = named.at(k);
    grid->setColumns(cols);
    grid->recalcFooters();
}

// Entries change the columns in place, so if two reach the same column the later one wins.
void applyFooterEntries(const QList<FooterEntry> &entries, Grid *grid)
{
    if (!grid)
        return;
    QList<GridColumn> cols = currentColumns(grid);
    bool changed = false;
    bool shown = false;
    for (const FooterEntry &e : entries) {
        const int i = findColumn(cols, e.name);
        if (i < 0)
            continue;
        GridColumn &c = cols[i];
        // A column's footer holds either an aggregate's name or the fixed text itself, and
        // footerCaption belongs to aggregates alone, so it is cleared for the others.
        if (e.aggregate == FooterAggregate::Text) {
            c.footer = e.caption;
            c.footerCaption.clear();
        } else if (e.aggregate == FooterAggregate::None) {
            c.footer.clear();
            c.footerCaption.clear();
        } else {
            c.footer = footerAggregateName(e.aggregate);
            c.footerCaption = e.caption;
        }
        shown = shown || !c.footer.isEmpty();
        changed = true;
    }
    if (!changed)
        return;
    grid->setColumns(cols);
    // A script that only removes footers leaves the number of footer rows as it is.
    if (shown)
        grid->setFooterRows(1);
    grid->recalcFooters();
}

// Lists the columns first in grid order, hidden ones included, then the dataset fields without a
// column: columns B, A over fields A, B, C give "B;A;C".
QString gridFieldList(const Grid *grid)
{
    if (!grid)
        return {};
    QStringList fields;
    QSet<QString> seen;
    for (const GridColumn &c : currentColumns(grid)) {
        if (c.field.isEmpty() || seen.contains(c.field.toLower()))
            continue;
        seen.insert(c.field.toLower());
        fields << c.field;
    }
    if (const hostdb::Dataset *ds = grid->dataset())
        for (const QString &f : ds->fieldNames())
            if (!seen.contains(f.toLower())) {
                seen.insert(f.toLower());
                fields << f;
            }
    return fields.join(QLatin1Char(';'));
}

// Writes the footers in the form parseFooterScript reads. A field that occurs twice is written
// once, because the parser refuses duplicates.
QString gridFooterText(const Grid *grid)
{
    if (!grid)
        return {};
    QStringList entries;
    QSet<QString> seen;
    for (const GridColumn &c : currentColumns(grid)) {
        if (c.field.isEmpty() || seen.contains(c.field.toLower()))
            continue;
        seen.insert(c.field.toLower());
        FooterAggregate aggregate = FooterAggregate::None;
        const QString footer = c.footer.trimmed();
        QString value;
        // An empty footer keeps the preset None and is written as "none", so applying the text
        // elsewhere clears that column's footer.
        if (footer.isEmpty() || aggregateOf(footer, &aggregate)) {
            value = footerAggregateName(aggregate);
            // The caption is quoted with inner quotes doubled, so separators in it do not split
            // the entry: 5" pipe becomes avg:"5"" pipe".
            if (!c.footerCaption.isEmpty() && aggregate != FooterAggregate::None)
                value += QStringLiteral(":\"") + QString(c.footerCaption).replace(u'"', QStringLiteral("\"\""))
                    + u'"';
        } else {
            value = u'"' + QString(footer).replace(u'"', QStringLiteral("\"\"")) + u'"';
        }
        entries << c.field + u'=' + value;
    }
    return entries.join(QLatin1Char(';'));
}

} // namespace tessik
