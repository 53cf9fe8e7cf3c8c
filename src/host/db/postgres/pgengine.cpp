/*
 * Runs translated statement steps on one libpq connection, where each database is a schema, and
 * turns results and errors into the program's own types. open() readies the session; run() picks a
 * transaction or savepoint around a text and hands its steps to runSteps(), which reaches the
 * server through runStatement(), selectInto() or plain(). Savepoint commands wait in m_pending and
 * leave with the next statement, joined to it by plain() or sent ahead of it by pipelined().
 * Caches of columns, table facts and prepared statements hold for one search path and one schema
 * state, so changes of either must clear them.
 */
#include "pgengine.h"

#include "pgcompat.h"
#include "pgerrors.h"
#include "pgtarget.h"

#include "../tokenizer.h"

#include <QDateTime>
#include <QTimeZone>

#include <libpq-fe.h>

namespace hostdb::pg {

namespace {

// PostgreSQL's type oids the results are read by.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
              kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
              kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700;

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;
// Takes ownership of the result, so every early return frees it. A null result may be wrapped too;
// libpq's status call then reports a fatal error.
ResultPtr wrap(PGresult *r)
{
    return ResultPtr(r, &PQclear);
}

// Tokens of other types before the first word are passed over. A text without any word gives an
// empty string, which equals none of the keywords the callers compare with.
QString firstWord(const QString &sql)
{
    const sqltok::TokenList list = sqltok::tokenize(sql);
    for (const sqltok::Token &t : list.tokens)
        if (t.type == sqltok::TokenType::Word)
            return t.text.toUpper();
    return {};
}

// PostgreSQL packs a numeric's modifier as ((precision << 16) | scale) + 4. For numeric(19,4) that
// is 1245192; less 4 it is 1245188, whose low 16 bits are 4. A numeric without declared precision
// has modifier -1 and gives -1 here.
int numericScale(int typmod)
{
    return typmod < 4 ? -1 : (typmod - 4) & 0xffff;
}

// Has to agree with readValue() on numerics: both treat scale 4 as money and any other scale, or
// none, as a floating number. So numeric(19,4) is Money and numeric(10,2) is Float.
FieldKind kindOf(Oid type, int typmod)
{
    switch (type) {
    case kBool:
        return FieldKind::Boolean;
    case kInt2:
    case kInt4:
    case kInt8:
        return FieldKind::Integer;
    case kFloat4:
    case kFloat8:
        return FieldKind::Float;
    case kNumeric:
        return numericScale(typmod) == 4 ? FieldKind::Money : FieldKind::Float;
    case kDate:
    case kTimestamp:
    case kTimestampTz:
        return FieldKind::DateTime;
    case kText:
    case kVarchar:
    case kBpchar:
        return FieldKind::Text;
    case kBytea:
        return FieldKind::Blob;
    default:
        return FieldKind::Unknown;
    }
}

// Reads one field from its text form, since every query here asks for text results (format 0). SQL
// NULL becomes an invalid QVariant, which keeps it apart from an empty string.
QVariant readValue(const PGresult *res, int row, int col, Oid type, int typmod)
{
    if (PQgetisnull(res, row, col))
        return {};
    const char *raw = PQgetvalue(res, row, col);
    const int size = PQgetlength(res, row, col);
    switch (type) {
    case kBool:
        return raw[0] == 't';
    case kInt2:
    case kInt4:
    case kInt8:
        // fromRawData() copies nothing; the number is parsed while the result still owns the
        // bytes.
        return qlonglong(QByteArray::fromRawData(raw, size).toLongLong());
    case kFloat4:
    case kFloat8:
        return QByteArray::fromRawData(raw, size).toDouble();
    case kNumeric: {
        const QString text = QString::fromLatin1(raw, size);
        // Only a declared scale of 4 is tried as Money. If the text does not parse as Money, the
        // value falls through to a double like the other numerics.
        if (numericScale(typmod) == 4) {
            Money m;
            if (Money::fromString(text, &m))
                return QVariant::fromValue(m);
        }
        return text.toDouble();
    }
    case kDate:
        // A date has no time part, so it is given midnight to fit the DateTime kind.
        return QDateTime(QDate::fromString(QString::fromLatin1(raw, size), Qt::ISODate), QTime(0, 0));
    // PostgreSQL drops trailing zeros of the fraction, so the text's length varies. Milliseconds
    // are tried first, then whole seconds. A text such as "2024-05-01 10:20:30.123456" is longer
    // than 19 characters and is cut to 23, which leaves ".123". If no format fits, the text itself
    // is returned so the value is not lost.
    case kTimestamp: {
        QString text = QString::fromLatin1(raw, size);
        QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!dt.isValid())
            dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid() && text.size() > 19) // microseconds
            dt = QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return dt.isValid() ? QVariant(dt) : QVariant(text);
    }
    case kBytea: {
        size_t length = 0;
        // libpq allocates the decoded bytes; they are copied into the QByteArray with their
        // length, so zero bytes survive, and then released with PQfreemem.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(raw), &length);
        QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(raw, size);
    }
}

// A value as the text PostgreSQL reads for a parameter.
QByteArray parameterText(const QVariant &v, bool *isNull)
{
    *isNull = false;
    // The flag is what makes a NULL: runStatement() sends a null pointer for it. An empty text
    // with the flag unset stays an empty string.
    if (!v.isValid() || v.isNull()) {
        *isNull = true;
        return {};
    }
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString().toLatin1();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        // "1" and "0" are read by PostgreSQL both as boolean and as integer input, so the same
        // text suits either type the server infers for the parameter.
        return v.toBool() ? "1" : "0";
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a double to come back from its text unchanged.
        return QByteArray::number(v.toDouble(), 'g', 17);
    case QMetaType::QByteArray: {
        size_t length = 0;
        const QByteArray b = v.toByteArray();
        unsigned char *esc = PQescapeByteaConn(nullptr, reinterpret_cast<const unsigned char *>(b.constData()),
            size_t(b.size()), &length);
        QByteArray out(reinterpret_cast<const char *>(esc));
        PQfreemem(esc);
        return out;
    }
    default:
        // UTF-8 matches the client encoding that open() sets on the connection.
        return v.toString().toUtf8();
    }
}

