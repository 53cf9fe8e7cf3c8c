// Dataset editing rules: new rows with the dictionary's defaults, automatic codes, value
// limits, saving, deleting.

#include "tools.h"
#include "tools_internal.h"

#include "messages.h"

#include <host/db/dataset.h>

namespace tessik {

using namespace detail;

namespace {

// Takes a dataset through append, edit, save, cancel, delete and refresh, with DatasetEditor
// picking the step from a mode number. An append fills the new row from the dictionary rules. A
// save checks the value limits first, then codes and duplicates, and posts last. NextAutoCode
// serves both: it proposes a code when the row is made and supplies another at save time if that
// one was taken meanwhile. Codes handed out are noted in f_autocode, which workstations on one
// database share. Without a connection, rows are appended and posted with no rules applied.
const QString kAutoCode = QStringLiteral("自动编码");
const QString kToday = QStringLiteral("当前日期");
const QString kNow = QStringLiteral("当前时间");
const QString kTip = QStringLiteral("提示：");

// A mask split into the fixed prefix of a day and the width of the running number.
struct CodeMask {
    // Literal text with the date parts already filled in, so a dated mask starts a new number
    // series when its date part changes.
    QString prefix;
    // Least number of digits; 4 applies when the mask does not end in zeros.
    int width = 4;
};

// Trailing zeros give the width, and the rest is scanned left to right for date parts.
// "XS-YYMMDD000" on 5 March 2024 gives the prefix "XS-240305" and width 3, so the first code is
// XS-240305001.
CodeMask expandMask(const QString &mask, const QDate &day)
{
    QString pattern = mask.trimmed();
    int zeros = 0;
    while (zeros < pattern.size() && pattern.at(pattern.size() - 1 - zeros) == QLatin1Char('0'))
        ++zeros;
    // The zeros have to go before the scan, which would otherwise copy them into the prefix as
    // literal text.
    pattern.chop(zeros);
    CodeMask m;
    m.width = zeros > 0 ? zeros : 4;
    for (int i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        // Tested before the two-letter year; the other way round "YYYY" would match twice and give
        // "2424" for 2024.
        if (rest.startsWith(u"YYYY", Qt::CaseInsensitive)) {
            m.prefix += day.toString(QStringLiteral("yyyy"));
            i += 4;
        } else if (rest.startsWith(u"YY", Qt::CaseInsensitive)) {
            m.prefix += day.toString(QStringLiteral("yy"));
            i += 2;
        } else if (rest.startsWith(u"MM")) {
            // Only upper-case MM is a month. Unlike the year and day parts, a lower-case "mm"
            // stays in the prefix as it is.
            m.prefix += day.toString(QStringLiteral("MM"));
            i += 2;
        } else if (rest.startsWith(u"DD", Qt::CaseInsensitive)) {
            m.prefix += day.toString(QStringLiteral("dd"));
            i += 2;
        } else {
            m.prefix += pattern.at(i);
            ++i;
        }
    }
    return m;
}

// Highest running number among `codes` that have the mask's prefix; 0 when none.
qint64 highestNumber(const QStringList &codes, const CodeMask &mask)
{
    // Starting at 0 lets the callers add 1 and get number 1 for a prefix without codes.
    qint64 best = 0;
    for (const QString &c : codes) {
        const QString code = c.trimmed();
        if (!code.startsWith(mask.prefix, Qt::CaseInsensitive))
            continue;
        const QString digits = code.mid(mask.prefix.size());
        // Too few digits means a code of another form. More digits than the width are accepted, so
        // width 3 goes on from 999 to 1000. Eighteen digits still fit a qint64.
        if (digits.size() < mask.width || digits.size() > 18)
            continue;
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        // toLongLong also reads signs, so the digit test is needed to keep "+12" from counting as
        // 12.
        if (ok && std::all_of(digits.begin(), digits.end(), [](QChar ch) { return ch.isDigit(); }))
            best = std::max(best, n);
    }
    return best;
}

QString likePattern(const QString &prefix)
{
    // A prefix holding a LIKE wildcard would match the wrong codes, so the pattern opens up to
    // everything. highestNumber still compares the real prefix, and the clean-up in NextAutoCode
    // then removes no reservation.
    if (prefix.contains(QLatin1Char('%')) || prefix.contains(QLatin1Char('_'))
        || prefix.contains(QLatin1Char('[')))
        return QStringLiteral("%");
    return prefix + QLatin1Char('%');
}

bool ensureAutoCodeTable(Connection *conn)
{
    if (conn->tableExists(QStringLiteral("f_autocode")))
        return true;
    // The primary key is what makes a reservation exclusive: a second insert of the same table,
    // field and code fails.
    return RunSqlCommand(
        QStringLiteral("create table f_autocode (table_name nvarchar(50) not null, "
                       "field_name nvarchar(50) not null, code nvarchar(50) not null, "
                       "made_at datetime, primary key (table_name, field_name, code))"),
        conn);
}

// The dictionary rules of the table; none when the dictionary cannot be read.
QList<DictRow> rulesOf(const QString &table, Connection *conn)
{
    // With an empty list the loops in append and save do nothing, so the row goes on without
    // defaults or duplicate checks.
    return dictionaryRules(table, conn).value_or(QList<DictRow>());
}

bool isAutoCode(const DictRow &d)
{
    // A field marked for codes but without a mask is treated at save like an ordinary field and is
    // checked only if it is flagged unique.
    return d.defaultText == kAutoCode && !d.mark.isEmpty();
}

// Whether a row of `table` holds `value` in `field` (the dataset's own stored row excluded
// when it is being edited and the field was not changed).
bool valueTaken(
    const QString &quotedTable, const QString &field, const QVariant &value, Connection *conn)
{
    // The count takes in all stored rows, the one being edited included. That is why save asks
    // only about values that are new or really changed.
    return GetSqli(QStringLiteral("select count(*) from ") + quotedTable + QStringLiteral(" where ")
                   + Connection::quoteIdentifier(field) + QStringLiteral("=?"),
               conn, { value })
        > 0;
}

// Two values of one field compared as the dictionary's texts are (trailing blanks aside).
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Null and blank text count as equal, so clearing a field that was already empty is no change.
    if (isEmptyValue(a) || isEmptyValue(b))
        return isEmptyValue(a) && isEmptyValue(b);
    // Only trailing blanks are dropped: "A1 " equals "A1", while " A1" does not.
    auto text = [](const QVariant &v) {
        QString t = v.toString();
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        return t;
    };
    return a == b || text(a) == text(b);
}

void reportFailure(const QString &what, const hostdb::DbResult &error)
{
    QString text = what;
    // The engine's own message is shown only when there is none meant for the user; with neither,
    // the box holds just the heading text.
    const QString detail = error.userMessage.isEmpty() ? error.engineMessage : error.userMessage;
    if (!detail.isEmpty())
        text += QStringLiteral("\r") + detail;
    messages().messageDlg(text, MsgType::Warning, OK, OK);
}

// Opens the dataset if needed, drops a pending edit, appends a row and then fills it rule by rule.
// False means no new row was started. Without a connection there are no rules to read and the row
// is left as append made it.
bool appendWithDefaults(hostdb::Dataset *dataset, const QString &table, Connection *conn)
{
    if (!dataset->isOpen() && !dataset->open()) {
        reportFailure(QStringLiteral("新增失败！"), dataset->lastError());
        return false;
    }
    if (dataset->isEditing())
        dataset->cancel(); // a row that failed to post never leaks into the next one
    if (!dataset->append()) {
        reportFailure(QStringLiteral("新增失败！"), dataset->lastError());
        return false;
    }
    if (!conn)
        return true;
    // Read once before the loop, so the date defaults of one row agree even around midnight.
    const QDateTime today = detail::serverToday(conn);
    const QList<DictRow> rules = rulesOf(table, conn); // shared, not copied
    for (const DictRow &d : std::as_const(rules)) {
        // A rule without a default, or for a field this dataset does not have, ends as -1 and is
        // skipped.
        const int field = d.defaultText.isEmpty() ? -1 : dataset->fieldIndex(d.field);
        if (field < 0)
            continue;
        if (d.defaultText == kToday) {
            dataset->setValue(field, today);
        } else if (d.defaultText == kNow) {
            // Uses this machine's clock, whereas the date default above comes from serverToday.
            dataset->setValue(field, QDateTime::currentDateTime());
        } else if (d.defaultText == kAutoCode) {
            // The code is normally reserved at this point. If the row is cancelled the reservation
            // stays, so gaps in the numbering are normal.
            if (!d.mark.isEmpty())
                dataset->setValue(field, NextAutoCode(table, d.field, d.mark, conn));
        } else {
            dataset->setValue(field, d.defaultText);
        }
    }
    return true;
}

bool save(hostdb::Dataset *dataset, const QString &table, Connection *conn)
{
    // Nothing is pending, which counts as saved.
    if (!dataset->isEditing())
        return true;
    if (conn) {
        // True means a limit was broken and the user has been told. Checking this before the codes
        // means a refused row uses up no new number.
        if (MyGetdataLimit(dataset, table, conn))
            return false;
        const auto qt = quotedTable(table);
        if (qt) {
            const bool inserting = dataset->state() == hostdb::Dataset::State::Insert;
            // Taken before the loop, which itself writes codes into the row.
            const QStringList changed = dataset->modifiedFields();
            const QList<DictRow> rules = rulesOf(table, conn); // shared, not copied
            for (const DictRow &d : std::as_const(rules)) {
                if (!dataset->hasField(d.field) || (!isAutoCode(d) && !d.unique))
                    continue;
                const QVariant value = dataset->value(d.field);
                // An edited row that keeps its own value is no duplicate of itself.
                const bool touched = inserting
                    || (changed.contains(d.field, Qt::CaseInsensitive)
                        && !sameValue(value, dataset->storedValue(d.field)));
                if (isAutoCode(d)) {
                    // An empty or taken code is replaced without asking. An edited row that keeps
                    // its own code is not touched and goes through unchanged.
                    if (isEmptyValue(value) || (touched && valueTaken(*qt, d.field, value, conn)))
                        dataset->setValue(d.field, NextAutoCode(table, d.field, d.mark, conn));
                } else if (touched && !isEmptyValue(value)
                    && valueTaken(*qt, d.field, value, conn)) {
                    // A unique field, unlike a code, cannot be corrected automatically, so the
                    // save stops before the post and the user has to change the value.
                    AlertMess(kTip, d.caption + QStringLiteral("不能重复！"));
                    return false;
                }
            }
        }
    }
    if (!dataset->post()) {
        reportFailure(QStringLiteral("保存失败！"), dataset->lastError());
        return false;
    }
    return true;
}

} // namespace

