// KeyedImport: a spreadsheet's rows update the table's rows they name by key.

#include "keyedimport.h"
#include "messages.h"
#include "tools.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/db/transaction.h>
#include <host/widgets/filedialogs.h>

#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace tessik {

namespace {

// Compared exactly with the name from setUserName; mayImport lets this user through without
// reading usermod.
const QString kAdministrator = QStringLiteral("系统管理员");

// One dictionary field that is also a column of the table. sheetColumn stays -1 until a caption of
// the sheet's first row matches; importRows reads a column's cells only once it is 0 or more.
struct Column {
    QString field;
    QString caption;
    hostdb::FieldKind kind = hostdb::FieldKind::Text;
    int sheetColumn = -1;
    bool key = false;
};

bool isNumberKind(hostdb::FieldKind k)
{
    return k == hostdb::FieldKind::Integer || k == hostdb::FieldKind::Float || k == hostdb::FieldKind::Money;
}

bool number(const QString &text, double *out)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// The text is tested whatever the cell's type, so a cell holding only spaces counts as empty too.
bool empty(const SheetCell &c) { return c.type == SheetCell::Empty || c.text.trimmed().isEmpty(); }

// The cell as the column's value; false with the reason.
bool cellValue(const Column &col, const SheetCell &cell, QVariant *value, QString *reason)
{
    // An empty cell succeeds with a null value, which the update then writes. Key cells must
    // therefore be tested with empty() before they come here, as importRows does.
    if (empty(cell)) {
        *value = QVariant();
        return true;
    }
    // The value is a plain QDate, so a time of day in the cell does not reach the table.
    if (col.kind == hostdb::FieldKind::DateTime) {
        QDate d;
        if (!sheetDate(cell, &d)) {
            *reason = QStringLiteral("「%1」不是日期：%2").arg(col.caption, cell.text.trimmed());
            return false;
        }
        *value = d;
        return true;
    }
    if (isNumberKind(col.kind)) {
        double v = 0;
        if (cell.type == SheetCell::Number || cell.type == SheetCell::Boolean)
            v = cell.number;
        else if (!number(cell.text, &v)) {
            *reason = QStringLiteral("「%1」不是数字：%2").arg(col.caption, cell.text.trimmed());
            return false;
        }
        if (col.kind == hostdb::FieldKind::Integer) {
            // Tested before the cast to qint64: 3.0 passes as 3, while 3.5 and 2147483648 are
            // refused.
            if (v != std::floor(v) || std::fabs(v) > 2147483647.0) {
                *reason = QStringLiteral("「%1」不是整数：%2").arg(col.caption, cell.text.trimmed());
                return false;
            }
            *value = qint64(v);
        } else {
            *value = v;
        }
        return true;
    }
    *value = cell.type == SheetCell::Text ? cell.text.trimmed() : cell.text;
    return true;
}

// Dates get one fixed form, so the day number 46376 and the text "2026/12/20" both give
// "2026-12-20" and are recognised as the same key.
QString keyText(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

} // namespace

bool sheetDate(const SheetCell &cell, QDate *date)
{
    if (cell.type == SheetCell::Number) {
        // The spreadsheet's day number (1900 system, day 60 being its 29 February 1900).
        const double n = cell.number;
        // The upper bound is 9999-12-31 when counted from the base date below. NaN passes both
        // comparisons, so isfinite has to stop it.
        if (n < 1 || n > 2958465 || !std::isfinite(n))
            return false;
        // With 1899-12-30 as base, day 61 gives 1 March 1900 and later days agree with the
        // spreadsheet. The floor drops the time of day: 46376.75 is still 2026-12-20.
        const QDate d = QDate(1899, 12, 30).addDays(qint64(std::floor(n)));
        if (!d.isValid())
            return false;
        *date = d;
        return true;
    }
    const QString t = cell.text.trimmed();
    // Two forms share the four-digit year: month and day after separators (groups 2 and 3), or
    // four digits run together (groups 4 and 5). A time after the date is accepted but not
    // captured. The anchors refuse other text around the date.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})(?:[-/.年](\\d{1,2})[-/.月](\\d{1,2})日?|(\\d{2})(\\d{2}))(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2})?)?$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch())
        return false;
    const int y = m.captured(1).toInt();
    // A group that took no part in the match has length 0, so "20261220" falls through to groups 4
    // and 5 and gives 12 and 20.
    const int mo = (m.capturedLength(2) ? m.captured(2) : m.captured(4)).toInt();
    const int d = (m.capturedLength(3) ? m.captured(3) : m.captured(5)).toInt();
    // The pattern checks only the digits; QDate refuses days that do not exist, such as
    // 2026-02-30.
    const QDate out(y, mo, d);
    if (!out.isValid())
        return false;
    *date = out;
    return true;
}

KeyedImport::KeyedImport(QObject *parent) : QObject(parent) {}

KeyedImport::~KeyedImport() = default;

void KeyedImport::setDataSource(hostdb::DataSource *source) { m_source = source; }

bool KeyedImport::mayImport() const
{
    if (m_user.isEmpty() || m_user == kAdministrator)
        return true;
    // Any other user needs a connection and at least one matching usermod row. The values are
    // bound in the order of the question marks.
    return m_conn
        && GetSqli(QStringLiteral("select count(*) from usermod where user_name=? and mod_type=? and mod_func=? "
                                  "and mod_table=?"),
               m_conn, { m_user, QStringLiteral("功能"), QStringLiteral("导入"), m_table })
        > 0;
}

KeyedImportResult KeyedImport::Click()
{
    // Asked before a file is chosen. The default result has chosen false, for which resultText
    // gives no text, so the caller does not report the refusal a second time.
    if (!mayImport()) {
        AlertMess(QStringLiteral("提示："), QStringLiteral("您没有导入权限！"));
        return {};
    }
    QString file;
    if (m_chooser) {
        file = m_chooser(m_parentWidget);
    } else {
        QFileDialog dialog(m_parentWidget, QStringLiteral("打开"), QDir::currentPath(), importDialogFilter());
        dialog.setObjectName(QString::fromLatin1(ImportDialogName));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        if (tessik::execFileDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    // Cancelling ends here without a message, for the dialog and the chooser alike.
    if (file.isEmpty())
        return {};
    const KeyedImportResult result = importFile(file);
    const QString text = resultText(result);
    if (!text.isEmpty())
        AlertMess(QStringLiteral("提示："), text);
    return result;
}

KeyedImportResult KeyedImport::importFile(const QString &file)
{
    WorkbookData book;
    QString error;
    // chosen is true with read false, which makes resultText show the reader's error instead of
    // row counts.
    if (!readSheetFile(file, &book, &error)) {
        KeyedImportResult r;
        r.chosen = true;
        r.file = file;
        r.error = error;
        return r;
    }
    KeyedImportResult r = importWorkbook(book);
    r.file = file;
    return r;
}

KeyedImportResult KeyedImport::importSheet(const SheetData &sheet)
{
    return importRows(sheet, {});
}

// Joins the rows of all worksheets with the same captions under the first sheet's caption row and
// imports them in one importRows call. They thus share one transaction and one search for repeated
// keys.
KeyedImportResult KeyedImport::importWorkbook(const WorkbookData &book)
{
    // An empty sheet still goes through importRows, so the user gets its ordinary message about
    // the table or the missing key columns.
    if (book.sheets.isEmpty())
        return importRows(SheetData(), {});
    const SheetData &first = book.sheets.first();
    const auto captions = [](const SheetData &s) {
        QStringList c;
        if (!s.rows.isEmpty())
            for (const SheetCell &cell : s.rows.first().cells)
                c << cell.text.trimmed();
        // Empty cells after the last caption are dropped, so that they alone do not make two
        // sheets differ. Otherwise the captions must agree exactly, in order and in case.
        while (!c.isEmpty() && c.last().isEmpty())
            c.removeLast();
        return c;
    };
    const QStringList head = captions(first);
    SheetData all = first;
    QStringList rowSheet;
    QStringList other;
    int otherRows = 0;
    for (qsizetype i = 1; i < book.sheets.size(); ++i) {
        const SheetData &s = book.sheets.at(i);
        // A sheet with no row below its captions has nothing to import and is passed over without
        // a message.
        if (s.rows.size() < 2)
            continue;
        if (captions(s) != head) {
            other << QStringLiteral("工作表「%1」的列标题与「%2」不同，其中的%3行未导入。")
                         .arg(s.name, first.name)
                         .arg(s.rows.size() - 1);
            otherRows += int(s.rows.size()) - 1;
            continue;
        }
        // Filled only when a second sheet joins in, so messages for a single sheet name just the
        // row. The first sheet's caption row gets an entry as well, because rowSheet must have the
        // same indexes as all.rows.
        if (rowSheet.isEmpty())
            for (qsizetype r = 0; r < first.rows.size(); ++r)
                rowSheet << first.name;
        for (qsizetype r = 1; r < s.rows.size(); ++r) {
            all.rows << s.rows.at(r);
            rowSheet << s.name;
        }
    }
    KeyedImportResult result = importRows(all, rowSheet);
    result.otherSheets = other;
    // With 10 rows in the joined sheets and 5 in a sheet with other captions, the message says
    // 共15行. An import that stopped before reading rows shows its error only, so nothing is added
    // then.
    if (result.read || result.error.isEmpty())
        result.rows += otherRows; // 共N行 counts every row of the file
    return result;
}

// Works in three stages: match the captions to columns, build one count and one update statement,
// then check and update row by row inside a transaction. A bad caption row stops the whole import,
// a bad data row only itself.
KeyedImportResult KeyedImport::importRows(const SheetData &sheet, const QStringList &rowSheet)
{
    KeyedImportResult result;
    result.chosen = true;
    const QString table = m_table.trimmed();
    // The name is checked before it is used for a lookup; a null connection also ends in nullopt
    // and so in the error below.
    const auto columns = m_conn && hostdb::Connection::isIdentifier(table) ? m_conn->columns(table) : std::nullopt;
    if (!columns || columns->isEmpty() || m_keys.isEmpty()) {
        result.error = QStringLiteral("没有可导入的数据表。");
        return result;
    }
    // Keyed by lower-case name, so that the dictionary may spell a field in another case than the
    // table does.
    QHash<QString, hostdb::ColumnInfo> columnOf;
    for (const hostdb::ColumnInfo &c : *columns)
        columnOf.insert(c.name.toLower(), c);

    // The dictionary's fields that are columns of the table (identity columns never).
    QList<Column> targets;
    const hostdb::QueryResult dict = m_conn->query(
        QStringLiteral("select field_name, field_caption from f_system where table_name=? order by field_index, "
                       "Grid_index"),
        { table });
    QSet<QString> seen;
    for (const QVariantList &row : dict.rows) {
        const QString field = row.value(0).toString().trimmed();
        const auto it = columnOf.constFind(field.toLower());
        // The first dictionary row of a field wins. An identity column is left out here, so naming
        // one as a key field ends in the error about the dictionary further down.
        if (it == columnOf.constEnd() || it->identity || seen.contains(field.toLower()))
            continue;
        seen.insert(field.toLower());
        Column c;
        c.field = it->name;
        c.caption = row.value(1).toString().trimmed();
        if (c.caption.isEmpty())
            c.caption = c.field;
        c.kind = it->kind;
        c.key = m_keys.contains(c.field, Qt::CaseInsensitive);
        targets << c;
    }
    if (!sheet.rows.isEmpty()) {
        const SheetRow &head = sheet.rows.first();
        for (int i = 0; i < head.cells.size(); ++i) {
            const QString caption = head.cells.at(i).text.trimmed();
            if (caption.isEmpty())
                continue;
            // Each target takes the first sheet column with its caption. A repeated caption goes
            // to the next target with the same caption, or is ignored when there is none.
            for (Column &c : targets)
                if (c.sheetColumn < 0 && c.caption.compare(caption, Qt::CaseInsensitive) == 0) {
                    c.sheetColumn = i;
                    result.columns << c.caption;
                    break;
                }
        }
    }
    // These point into targets, which must not grow or be reordered from here on, or the pointers
    // would dangle.
    QList<const Column *> keys, values;
    QStringList keyCaptions, missingKeys, captions;
    for (const QString &k : m_keys) {
        const Column *found = nullptr;
        for (const Column &c : targets)
            if (c.field.compare(k, Qt::CaseInsensitive) == 0)
                found = &c;
        if (!found) {
            result.error = QStringLiteral("关键字段“%1”不在字段字典中，不能导入。").arg(k);
            return result;
        }
        keyCaptions << QStringLiteral("「%1」").arg(found->caption);
        if (found->sheetColumn < 0)
            missingKeys << QStringLiteral("「%1」").arg(found->caption);
        keys << found;
    }
    for (const Column &c : targets) {
        captions << c.caption;
        // Key columns only find the row and are never set. Columns absent from the sheet are left
        // out of the update, so their contents stay as they are.
        if (!c.key && c.sheetColumn >= 0)
            values << &c;
    }
    const QString expected = QStringLiteral("\r列标题应为：") + captions.join(QStringLiteral("、"));
    if (!missingKeys.isEmpty()) {
        result.error = QStringLiteral("所选文件的第一行缺少%1列，未导入任何数据。").arg(missingKeys.join(QString())) + expected;
        return result;
    }
    if (values.isEmpty()) {
        result.error = QStringLiteral("所选文件的第一行除%1外没有可导入的列标题，未导入任何数据。").arg(keyCaptions.join(QString()))
            + expected;
        return result;
    }
    result.read = true;

    QStringList where;
    for (const Column *k : keys)
        where << hostdb::Connection::quoteIdentifier(k->field) + QStringLiteral("=?");
    QString whereText = QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // The brackets keep an "or" inside the condition from widening the match past the key fields.
    // Count and update share this text, so both see the same rows.
    if (!m_condition.trimmed().isEmpty())
        whereText += QStringLiteral(" and (") + m_condition.trimmed() + u')';
    const QString count = QStringLiteral("select count(*) from ") + hostdb::Connection::quoteIdentifier(table) + whereText;
    QStringList sets;
    for (const Column *v : values)
        sets << hostdb::Connection::quoteIdentifier(v->field) + QStringLiteral("=?");
    const QString update = QStringLiteral("update ") + hostdb::Connection::quoteIdentifier(table)
        + QStringLiteral(" set ") + sets.join(u',') + whereText;
    const QString missing = m_missing.isEmpty() ? QStringLiteral("表中没有这一行") : m_missing;

    hostdb::BatchTransaction batch(m_conn);
    // read is taken back to false because no row has been looked at; importWorkbook then adds no
    // row counts to the result.
    if (!batch.isActive()) {
        result.read = false;
        result.error = QStringLiteral("数据库忙或不可写，未导入任何数据。\r") + batch.lastError().userMessage;
        return result;
    }
    Progress &bar = progress();
    const int total = int(sheet.rows.size()) - 1;
    QHash<QString, QString> firstRowOfKey;
    for (int i = 1; i < sheet.rows.size(); ++i) {
        const SheetRow &row = sheet.rows.at(i);
        bool blank = true;
        for (const SheetCell &c : row.cells)
            blank = blank && empty(c);
        if (blank)
            continue;
        ++result.rows;
        if (i % 200 == 0) {
            bar.showpress(i, total, QStringLiteral("正在导入数据，稍后...."));
            letMessagesThrough();
        }
        // value() gives an empty name when rowSheet is empty, as it is for a single sheet.
        const QString sheetName = rowSheet.value(i);
        // Only records the refusal; each use in the loop has to be followed by continue, except at
        // the loop's end.
        const auto refuse = [&](const QString &reason) {
            result.refused << ImportRefusal { row.number, reason, sheetName };
        };
        const QString place = sheetName.isEmpty()
            ? QStringLiteral("第%1行").arg(row.number)
            : QStringLiteral("工作表「%1」第%2行").arg(sheetName).arg(row.number);
        QVariantList keyValues;
        QStringList keyShown;
        QString reason;
        for (const Column *k : keys) {
            // value() returns a default cell for a row that ends before this column, which then
            // counts as empty.
            const SheetCell cell = row.cells.value(k->sheetColumn);
            QVariant v;
            if (empty(cell)) {
                reason = QStringLiteral("「%1」为空").arg(k->caption);
                break;
            }
            if (!cellValue(*k, cell, &v, &reason))
                break;
            keyValues << v;
            keyShown << QStringLiteral("「%1」%2").arg(k->caption, keyText(v));
        }
        QVariantList params;
        // The loop ends at the first reason, whether it comes from a key above or from cellValue
        // here, so a row is refused with one reason.
        for (int c = 0; reason.isEmpty() && c < values.size(); ++c) {
            const Column *v = values.at(c);
            // Where the row's number of fields is known, a field beyond it is missing rather than
            // empty: with fieldCount 3, sheet column 3 refuses the row. Without this test the
            // short row would empty that field in the table.
            if (row.fieldCount >= 0 && v->sheetColumn >= row.fieldCount) {
                reason = QStringLiteral("缺少「%1」列").arg(v->caption);
                break;
            }
            QVariant value;
            if (cellValue(*v, row.cells.value(v->sheetColumn), &value, &reason))
                params << value;
        }
        if (!reason.isEmpty()) {
            refuse(reason);
            continue;
        }
        const QString key = keyShown.join(QString());
        if (firstRowOfKey.contains(key)) {
            refuse(QStringLiteral("%1与%2重复").arg(key, firstRowOfKey.value(key)));
            continue;
        }
        // Noted before the table is asked, so a second row with this key is a repeat even if the
        // first is refused just below. A row refused earlier for a bad value is not noted, and a
        // later row with its key can still be imported.
        firstRowOfKey.insert(key, place);
        const int found = GetSqli(count, m_conn, hostdb::Params(keyValues));
        if (found == 0) {
            refuse(key + missing);
            continue;
        }
        if (found > 1) {
            refuse(QStringLiteral("%1在表中有%2行，不能确定更新哪一行").arg(key).arg(found));
            continue;
        }
        batch.beginRecord();
        // The values come first and the keys after them, matching the question marks of "set" and
        // then "where". Both lists follow the order of values and keys, from which the statement
        // was built.
        const hostdb::DbResult r = m_conn->exec(update, hostdb::Params(params + keyValues));
        batch.endRecord(r.ok);
        if (r.ok)
            ++result.updated;
        else
            refuse(QStringLiteral("数据库未能保存：") + (r.userMessage.isEmpty() ? r.engineMessage : r.userMessage));
    }
    bar.close();
    if (!batch.commit()) {
        result.error = QStringLiteral("保存失败，未导入任何数据。\r") + batch.lastError().userMessage;
        // Rows counted as updated in the loop were not kept. read stays true, but resultText puts
        // a non-empty error before the counts.
        result.updated = 0;
        return result;
    }
    // m_source is a QPointer and turns null if the data source is deleted. The refresh comes after
    // the commit, so the dataset reads the saved rows.
    if (hostdb::Dataset *set = m_source ? m_source->dataset() : nullptr; set && set->isOpen())
        set->refresh();
    // Also sent when no row was updated, but not after any of the early returns above.
    emit imported(result.updated);
    return result;
}

QString KeyedImport::resultText(const KeyedImportResult &result)
{
    if (!result.chosen)
        return QString();
    if (!result.read || !result.error.isEmpty())
        return result.error;
    // Every counted row is either updated or refused, or lies in a sheet with other captions. So
    // 10 rows with 3 refused read 共10行，已导入7行，未导入3行.
    QString text = QStringLiteral("共%1行，已导入%2行").arg(result.rows).arg(result.updated);
    if (result.refused.isEmpty()) {
        text += QStringLiteral("。");
    } else {
        text += QStringLiteral("，未导入%1行：").arg(result.refused.size());
        // At most 20 refusals are listed; with 25 the last line says that 5 more were not
        // imported.
        const int shown = qMin<int>(20, int(result.refused.size()));
        for (int i = 0; i < shown; ++i) {
            const ImportRefusal &r = result.refused.at(i);
            text += r.sheet.isEmpty() ? QStringLiteral("\r第%1行：%2").arg(r.row).arg(r.reason)
                                      : QStringLiteral("\r工作表「%1」第%2行：%3").arg(r.sheet).arg(r.row).arg(r.reason);
        }
        if (result.refused.size() > shown)
            text += QStringLiteral("\r……另有%1行未导入。").arg(result.refused.size() - shown);
    }
    for (const QString &other : result.otherSheets)
        text += QStringLiteral("\r") + other;
    return text;
}

} // namespace tessik