// run() looks for these words to decide whether a text manages its own transaction; if so, it puts
// no transaction or savepoint of its own around it.
bool isTransactionWord(const QString &w)
{
    return w == QLatin1String("BEGIN") || w == QLatin1String("COMMIT") || w == QLatin1String("ROLLBACK")
        || w == QLatin1String("END");
}

bool isWrite(const QString &w)
{
    return w == QLatin1String("INSERT") || w == QLatin1String("UPDATE") || w == QLatin1String("DELETE");
}

} // namespace

// Parameters as libpq wants them: the pointers borrow the buffers of the texts, so the texts must
// stay unchanged and alive until the statement has been sent. A null pointer stands for SQL NULL.
struct PgEngine::Values {
    QList<QByteArray> texts;
    QList<const char *> pointers;
};

// The order matters: the compatibility objects come before the search path that names their
// schema, and the database's schema is created before useDatabase(), which refuses one that does
// not exist. Any failure returns null after filling error when given, and the half-built engine
// closes its connection in the destructor.
std::unique_ptr<PgEngine> PgEngine::open(
    const QString &conninfo, Dialect dialect, const QString &database, QString *error)
{
    std::unique_ptr<PgEngine> e(new PgEngine);
    e->m_dialect = dialect;
    e->m_conn = PQconnectdb(conninfo.toUtf8().constData());
    // libpq gives a null connection only when it could not allocate one; otherwise a failed
    // connection object exists and carries the message.
    if (!e->m_conn || PQstatus(e->m_conn) != CONNECTION_OK) {
        if (error)
            *error = e->m_conn ? QString::fromUtf8(PQerrorMessage(e->m_conn)).trimmed()
                               : QStringLiteral("out of memory");
        return nullptr;
    }
    PQsetClientEncoding(e->m_conn, "UTF8");
    // The cancel handle is taken once here, so interrupt() can work later without touching the
    // connection while it is busy.
    e->m_cancel = PQgetCancel(e->m_conn);
    // the workstation's local time for getdate(); no notices on standard error
    PQsetNoticeProcessor(e->m_conn, [](void *, const char *) {}, nullptr);
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // The server may not know the system's zone name; the session then falls back to UTC instead
    // of failing to open.
    DbResult r = e->plain(QStringLiteral("SET TimeZone = '%1'").arg(zone.isEmpty() ? QStringLiteral("UTC") : zone));
    if (!r.ok)
        e->plain(QStringLiteral("SET TimeZone = 'UTC'"));
    e->setLockTimeout(10000);
    if (!e->ensureCompat(error))
        return nullptr;
    const QString schema = e->schemaName(database);
    r = e->plain(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(sqltok::quoteName(schema)));
    if (!r.ok) {
        if (error)
            *error = r.engineMessage;
        return nullptr;
    }
    r = e->useDatabase(database, {});
    if (!r.ok) {
        if (error)
            *error = r.engineMessage;
        return nullptr;
    }
    return e;
}

PgEngine::~PgEngine()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
    if (m_conn)
        PQfinish(m_conn);
}

// Names that differ only in case lead to the same schema: "Sales" and "SALES" both give "sales".
// Callers must still quote the result before putting it into a statement.
QString PgEngine::schemaName(const QString &database) const
{
    return database.toLower();
}

// Returns true without changes when the recorded version is equal or newer, so an older program
// does not put its objects over newer ones. If the schema or its table does not exist yet, the
// query fails, which counts as "not made" and leads to the script.
bool PgEngine::ensureCompat(QString *error)
{
    auto res = wrap(PQexec(m_conn,
        "SELECT version FROM hostdb.objects WHERE name = 'compat'"));
    if (PQresultStatus(res.get()) == PGRES_TUPLES_OK && PQntuples(res.get()) == 1
        && QByteArray(PQgetvalue(res.get(), 0, 0)).toInt() >= compatVersion())
        return true;
    // one workstation makes them; the others wait for the lock and find them made
    const QString script = QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(7244001);")
        + compatScript() + QStringLiteral("COMMIT;");
    res = wrap(PQexec(m_conn, script.toUtf8().constData()));
    if (PQresultStatus(res.get()) != PGRES_COMMAND_OK && PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
        if (error)
            *error = QString::fromUtf8(PQresultErrorMessage(res.get())).trimmed();
        // The explicit BEGIN leaves the session in an aborted transaction after an error; without
        // this rollback every later statement would be refused.
        wrap(PQexec(m_conn, "ROLLBACK"));
        return false;
    }
    return true;
}

// Sends text without parameters through PQexec, which accepts several statements at once, stops at
// the first error and returns the last result. Rows are thrown away; only success or failure
// counts. An error is reported against callerSql when given, else against sql.
DbResult PgEngine::plain(const QString &sql, const QString &callerSql)
{
    // what is queued goes first, in the same round trip
    const QString text = m_pending.isEmpty() ? sql : m_pending.join(QStringLiteral("; ")) + QStringLiteral("; ") + sql;
    // Cleared before sending, so a failed text does not leave its queued commands to be sent a
    // second time.
    m_pending.clear();
    auto res = wrap(PQexec(m_conn, text.toUtf8().constData()));
    const ExecStatusType st = PQresultStatus(res.get());
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
        return DbResult::success();
    return failure(res.get(), callerSql.isEmpty() ? sql : callerSql);
}

// Prefers the server's primary message, then the connection's last message, then a fixed text, so
// the message is never empty. Must be called before anything else is sent, as the next command
// replaces the connection's message. The result stays the caller's.
DbResult PgEngine::failure(PGresult *res, const QString &callerSql) const
{
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString message = primary ? QString::fromUtf8(primary)
                              : QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("the connection to the server was lost");
    return serverError(QString::fromLatin1(state ? state : ""), message, callerSql, m_dialect);
}