// Takes the highest number found in the table and among the reservations, then counts up to a code
// that the table lacks and f_autocode accepts. With XS-240305007 stored and XS-240305009 reserved,
// the result is XS-240305010. The text is empty when there is no connection, a name is no
// identifier, the mask is blank or the column does not exist.
QString NextAutoCode(
    const QString &tableName, const QString &field, const QString &mask, Connection *conn)
{
    const auto qt = quotedTable(tableName);
    const auto qf = quoted(field);
    if (!conn || !qt || !qf || mask.trimmed().isEmpty())
        return {};
    // Has a value whenever quotedTable had one, since both rest on tableParts. Reservations use
    // this unbracketed name, so "[a].[b]" and "a.b" share one series.
    const QString table = *plainTable(tableName);
    if (!conn->columnExists(table, field))
        return {};
    const CodeMask m = expandMask(mask, GetServerDate(conn).date());
    const QString like = likePattern(m.prefix);

    qint64 next
        = highestNumber(GetSqlList(QStringLiteral("select ") + *qf + QStringLiteral(" from ") + *qt
                                + QStringLiteral(" where ") + *qf + QStringLiteral(" like ?"),
                            conn, { like }),
              m)
        + 1;
    // Pads to the width but never cuts: at width 3, 7 becomes "007" and 1000 stays "1000".
    auto format = [&m](qint64 n) {
        return m.prefix + QStringLiteral("%1").arg(n, m.width, 10, QLatin1Char('0'));
    };
    if (!ensureAutoCodeTable(conn))
        return format(next); // no place to reserve: the save checks the code once more

    // Clears this field's reservations made under another prefix, such as those of the day before;
    // those of the current prefix stay.
    RunSqlCommand(QStringLiteral("delete from f_autocode where table_name=? and field_name=? "
                                 "and not (code like ?)"),
        conn, { table, field, like });
    // Codes given to rows not yet saved exist only here. Without this step the search would start
    // again at numbers already handed out.
    next = std::max(next,
        highestNumber(GetSqlList(QStringLiteral("select code from f_autocode "
                                                "where table_name=? and "
                                                "field_name=?"),
                          conn, { table, field }),
            m)
            + 1);
    // Each pass moves one number up, and the limit keeps the search from running without end.
    for (int attempt = 0; attempt < 1000; ++attempt, ++next) {
        const QString code = format(next);
        if (valueTaken(*qt, field, code, conn))
            continue;
        // Insert and check are one step: if two workstations try the same code, the primary key
        // lets only one succeed.
        if (RunSqlCommand(
                QStringLiteral("insert into f_autocode (table_name,field_name,code,made_at) "
                               "values (?,?,?,?)"),
                conn, { table, field, code, QDateTime::currentDateTime() }))
            return code;
        // taken by another workstation a moment ago: try the next; any other failure: give
        // the code unreserved
        if (GetSqli(QStringLiteral("select count(*) from f_autocode where table_name=? and "
                                   "field_name=? and code=?"),
                conn, { table, field, code })
            == 0)
            return code;
    }
    return format(next);
}

