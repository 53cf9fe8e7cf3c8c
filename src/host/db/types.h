#pragma once
// Basic value types of the host connection: results, field kinds, money.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace hostdb {

// SQL dialect the plug-in speaks on a connection. Chosen by the host when it opens the
// connection: Server = T-SQL (SQL Server, the default), Desktop = Access forms ("ACCESS").
enum class Dialect { Server, Desktop };

// One error currency for the database layer.
struct DbResult {
    bool ok = true;
    bool cancelled = false;     // third state: a confirmation was declined
    QString code;               // short machine code: "engine", "translate", "connect", "state", ...
    QString userMessage;        // text fit for a message box
    QString engineMessage;      // the engine's own error text
    QString statement;          // the failing statement as sent by the caller

    explicit operator bool() const { return ok; }
    static DbResult success() { return {}; }
    static DbResult failure(QString code, QString engineMessage, QString statement = {},
                            QString userMessage = {})
    {
        DbResult r;
        r.ok = false;
        r.code = std::move(code);
        r.engineMessage = std::move(engineMessage);
        r.statement = std::move(statement);
        r.userMessage = userMessage.isEmpty() ? r.engineMessage : std::move(userMessage);
        return r;
    }
    // "engine message\nstatement" - what tests print when a check fails.
    QString describe() const { return engineMessage + QStringLiteral("\n  in: ") + statement; }
};

// What a column holds, derived from its declared type in either dialect.
enum class FieldKind { Text, Integer, Float, Money, DateTime, Boolean, Blob, Unknown };

// Maps a declared type text ("varchar(20)", "money", "int", "COUNTER", "datetime", "bit",
// "ntext", "float", "numeric(18,2)", ...) to its kind. Case-insensitive.
FieldKind kindOfDeclaredType(const QString &declaredType);

struct ColumnInfo {
    QString name;
    QString declaredType;   // as written when the column was made, e.g. "varchar(20)", "money"
    FieldKind kind = FieldKind::Unknown;
    bool identity = false;  // IDENTITY(1,1) / COUNTER(1,1)
};

// Exact fixed-point value with 4 decimals, how money columns are handed out.
// Stored as ten-thousandths. Registered with QMetaType so that QVariant::toDouble(),
// toString() and comparisons work on it.
class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t tenThousandths) { Money m; m.m_units = tenThousandths; return m; }
    static Money fromDouble(double v);          // rounds half away from zero to 4 decimals
    static bool fromString(const QString &text, Money *out);  // "12.5", "-0.0001"; false if not a number
    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / 10000.0; }
    QString toString() const;                   // shortest exact text: "12.5", "3.3333", "0"
    friend constexpr bool operator==(Money a, Money b) { return a.m_units == b.m_units; }
    friend constexpr auto operator<=>(Money a, Money b) { return a.m_units <=> b.m_units; }

private:
    std::int64_t m_units = 0;
};

// Registers Money with QMetaType and its converters; called by Connection on first use.
void registerMetaTypes();

} // namespace hostdb

Q_DECLARE_METATYPE(hostdb::Money)