// Handles savepoints of batch records without a round trip of their own. SAVEPOINT and RELEASE
// with nothing run between them cancel out and nothing is sent; if a statement did run, the
// SAVEPOINT has already left the queue and the RELEASE waits for the next one. Success for a
// queued command therefore only means queued; its error shows up with the statement that carries
// it.
DbResult PgEngine::command(const QString &engineSql)
{
    // a batch record's savepoint goes to the server with the record's first statement
    if (engineSql == QLatin1String("SAVEPOINT hostdb_record")) {
        m_pending << engineSql;
        return DbResult::success();
    }
    if (engineSql == QLatin1String("RELEASE SAVEPOINT hostdb_record")) {
        if (!m_pending.isEmpty() && m_pending.last() == QLatin1String("SAVEPOINT hostdb_record"))
            m_pending.removeLast(); // nothing was run under it
        else
            m_pending << engineSql;
        return DbResult::success();
    }
    // a commit of an aborted transaction would roll back and report success
    if (firstWord(engineSql) == QLatin1String("COMMIT") && PQtransactionStatus(m_conn) == PQTRANS_INERROR) {
        plain(QStringLiteral("ROLLBACK"));
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("The transaction was ended by an error; nothing of it was kept."), engineSql);
    }
    const DbResult r = plain(engineSql);
    if (r.ok && firstWord(engineSql) == QLatin1String("ROLLBACK"))
        invalidateSchema(); // what the transaction made is gone
    return r;
}