// Modes: 1 append, 2 edit, 3 save, 4 cancel, 5 delete, 6 refresh; another number does nothing and
// gives false. True means the step was done or was not needed.
bool DatasetEditor(hostdb::Dataset *dataset, const QString &table, Connection *conn, int mode)
{
    if (!dataset)
        return false;
    switch (mode) {
    case 1:
        return appendWithDefaults(dataset, table, conn);
    case 2:
        // A freshly appended row also counts as editing, so it is kept as it is.
        if (dataset->isEditing())
            return true;
        if (dataset->isEmpty()) {
            AlertMess(kTip, QStringLiteral("没有可修改的记录！"));
            return false;
        }
        if (!dataset->edit()) {
            reportFailure(QStringLiteral("修改失败！"), dataset->lastError());
            return false;
        }
        return true;
    case 3:
        return save(dataset, table, conn);
    case 4:
        dataset->cancel();
        return true;
    case 5:
        // True stands for "do not delete": there is no row, or the user did not agree. The empty
        // text brings up the standard question.
        if (MyEdit_del(QString(), dataset, true))
            return false;
        if (!dataset->deleteRow()) {
            reportFailure(QStringLiteral("删除失败！"), dataset->lastError());
            return false;
        }
        return true;
    case 6:
        // A closed dataset is opened instead of refreshed; if that fails, the caller gets false
        // without a message.
        if (!dataset->isOpen())
            return dataset->open();
        if (!dataset->refresh()) {
            reportFailure(QStringLiteral("刷新失败！"), dataset->lastError());
            return false;
        }
        return true;
    default:
        return false;
    }
}

