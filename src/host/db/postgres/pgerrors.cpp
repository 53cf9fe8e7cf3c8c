/*
 * Maps a PostgreSQL error, given as SQLSTATE and message, to a DbResult failure with a code and a
 * text in SQL Server or Access wording. The SQLSTATE alone picks the code; the dialect only
 * changes the wording of some texts. Names that go into a text are cut out of the server's own
 * message by a regular expression, so they depend on how that message quotes them. Nothing is kept
 * between calls but the constant patterns.
 */
#include "pgerrors.h"

#include <QRegularExpression>

namespace hostdb::pg {

namespace {

// The first "quoted" name of a PostgreSQL message (relation "f_jijm" does not exist).
QString quotedName(const QString &message, int which = 0)
{
    static const QRegularExpression re(QStringLiteral("\"([^\"]*)\""));
    auto it = re.globalMatch(message);
    // `which` counts from 0: for `column "a" of relation "b" already exists`, 0 gives a and 1
    // gives b.
    for (int i = 0; it.hasNext(); ++i) {
        const auto m = it.next();
        if (i == which)
            return m.captured(1);
    }
    // With too few quoted names the result is empty, and the caller's text then shows '' in that
    // place.
    return {};
}

} // namespace

DbResult serverError(const QString &sqlState, const QString &message, const QString &callerSql,
    Dialect dialect)
{
    const bool desktop = dialect == Dialect::Desktop;
    // The code stays "engine" unless a branch sets another one, so errors in the statement or its
    // data differ only in their text.
    QString code = QStringLiteral("engine");
    QString text;
    if (sqlState == QLatin1String("55P03")) {
        code = QStringLiteral("locked");
        text = desktop ? QStringLiteral("Could not update; currently locked.")
                       : QStringLiteral("Lock request time out period exceeded.");
    } else if (sqlState == QLatin1String("57014")) {
        code = QStringLiteral("interrupted");
        text = QStringLiteral("Query was cancelled by user.");
    } else if (sqlState == QLatin1String("40P01")) {
        code = QStringLiteral("deadlock");
        text = QStringLiteral("Transaction was deadlocked on lock resources with another process and "
                              "has been chosen as the deadlock victim. Rerun the transaction.");
    } else if (sqlState == QLatin1String("40001")) {
        code = QStringLiteral("conflict");
        text = QStringLiteral("Snapshot isolation transaction aborted due to update conflict.");
    } else if (sqlState.startsWith(QLatin1String("08"))) {
        // The whole class 08 is matched by its prefix, since its states all report connection
        // trouble. The server's message passes through unchanged.
        code = QStringLiteral("connect");
        text = message;
    } else if (sqlState == QLatin1String("22001")) {
        text = desktop ? QStringLiteral("The field is too small to accept the amount of data you "
                                        "attempted to add. Try inserting or pasting less data.")
                       : QStringLiteral("String or binary data would be truncated.");
    } else if (sqlState == QLatin1String("42P01")) {
        text = desktop ? QStringLiteral("The Microsoft Access database engine cannot find the input "
                                        "table or query '%1'.")
                             .arg(quotedName(message))
                       : QStringLiteral("Invalid object name '%1'.").arg(quotedName(message));
    } else if (sqlState == QLatin1String("42703")) {
        QString name = quotedName(message);
        // A qualified name is cut to the part after its last dot: o.f_name is reported as f_name.
        if (name.contains(QLatin1Char('.')))
            name = name.section(QLatin1Char('.'), -1);
        text = QStringLiteral("Invalid column name '%1'.").arg(name);
    } else if (sqlState == QLatin1String("42P07")) {
        text = QStringLiteral("There is already an object named '%1' in the database.")
                   .arg(quotedName(message));
    } else if (sqlState == QLatin1String("42701")) {
        // The second quoted name fills in the table; it stays empty when the message quotes the
        // column alone.
        text = QStringLiteral("Column names in each table must be unique. Column name '%1' in table "
                              "'%2' is specified more than once.")
                   .arg(quotedName(message), quotedName(message, 1));
    } else if (sqlState == QLatin1String("23505")) {
        text = QStringLiteral("Violation of UNIQUE KEY constraint '%1'. Cannot insert duplicate key.")
                   .arg(quotedName(message));
    } else if (sqlState == QLatin1String("23502")) {
        text = QStringLiteral("Cannot insert the value NULL into column '%1'; column does not allow "
                              "nulls. INSERT fails.")
                   .arg(quotedName(message));
    } else if (sqlState == QLatin1String("22012")) {
        text = QStringLiteral("Divide by zero error encountered.");
    } else if (sqlState == QLatin1String("22003")) {
        text = QStringLiteral("Arithmetic overflow error converting expression to data type int.");
    } else if (sqlState == QLatin1String("22P02") || sqlState == QLatin1String("22007")
        || sqlState == QLatin1String("22008")) {
        // The pattern relies on the English message. The type part allows blanks for names such as
        // "double precision", and the greedy value part runs to the last quote, so a value that
        // itself contains quotes is kept whole.
        static const QRegularExpression re(
            QStringLiteral("invalid input syntax for type ([a-z ]+): \"(.*)\"$"));
        const auto m = re.match(message);
        // Access has one text for all these states. For the server the type named in the message
        // decides, and a message of another form, such as a date field out of range, is passed on
        // as it came.
        if (desktop)
            text = QStringLiteral("Data type mismatch in criteria expression.");
        else if (m.hasMatch() && m.captured(1).startsWith(QLatin1String("timestamp")))
            text = QStringLiteral("Conversion failed when converting date and/or time from character "
                                  "string.");
        else if (m.hasMatch() && m.captured(1) == QLatin1String("numeric"))
            text = QStringLiteral("Error converting data type varchar to numeric.");
        else if (m.hasMatch())
            text = QStringLiteral("Conversion failed when converting the varchar value '%1' to data "
                                  "type int.")
                       .arg(m.captured(2));
        else
            text = message;
    } else if (sqlState == QLatin1String("3F000")) {
        // Schemas stand for the databases here, so a missing schema is reported as a missing
        // database.
        text = QStringLiteral("Database '%1' does not exist. Make sure that the name is entered "
                              "correctly.")
                   .arg(quotedName(message));
    } else {
        text = message;
    }
    return DbResult::failure(code, text, callerSql);
}

} // namespace hostdb::pg