// Read from the state libpq tracks, without a round trip. It is also true for an aborted
// transaction and for a lost connection, as anything but idle counts.
bool PgEngine::inTransaction() const
{
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

// The name travels as a parameter, so it needs no quoting and is compared exactly with the
// lowercased schema name. A failed query answers false as well.
bool PgEngine::databaseExists(const QString &name)
{
    const QByteArray n = schemaName(name).toUtf8();
    const char *values[] = { n.constData() };
    auto res = wrap(PQexecParams(m_conn, "SELECT 1 FROM pg_namespace WHERE nspname = $1", 1,
        nullptr, values, nullptr, nullptr, 0));
    return PQresultStatus(res.get()) == PGRES_TUPLES_OK && PQntuples(res.get()) > 0;
}

// Asks the server only after an insert made since the last call; otherwise the remembered id is
// returned. If lastval() fails, the earlier id is kept and returned.
qint64 PgEngine::lastInsertId()
{
    if (!m_insertSinceId)
        return m_lastId;
    // Cleared before asking, so a failing lastval() is not repeated until another insert is made.
    m_insertSinceId = false;
    // lastval() fails when no identity was drawn in this session: keep the transaction
    const bool inTx = inTransaction();
    if (inTx)
        plain(QStringLiteral("SAVEPOINT hostdb_lastid"));
    auto res = wrap(PQexec(m_conn, "SELECT lastval()"));
    if (PQresultStatus(res.get()) == PGRES_TUPLES_OK && PQntuples(res.get()) == 1)
        m_lastId = QByteArray(PQgetvalue(res.get(), 0, 0)).toLongLong();
    // An error inside a transaction blocks it until a rollback to a savepoint. After that rollback
    // the savepoint still exists, so RELEASE is needed on both paths.
    if (inTx) {
        if (PQresultStatus(res.get()) != PGRES_TUPLES_OK)
            plain(QStringLiteral("ROLLBACK TO SAVEPOINT hostdb_lastid"));
        plain(QStringLiteral("RELEASE SAVEPOINT hostdb_lastid"));
    }
    return m_lastId;
}

// Sends a cancel request over a separate connection. It only asks: if the statement has already
// finished, nothing happens; otherwise it ends with an error that reaches the caller of that
// statement.
void PgEngine::interrupt()
{
    if (m_cancel) {
        char buffer[256];
        PQcancel(m_cancel, buffer, int(sizeof buffer));
    }
}

// PostgreSQL takes 0 as "wait without limit", so zero and negative values become 1 millisecond.
void PgEngine::setLockTimeout(int milliseconds)
{
    plain(QStringLiteral("SET lock_timeout = %1").arg(qMax(1, milliseconds)));
}

// Drops what was read about tables but keeps prepared statements, which a rollback does not remove
// from the session.
void PgEngine::invalidateSchema()
{
    m_columns.clear();
    m_tables.clear();
}

// The name counter is not reset, so a new statement does not collide with an old name even if
// DEALLOCATE did not go through. Table facts go too, since they are needed again only after the
// schema is read afresh.
void PgEngine::forgetPrepared()
{
    if (!m_prepared.isEmpty())
        plain(QStringLiteral("DEALLOCATE ALL"));
    m_prepared.clear();
    m_tables.clear();
}

// Returns the table's columns in their order, or nothing when the table does not exist. Names are
// lowercased for both key and query, so "Sales" and "Orders" are kept as "sales.orders". Without a
// database the key starts with a dot and its meaning hangs on the search path, which is why
// useDatabase() clears this cache.
std::optional<QList<ColumnInfo>> PgEngine::columns(const QString &database, const QString &table) const
{
    const QString schema = database.isEmpty() ? QString() : schemaName(database);
    const QString key = schema + QLatin1Char('.') + table.toLower();
    const auto cached = m_columns.constFind(key);
    if (cached != m_columns.constEnd())
        return *cached;
    // a #table is in the session's temporary schema, found first on the search path
    const QString name = (schema.isEmpty() || table.startsWith(QLatin1Char('#'))
                             ? QString()
                             : sqltok::quoteName(schema) + QLatin1Char('.'))
        + sqltok::quoteName(table.toLower());
    const QByteArray n = name.toUtf8();
    const char *values[] = { n.constData() };
    // to_regclass gives NULL for an unknown name instead of raising an error, so asking for a
    // missing table yields no rows and does not abort an open transaction.
    auto res = wrap(PQexecParams(m_conn,
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '' "
        "FROM pg_attribute a WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 "
        "AND NOT a.attisdropped ORDER BY a.attnum",
        1, nullptr, values, nullptr, nullptr, 0));
    std::optional<QList<ColumnInfo>> out;
    if (PQresultStatus(res.get()) == PGRES_TUPLES_OK && PQntuples(res.get()) > 0) {
        QList<ColumnInfo> cols;
        for (int r = 0; r < PQntuples(res.get()); ++r) {
            ColumnInfo c;
            c.name = QString::fromUtf8(PQgetvalue(res.get(), r, 0));
            c.declaredType = declaredTypeOf(QString::fromUtf8(PQgetvalue(res.get(), r, 1)));
            c.kind = kindOfDeclaredType(c.declaredType);
            c.identity = PQgetvalue(res.get(), r, 2)[0] == 't';
            cols << c;
        }
        out = cols;
    }
    // A missing table is remembered too, as an empty optional, so the code that creates tables
    // must clear the cache. A failed query is not remembered and will be tried again.
    if (PQresultStatus(res.get()) == PGRES_TUPLES_OK)
        m_columns.insert(key, out);
    return out;
}

// The schema is looked up first because SET search_path accepts names that do not exist without
// complaint. The hostdb schema stays behind the database's own, so the compatibility functions are
// found without a prefix.
DbResult PgEngine::useDatabase(const QString &database, const QString &callerSql)
{
    if (!databaseExists(database))
        return DbResult::failure(QStringLiteral("engine"),
            QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.")
                .arg(database),
            callerSql);
    const DbResult r = plain(QStringLiteral("SET search_path TO %1, hostdb")
                                 .arg(sqltok::quoteName(schemaName(database))),
        callerSql);
    // From here the same unqualified name can mean another table, so the columns and prepared
    // statements of the old path must not be used again.
    if (r.ok) {
        m_currentDb = database;
        m_columns.clear();
        forgetPrepared();
    }
    return r;
}

// Makes a text succeed or fail as a whole. Inside a transaction it gets a savepoint, so its
// failure leaves the outer transaction usable; outside, several steps get BEGIN and COMMIT, while
// a single statement relies on the server's own commit. A text with its own transaction words gets
// neither. On failure the work is undone and the current database is set back.
DbResult PgEngine::run(const QString &callerSql, const Translation &translation,
    const Params &params, QueryResult *rows)
{
    if (!translation.ok)
        return DbResult::failure(QStringLiteral("translate"), translation.error, callerSql);
    const QList<EngineStep> &steps = translation.steps;
    bool ownTransaction = false;
    for (const EngineStep &s : steps)
        if (s.kind == EngineStep::Kind::Sql && isTransactionWord(firstWord(s.sql)))
            ownTransaction = true;
    const bool inTx = inTransaction();
    // A lone step of another kind, such as SelectInto, does not count as single, because it sends
    // several statements that have to be undone together.
    const bool single = steps.size() == 1 && steps[0].kind == EngineStep::Kind::Sql;
    QString wrapBegin, wrapEnd, wrapUndo;
    // one statement inside a transaction: its savepoint travels with it (pipelined)
    const bool pipelineText = !ownTransaction && inTx && single;
    if (!ownTransaction && !pipelineText) {
        if (inTx) {
            wrapBegin = QStringLiteral("SAVEPOINT hostdb_text");
            wrapEnd = QStringLiteral("RELEASE SAVEPOINT hostdb_text");
            wrapUndo = QStringLiteral("ROLLBACK TO SAVEPOINT hostdb_text; RELEASE SAVEPOINT hostdb_text");
        } else if (!single) {
            wrapBegin = QStringLiteral("BEGIN");
            wrapEnd = QStringLiteral("COMMIT");
            wrapUndo = QStringLiteral("ROLLBACK");
        }
    }
    const QString dbBefore = m_currentDb;
    if (!wrapBegin.isEmpty()) {
        const DbResult r = plain(wrapBegin, callerSql);
        if (!r.ok)
            return r;
    }
    int nextPositional = 0;
    // pipelined() takes this flag down for the first statement it sends. It is cleared again below
    // because a step can fail before reaching it, for example on a missing parameter, and the next
    // text would then inherit the savepoint.
    m_wrapNext = pipelineText;
    DbResult r = runSteps(callerSql, steps, params, &nextPositional, rows);
    m_wrapNext = false;
    if (r.ok && !wrapEnd.isEmpty()) {
        r = plain(wrapEnd, callerSql);
        if (!r.ok)
            plain(QStringLiteral("ROLLBACK"));
    }
    if (!r.ok) {
        if (!wrapUndo.isEmpty())
            plain(wrapUndo);
        else if (ownTransaction && inTransaction() && !inTx)
            plain(QStringLiteral("ROLLBACK")); // the text's own transaction is aborted
        // SET search_path is undone by a rollback, but m_currentDb is not. The path is also set
        // again explicitly, so that the field and the session agree.
        if (m_currentDb != dbBefore) {
            // the search path went back with the transaction
            m_currentDb = dbBefore;
            plain(QStringLiteral("SET search_path TO %1, hostdb")
                      .arg(sqltok::quoteName(schemaName(dbBefore))));
        }
        m_columns.clear();
        return r;
    }
    // Too few values already fail in runStatement(); this finds too many. With 3 values and 2
    // used, nextPositional is 2 and the message is "3 values given for 2 parameters". The count is
    // known only after the steps have run, and it is not compared when named values are given.
    const int positional = int(params.positional.size());
    if (nextPositional < positional && params.named.isEmpty())
        return DbResult::failure(QStringLiteral("param"),
            QStringLiteral("%1 values given for %2 parameters").arg(positional).arg(nextPositional),
            callerSql);
    return r;
}

// Runs the steps in order and stops at the first failure; undoing is left to run(). The positional
// counter is shared across steps and nested branches, so a later step goes on with the value after
// the last one used.
DbResult PgEngine::runSteps(const QString &callerSql, const QList<EngineStep> &steps,
    const Params &params, int *nextPositional, QueryResult *rows)
{
    for (int i = 0; i < steps.size(); ++i) {
        const EngineStep &step = steps[i];
        DbResult r;
        switch (step.kind) {
        case EngineStep::Kind::Sql: {
            const PgStatement st = toPostgres(step.sql, step.returnsRows);
            const QString w = firstWord(step.sql);
            // Reads and writes are kept as prepared statements for the next call; other commands
            // are sent once. A step that returns no rows gets a null target, so it does not
            // overwrite rows an earlier step delivered.
            r = runStatement(st, params, nextPositional, step.returnsRows ? rows : nullptr,
                callerSql, w == QLatin1String("SELECT") || w == QLatin1String("WITH") || isWrite(w));
            if (r.ok && w == QLatin1String("INSERT"))
                m_insertSinceId = true;
            // A prepared "SELECT *" fails on the server once its table's columns change, and the
            // cached columns would be out of date, so both are dropped after a schema change.
            if (r.ok && (w == QLatin1String("CREATE") || w == QLatin1String("ALTER")
                            || w == QLatin1String("DROP"))) {
                m_columns.clear();
                forgetPrepared();
            }
            break;
        }
        case EngineStep::Kind::SelectInto:
            r = selectInto(step, params, nextPositional, callerSql);
            break;
        case EngineStep::Kind::AddIdentity: {
            // A #table lives in the session's temporary schema, so it must stay without a schema
            // prefix even if the step names a database.
            QString table = sqltok::quoteName(step.table.toLower());
            if (!step.database.isEmpty() && !step.table.startsWith(QLatin1Char('#')))
                table = sqltok::quoteName(schemaName(step.database)) + QLatin1Char('.') + table;
            r = plain(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 integer GENERATED BY DEFAULT AS IDENTITY")
                          .arg(table, sqltok::quoteName(step.column.toLower())),
                callerSql);
            m_columns.clear();
            forgetPrepared();
            break;
        }
        case EngineStep::Kind::UseDatabase:
            r = useDatabase(step.database, callerSql);
            break;
        case EngineStep::Kind::AfterSchemaChange:
            m_columns.clear();
            forgetPrepared();
            break;
        case EngineStep::Kind::BeforeSchemaChange:
            break;
        // The steps of both branches follow this one in the flat list. With i = 2, thenSteps = 3
        // and elseSteps = 1, the first branch is steps 3 to 5, the second is step 6, and after is
        // 7. The chosen branch runs as its own list, so an IfExists nested in it counts from its
        // own position.
        case EngineStep::Kind::IfExists: {
            QueryResult test;
            r = runStatement(toPostgres(step.sql, false), params, nextPositional, &test, callerSql, true);
            if (!r.ok)
                return r;
            // No row at all counts as false, as does a NULL in the first field.
            const bool yes = !test.rows.isEmpty() && !test.rows[0].isEmpty() && test.rows[0][0].toBool();
            const int thenFrom = i + 1;
            const int elseFrom = thenFrom + step.thenSteps;
            const int after = elseFrom + step.elseSteps;
            const QList<EngineStep> branch = yes ? steps.mid(thenFrom, step.thenSteps)
                                                 : steps.mid(elseFrom, step.elseSteps);
            r = runSteps(callerSql, branch, params, nextPositional, rows);
            // The loop adds one, so with after = 7 this continues at step 7 and skips both
            // branches.
            i = after - 1;
            break;
        }
        }
        if (!r.ok)
            return r;
    }
    return DbResult::success();
}

// Like run(), but also tells which table and row key the result's rows came from, so they can be
// written back. That needs exactly one statement that returns rows; anything else goes through
// run() and leaves the origin empty.
DbResult PgEngine::runForEdit(const QString &callerSql, const Translation &translation,
    const Params &params, QueryResult *rows, RowOrigin *origin)
{
    *origin = RowOrigin();
    if (!translation.ok || translation.steps.size() != 1
        || translation.steps[0].kind != EngineStep::Kind::Sql || !translation.steps[0].returnsRows)
        return run(callerSql, translation, params, rows);
    int nextPositional = 0;
    // inside a batch a failing read must not end the batch's transaction
    m_wrapNext = inTransaction();
    const DbResult r = runStatement(toPostgres(translation.steps[0].sql, true), params,
        &nextPositional, rows, callerSql, true, origin);
    m_wrapNext = false;
    if (!r.ok)
        *origin = RowOrigin();
    return r;
}

// Fills origin only if all columns that come from a table come from the same one and a row can be
// addressed: by its key column when that is in the result, else by ctid when that was selected. In
// every other case origin stays as it was. It sends queries of its own, so it must not be called
// in pipeline mode.
void PgEngine::findOrigin(PGresult *res, RowOrigin *origin)
{
    const int n = PQnfields(res);
    Oid table = 0;
    for (int c = 0; c < n; ++c) {
        const Oid t = PQftable(res, c);
        // Expressions and constants have no source table; they do not stop the other columns from
        // being edited.
        if (t == 0)
            continue;
        if (table != 0 && t != table)
            return; // rows of a join: read-only
        table = t;
    }
    if (table == 0)
        return;
    auto known = m_tables.constFind(table);
    if (known == m_tables.constEnd()) {
        TableFacts facts;
        const QByteArray rel = QByteArray::number(table);
        const char *values[] = { rel.constData() };
        // the table's name, its identity column, else its one-column primary key
        auto info = wrap(PQexecParams(m_conn,
            "SELECT n.nspname, c.relname, "
            " (SELECT a.attnum FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attidentity <> '' "
            "  AND NOT a.attisdropped LIMIT 1), "
            " (SELECT i.indkey[0] FROM pg_index i WHERE i.indrelid = c.oid AND i.indisprimary "
            "  AND i.indnatts = 1 LIMIT 1) "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = $1::oid",
            1, nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(info.get()) != PGRES_TUPLES_OK || PQntuples(info.get()) != 1)
            return;
        facts.schema = QString::fromUtf8(PQgetvalue(info.get(), 0, 0));
        facts.table = QString::fromUtf8(PQgetvalue(info.get(), 0, 1));
        // The key is a column number as PostgreSQL counts them, from 1, so 0 can mean "no usable
        // key". A primary key over several columns is not accepted, since a row is addressed by
        // one value.
        facts.key = !PQgetisnull(info.get(), 0, 2) ? QByteArray(PQgetvalue(info.get(), 0, 2)).toInt()
            : !PQgetisnull(info.get(), 0, 3)       ? QByteArray(PQgetvalue(info.get(), 0, 3)).toInt()
                                                   : 0;
        auto names = wrap(PQexecParams(m_conn,
            "SELECT attnum, attname FROM pg_attribute WHERE attrelid = $1::oid AND attnum > 0",
            1, nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(names.get()) != PGRES_TUPLES_OK)
            return;
        for (int r = 0; r < PQntuples(names.get()); ++r)
            facts.columns.insert(QByteArray(PQgetvalue(names.get(), r, 0)).toInt(),
                QString::fromUtf8(PQgetvalue(names.get(), r, 1)));
        known = m_tables.insert(table, facts);
    }
    const TableFacts &facts = *known;
    const int keyColumn = facts.key;
    const QHash<int, QString> &byNumber = facts.columns;
    RowOrigin o;
    o.schema = facts.schema;
    o.table = facts.table;
    int address = -1;
    // Matches result columns to table columns by number, not by name, so an alias does not matter.
    // If id is column 1 and the key, and name is column 2, "SELECT name AS n, id" gives columns
    // "name", "id" and keyField 1. Expressions and system columns get an empty name. The first
    // occurrence of the key wins.
    for (int c = 0; c < n; ++c) {
        const bool base = PQftable(res, c) == table;
        const int number = PQftablecol(res, c);
        if (base && number == -1 && address < 0)
            address = c; // ctid
        o.columns << (base && number > 0 ? byNumber.value(number) : QString());
        if (base && keyColumn > 0 && number == keyColumn && o.keyField < 0)
            o.keyField = c;
    }
    if (o.keyField >= 0) {
        o.key = byNumber.value(keyColumn);
    } else if (address >= 0) {
        o.key = QStringLiteral("ctid");
        // One address per row, in the order of the rows, so both lists share their index. A row's
        // ctid changes when it is updated, so an address holds only until then.
        for (int r = 0; r < PQntuples(res); ++r)
            o.addresses << addressKey(QString::fromLatin1(PQgetvalue(res, r, address)));
    } else {
        return;
    }
    *origin = o;
}

// Binds the values, sends the statement by one of three ways, and fills origin and rows on
// success. All values are settled before anything is sent, so a missing one costs no transaction.
DbResult PgEngine::runStatement(const PgStatement &st, const Params &params, int *nextPositional,
    QueryResult *rows, const QString &callerSql, bool keep, RowOrigin *origin)
{
    // the value of each $n: by name when named, else the next positional one
    Values v;
    v.texts.reserve(st.parameters.size());
    QList<bool> nulls;
    for (int i = 0; i < st.parameters.size(); ++i) {
        const QString &name = st.parameters[i];
        QVariant value;
        bool found = false;
        if (!name.isEmpty()) {
            // Keys match without regard to case and to a leading ':' or '@', so ":Id", "@ID" and
            // "id" all serve the parameter id.
            for (auto it = params.named.constBegin(); it != params.named.constEnd(); ++it) {
                QString key = it.key();
                if (key.startsWith(QLatin1Char(':')) || key.startsWith(QLatin1Char('@')))
                    key = key.mid(1);
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    value = it.value();
                    found = true;
                    break;
                }
            }
        }
        // A named parameter that finds no name of its own also takes the next positional value, so
        // positional values can serve named markers in their order.
        if (!found && *nextPositional < params.positional.size()) {
            value = params.positional.at((*nextPositional)++);
            found = true;
        }
        if (!found)
            return DbResult::failure(QStringLiteral("param"),
                QStringLiteral("no value for parameter %1")
                    .arg(name.isEmpty() ? QStringLiteral("?%1").arg(i + 1) : QLatin1Char(':') + name),
                callerSql);
        bool isNull = false;
        v.texts << parameterText(value, &isNull);
        nulls << isNull;
    }
    // Done in a second pass, once all texts are in place, because the pointers look into their
    // buffers.
    for (int i = 0; i < v.texts.size(); ++i)
        v.pointers << (nulls[i] ? nullptr : v.texts[i].constData());

    PGresult *raw = nullptr;
    const QByteArray sql = st.sql.toUtf8();
    // Queued commands have to reach the server before this statement, so a filled queue forces the
    // pipeline even when no savepoint was asked for.
    if (m_wrapNext || !m_pending.isEmpty()) {
        raw = pipelined(st, sql, v.pointers, keep);
        if (!raw)
            return DbResult::failure(QStringLiteral("connect"),
                QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(), callerSql);
    } else if (keep) {
        // The statement's text is the key, so the same SQL with other values skips parsing on the
        // server. At 256 entries all are dropped together, which bounds what the session holds on
        // the server.
        auto it = m_prepared.constFind(st.sql);
        QByteArray name;
        if (it == m_prepared.constEnd()) {
            if (m_prepared.size() >= 256)
                forgetPrepared();
            name = "hostdb_s" + QByteArray::number(++m_nextPrepared);
            // No parameter types are given, so the server infers them from where each parameter
            // stands. A failed prepare is not recorded and will be tried afresh next time.
            auto prep = wrap(PQprepare(m_conn, name.constData(), sql.constData(), int(st.parameters.size()), nullptr));
            if (PQresultStatus(prep.get()) != PGRES_COMMAND_OK)
                return failure(prep.get(), callerSql);
            m_prepared.insert(st.sql, name);
        } else {
            name = *it;
        }
        raw = PQexecPrepared(m_conn, name.constData(), int(v.pointers.size()), v.pointers.constData(),
            nullptr, nullptr, 0);
    } else {
        raw = PQexecParams(m_conn, sql.constData(), int(v.pointers.size()), nullptr,
            v.pointers.constData(), nullptr, nullptr, 0);
    }
    auto res = wrap(raw);
    const ExecStatusType status = PQresultStatus(res.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // Built before the rollback below, which would replace the connection's message that
        // failure() may fall back on.
        DbResult r = failure(res.get(), callerSql);
        if (m_textOpen) {
            // the text's savepoint of the pipeline: undo it, the transaction goes on
            m_textOpen = false;
            plain(QStringLiteral("ROLLBACK TO SAVEPOINT hostdb_text; RELEASE SAVEPOINT hostdb_text"));
        }
        return r;
    }
    m_textOpen = false;
    if (origin && status == PGRES_TUPLES_OK)
        findOrigin(res.get(), origin);
    // The target is emptied only when a result set has arrived, so a failed statement or one
    // without a result set leaves it untouched. The names, kinds and fields of each row share the
    // column index.
    if (rows && status == PGRES_TUPLES_OK) {
        const int n = PQnfields(res.get());
        rows->columns.clear();
        rows->kinds.clear();
        rows->rows.clear();
        QList<Oid> types;
        QList<int> mods;
        for (int c = 0; c < n; ++c) {
            rows->columns << QString::fromUtf8(PQfname(res.get(), c));
            types << PQftype(res.get(), c);
            mods << PQfmod(res.get(), c);
            rows->kinds << kindOf(types.last(), mods.last());
        }
        const int count = PQntuples(res.get());
        rows->rows.reserve(count);
        for (int r = 0; r < count; ++r) {
            QVariantList row;
            row.reserve(n);
            for (int c = 0; c < n; ++c)
                row << readValue(res.get(), r, c, types[c], mods[c]);
            rows->rows << row;
        }
    }
    return DbResult::success();
}

// The statement in one round trip with what goes before and after it: the savepoints of a
// batch's record queued since the last statement, and the text's own savepoint. Returns the
// statement's result (an error of a queued command stands for it).
PGresult *PgEngine::pipelined(const PgStatement &st, const QByteArray &sql,
    const QList<const char *> &values, bool keep)
{
    const bool wrapText = m_wrapNext;
    m_wrapNext = false;
    const QStringList pending = m_pending;
    m_pending.clear();
    if (!PQenterPipelineMode(m_conn))
        return nullptr;
    auto sendPlain = [this](const QString &text) {
        return PQsendQueryParams(m_conn, text.toUtf8().constData(), 0, nullptr, nullptr, nullptr,
                   nullptr, 0)
            == 1;
    };
    QList<int> roles; // 0 queued command, 1 prepare, 2 the statement
    bool sent = true;
    // Once a send fails, the short circuit on sent keeps all later ones from going out.
    for (const QString &c : pending) {
        sent = sent && sendPlain(c);
        roles << 0;
    }
    if (wrapText) {
        sent = sent && sendPlain(QStringLiteral("SAVEPOINT hostdb_text"));
        roles << 0;
    }
    QByteArray name;
    bool preparing = false;
    if (keep) {
        auto it = m_prepared.constFind(st.sql);
        if (it == m_prepared.constEnd()) {
            // forgetPrepared() cannot be used here, since it calls PQexec, which libpq refuses in
            // pipeline mode. The same clearing is done by hand, with DEALLOCATE ALL as one more
            // queued command ahead of the new prepare.
            if (m_prepared.size() >= 256) {
                m_prepared.clear();
                m_tables.clear();
                sent = sent && sendPlain(QStringLiteral("DEALLOCATE ALL"));
                roles << 0;
            }
            name = "hostdb_s" + QByteArray::number(++m_nextPrepared);
            sent = sent && PQsendPrepare(m_conn, name.constData(), sql.constData(), int(st.parameters.size()), nullptr) == 1;
            roles << 1;
            preparing = true;
        } else {
            name = *it;
        }
        sent = sent && PQsendQueryPrepared(m_conn, name.constData(), int(values.size()), values.constData(),
                           nullptr, nullptr, 0) == 1;
    } else {
        sent = sent && PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr,
                           values.constData(), nullptr, nullptr, 0) == 1;
    }
    roles << 2;
    if (wrapText) {
        sent = sent && sendPlain(QStringLiteral("RELEASE SAVEPOINT hostdb_text"));
        roles << 0;
    }
    // The sync ends the pipeline and makes the server process it. It also marks how far an error
    // reaches: after one fails, the commands up to the sync are skipped and answered as aborted.
    sent = sent && PQpipelineSync(m_conn) == 1;
    PGresult *statement = nullptr;
    PGresult *firstError = nullptr;
    bool textReleased = true;
    // Each command answers with its result followed by a null, so one turn must consume both or
    // the roles would no longer line up.
    for (int i = 0; sent && i < roles.size(); ++i) {
        PGresult *r = PQgetResult(m_conn);
        const ExecStatusType status = PQresultStatus(r);
        const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
        if (roles[i] == 2) {
            statement = r;
        } else if (failed && status != PGRES_PIPELINE_ABORTED && !firstError && roles[i] == 0) {
            firstError = r;
        } else {
            PQclear(r); // a failed prepare shows again as the statement's error
        }
        // The last role is the release of the text's savepoint. If it failed or was skipped, the
        // savepoint is still open on the server.
        if (wrapText && i == roles.size() - 1 && failed)
            textReleased = false;
        // the end of this command's results
        while (PGresult *more = PQgetResult(m_conn))
            PQclear(more);
    }
    if (sent) {
        // the sync
        while (PGresult *r = PQgetResult(m_conn)) {
            // The sync has a result of its own, which must be read as well; libpq does not leave
            // pipeline mode while results are outstanding.
            const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (sync)
                break;
        }
    }
    PQexitPipelineMode(m_conn);
    // The name is recorded only if the statement ran. When the prepare worked but the statement
    // failed, the next attempt takes a new number, so the name left on the server does no harm.
    if (preparing) {
        const ExecStatusType status = statement ? PQresultStatus(statement) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            m_prepared.insert(st.sql, name);
    }
    // Tells runStatement() to roll back to the text's savepoint, which also brings the outer
    // transaction out of its aborted state.
    m_textOpen = wrapText && !textReleased;
    if (firstError) {
        // a queued command failed before the statement: that error is the text's
        if (statement)
            PQclear(statement);
        // When a command queued before the statement failed, the text's savepoint was skipped with
        // the rest, so a rollback to it would name a savepoint that is not there.
        m_textOpen = false;
        return firstError;
    }
    if (!sent && !statement)
        return nullptr;
    return statement;
}

// Builds the table with CREATE TABLE AS, which copies data but neither identity nor the wanted
// declared types, and then adds those with ALTER TABLE. run() puts a transaction or savepoint
// around this step unless the text has transaction words of its own, so a failing later part also
// removes the new table.
DbResult PgEngine::selectInto(
    const EngineStep &step, const Params &params, int *nextPositional, const QString &callerSql)
{
    const bool temporary = step.table.startsWith(QLatin1Char('#'));
    QString table = sqltok::quoteName(step.table.toLower());
    if (!temporary && !step.database.isEmpty())
        table = sqltok::quoteName(schemaName(step.database)) + QLatin1Char('.') + table;
    const PgStatement select = toPostgres(step.sql, false);
    PgStatement create = select;
    // The three values are filled in by one arg() call, so a "%1" inside the select, as in LIKE
    // '%1', is not taken for a place marker.
    create.sql = QStringLiteral("CREATE %1TABLE %2 AS %3")
                     .arg(temporary ? QStringLiteral("TEMP ") : QString(), table, select.sql);
    DbResult r = runStatement(create, params, nextPositional, nullptr, callerSql, false);
    if (!r.ok)
        return r;
    m_columns.clear();
    forgetPrepared();
    // what the select's columns come from: an identity copied when one table is read
    auto described = wrap(PQprepare(m_conn, "", select.sql.toUtf8().constData(), int(select.parameters.size()), nullptr));
    QStringList identityColumns;
    if (PQresultStatus(described.get()) == PGRES_COMMAND_OK) {
        auto d = wrap(PQdescribePrepared(m_conn, ""));
        if (PQresultStatus(d.get()) == PGRES_COMMAND_OK) {
            QSet<Oid> tables;
            for (int c = 0; c < PQnfields(d.get()); ++c)
                if (PQftable(d.get(), c) != 0)
                    tables.insert(PQftable(d.get(), c));
            // With columns from two or more tables no identity is carried over. Expression columns
            // report table 0 and find no row in the query below. The name kept is the result's,
            // since an alias is what the new table's column is called.
            if (tables.size() == 1) {
                for (int c = 0; c < PQnfields(d.get()); ++c) {
                    const QByteArray rel = QByteArray::number(PQftable(d.get(), c));
                    const QByteArray num = QByteArray::number(PQftablecol(d.get(), c));
                    const char *values[] = { rel.constData(), num.constData() };
                    auto id = wrap(PQexecParams(m_conn,
                        "SELECT attidentity <> '' FROM pg_attribute WHERE attrelid = $1::oid AND attnum = $2::int",
                        2, nullptr, values, nullptr, nullptr, 0));
                    if (PQresultStatus(id.get()) == PGRES_TUPLES_OK && PQntuples(id.get()) == 1
                        && PQgetvalue(id.get(), 0, 0)[0] == 't')
                        identityColumns << QString::fromUtf8(PQfname(d.get(), c));
                }
            }
        }
    }
    // the new table's columns: declared types of typed expressions, the pinyin order on text
    const QByteArray target = table.toUtf8();
    const char *values[] = { target.constData() };
    // The third field is true for text, char and varchar columns whose collation is not yet the
    // pinyin one; columns that already have it need no change.
    auto cols = wrap(PQexecParams(m_conn,
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
        "a.atttypid IN (25, 1042, 1043) AND a.attcollation <> "
        "(SELECT c.oid FROM pg_collation c JOIN pg_namespace n ON n.oid = c.collnamespace "
        " WHERE n.nspname = 'hostdb' AND c.collname = 'hostdb_pinyin') "
        "FROM pg_attribute a WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 "
        "AND NOT a.attisdropped ORDER BY a.attnum",
        1, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(cols.get()) != PGRES_TUPLES_OK)
        return failure(cols.get(), callerSql);
    QStringList alters;
    for (int c = 0; c < PQntuples(cols.get()); ++c) {
        const QString name = sqltok::quoteName(QString::fromUtf8(PQgetvalue(cols.get(), c, 0)));
        QString type = QString::fromUtf8(PQgetvalue(cols.get(), c, 1));
        bool retype = false;
        // Declared types go by position in the select list. An empty or absent entry leaves the
        // column with the type the server gave it.
        if (c < step.columnTypes.size() && !step.columnTypes[c].isEmpty()) {
            type = postgresType(step.columnTypes[c]);
            retype = true;
        }
        // A retyped text column counts even if its collation was right, because ALTER TYPE without
        // COLLATE puts the type's default collation back.
        const bool text = PQgetvalue(cols.get(), c, 2)[0] == 't'
            || (retype && kindOfDeclaredType(step.columnTypes[c]) == FieldKind::Text);
        if (text && type == QLatin1String("text") && retype && step.columnTypes[c].contains(QLatin1Char('(')))
            type = QStringLiteral("varchar(4000)");
        // For a column name with the type varchar(20) this yields ALTER COLUMN "name" TYPE
        // varchar(20) COLLATE hostdb.hostdb_pinyin USING "name"::varchar(20). The cast is spelled
        // out because not every change of type has an implicit one.
        if (text || retype)
            alters << QStringLiteral("ALTER COLUMN %1 TYPE %2%3 USING %1::%2")
                          .arg(name, type, text ? QStringLiteral(" COLLATE hostdb.hostdb_pinyin") : QString());
    }
    // PostgreSQL accepts an identity only on a NOT NULL column, and CREATE TABLE AS does not carry
    // that constraint over, so it is set first.
    for (const QString &c : std::as_const(identityColumns))
        alters << QStringLiteral("ALTER COLUMN %1 SET NOT NULL, ALTER COLUMN %1 ADD GENERATED BY DEFAULT AS IDENTITY")
                      .arg(sqltok::quoteName(c));
    if (!alters.isEmpty()) {
        // All changes go in one ALTER TABLE, so the server can apply them together instead of
        // going over the table once for each column.
        r = plain(QStringLiteral("ALTER TABLE %1 %2").arg(table, alters.join(QStringLiteral(", "))), callerSql);
        if (!r.ok)
            return r;
    }
    // A new identity starts at 1 although the copied rows already hold values. With false as the
    // last argument the next value is exactly the given one: a highest id of 41 makes it 42, and
    // an empty table makes it 1. pg_get_serial_sequence reads its first argument as an identifier,
    // hence the quoted name with doubled apostrophes, but takes the column name literally, hence
    // no quotes there.
    for (const QString &c : std::as_const(identityColumns)) {
        r = plain(QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), "
                                 "coalesce((SELECT max(%3) FROM %4), 0) + 1, false)")
                      .arg(QString(table).replace(QLatin1Char('\''), QStringLiteral("''")),
                          c, sqltok::quoteName(c), table),
            callerSql);
        if (!r.ok)
            return r;
    }
    // Makes the next lastInsertId() ask the server instead of returning the remembered id.
    m_insertSinceId = true;
    return DbResult::success();
}

} // namespace hostdb::pg

namespace hostdb {

// Packs a row's ctid into one number: the block above the low 16 bits, the offset within them.
// "(12,5)" becomes 12 * 65536 + 5 = 786437. A text without a comma gives -1, which no real address
// produces, since both parts are unsigned.
qint64 addressKey(const QString &tid)
{
    // "(block,offset)"
    const QString inner = tid.mid(1, tid.size() - 2);
    const int comma = int(inner.indexOf(QLatin1Char(',')));
    if (comma < 0)
        return -1;
    return (inner.left(comma).toLongLong() << 16) | (inner.mid(comma + 1).toLongLong() & 0xffff);
}

// The inverse of addressKey(): 786437 gives block 12 and offset 5, so "(12,5)". It expects a key
// made there; -1 has no address to go back to.
QString addressText(qint64 key)
{
    return QStringLiteral("(%1,%2)").arg(key >> 16).arg(key & 0xffff);
}

} // namespace hostdb