bool MyEdit_del(const QString &text, hostdb::Dataset *dataset, bool flag)
{
    if (!dataset || !dataset->isOpen() || dataset->isEmpty()) {
        AlertMess(kTip, QStringLiteral("没有可删除的记录！"));
        return true;
    }
    // Without the flag only the check for a row is made and no question is asked.
    if (!flag)
        return false;
    const QString question = text.isEmpty() ? QStringLiteral("确定要删除当前记录吗？") : text;
    // Any answer other than Yes stops the deletion.
    return messages().messageDlg(question, MsgType::Confirmation, Yes | No, Yes) != Yes;
}

// True means a value is out of range and the user has been told, so the caller must not post.
// False also covers having nothing to check.
bool MyGetdataLimit(hostdb::Dataset *dataset, const QString &table, Connection *conn)
{
    if (!dataset || !conn)
        return false;
    const std::optional<Limits> limits = valueLimits(table, conn);
    if (!limits || !limits->tableExists)
        return false;
    for (const LimitRow &limit : limits->rows) {
        const QString &field = limit.field;
        const int f = field.isEmpty() ? -1 : dataset->fieldIndex(field);
        if (f < 0)
            continue;
        const QVariant value = dataset->value(dataset->currentRow(), f);
        bool isNumber = false;
        const double v = valueFloat(value, &isNumber);
        // Limits bind numbers only; an empty field or other text is passed over.
        if (isEmptyValue(value) || !isNumber)
            continue;
        bool hasMin = false, hasMax = false;
        const double lo = valueFloat(limit.min, &hasMin);
        const double hi = valueFloat(limit.max, &hasMax);
        // Both bounds are inclusive and a missing one leaves its side open. With 1 and 100, the
        // value 100 passes and 100.5 is refused; with only a minimum of 0, nothing is too large.
        if ((hasMin && v < lo) || (hasMax && v > hi)) {
            AlertMess(kTip,
                fieldCaption(table, field, conn) + QStringLiteral("的值") + valueText(value)
                    + QStringLiteral("超出允许范围（") + valueText(limit.min) + QStringLiteral("～")
                    + valueText(limit.max) + QStringLiteral("）！"));
            // The first broken limit ends the check, so the user sees one message at a time.
            return true;
        }
    }
    return false;
}

void SetDataSetRefresh(hostdb::Dataset *dataset)
{
    // Unlike mode 6 of DatasetEditor, this leaves a closed dataset closed and shows no message.
    if (dataset && dataset->isOpen())
        dataset->refresh();
}

} // namespace tessik
