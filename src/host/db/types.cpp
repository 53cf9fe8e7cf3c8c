// Field kinds of declared types and the fixed-point money value.
#include "types.h"

#include <QMetaType>

#include <cmath>

namespace hostdb {

// Maps declared column types to field kinds and implements a money value held as a 64-bit count of
// ten-thousandths. The type name is lowered, cut at its length and run through tests in order, the
// first match deciding. Money is built from doubles or text, rounding half away from zero at the
// fourth decimal, and is printed from its integer units. The converters between Money and other
// types are registered with QMetaType by a static initialiser at load time, so QVariant can use
// them without a setup call.
FieldKind kindOfDeclaredType(const QString &declaredType)
{
    QString t = declaredType.trimmed().toLower();
    const int paren = t.indexOf(QLatin1Char('('));
    // "decimal(10, 2)" becomes "decimal"; the second trim handles a blank before the bracket, as
    // in "varchar (50)".
    if (paren >= 0)
        t = t.left(paren).trimmed();
    if (t.isEmpty())
        return FieldKind::Unknown;
    if (t == QLatin1String("money") || t == QLatin1String("smallmoney")
        || t == QLatin1String("currency"))
        return FieldKind::Money;
    if (t == QLatin1String("bit") || t == QLatin1String("bool") || t == QLatin1String("boolean")
        || t == QLatin1String("yesno") || t == QLatin1String("logical"))
        return FieldKind::Boolean;
    if (t == QLatin1String("datetime") || t == QLatin1String("date")
        || t == QLatin1String("smalldatetime") || t == QLatin1String("datetime2")
        || t == QLatin1String("time") || t == QLatin1String("timestamp"))
        return FieldKind::DateTime;
    // The substring test takes in bigint, smallint and also "int identity", which an exact
    // comparison would miss.
    if (t.contains(QLatin1String("int")) || t == QLatin1String("counter")
        || t == QLatin1String("autoincrement") || t == QLatin1String("long")
        || t == QLatin1String("byte") || t == QLatin1String("short"))
        return FieldKind::Integer;
    if (t == QLatin1String("float") || t == QLatin1String("real") || t == QLatin1String("double")
        || t == QLatin1String("decimal") || t == QLatin1String("numeric")
        || t == QLatin1String("number") || t == QLatin1String("single")
        || t == QLatin1String("double precision"))
        return FieldKind::Float;
    if (t.contains(QLatin1String("char")) || t.contains(QLatin1String("text"))
        || t == QLatin1String("memo") || t == QLatin1String("string")
        || t == QLatin1String("uniqueidentifier") || t == QLatin1String("sysname")
        || t == QLatin1String("xml"))
        return FieldKind::Text;
    if (t.contains(QLatin1String("binary")) || t == QLatin1String("blob")
        || t == QLatin1String("image") || t == QLatin1String("longbinary"))
        return FieldKind::Blob;
    return FieldKind::Unknown;
}

Money Money::fromDouble(double v)
{
    const double scaled = v * 10000.0;
    // NaN has to be caught first: it fails both range comparisons below, and casting it to an
    // integer is undefined.
    if (std::isnan(scaled))
        return {};
    // The bound lies a little under 2^63 (about 9.223e18), so the cast at the end cannot overflow;
    // infinities end up here too.
    if (scaled >= 9.2e18 || scaled <= -9.2e18) // beyond the range of the units: saturate
        return fromUnits(scaled > 0 ? INT64_MAX : INT64_MIN);
    // Round half away from zero; the small nudge absorbs binary representation error
    // (2.00005 is 2.0000499999... as a double).
    const double nudge = std::abs(scaled) * 1e-12;
    // For 2.00005 the scaled value is about 20000.5 and the nudge about 2e-8, so floor gives 20001
    // units, that is 2.0001.
    const double r
        = scaled >= 0 ? std::floor(scaled + 0.5 + nudge) : std::ceil(scaled - 0.5 - nudge);
    return fromUnits(static_cast<std::int64_t>(r));
}

bool Money::fromString(const QString &text, Money *out)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    int i = 0;
    bool negative = false;
    if (s[0] == QLatin1Char('-') || s[0] == QLatin1Char('+')) {
        negative = s[0] == QLatin1Char('-');
        ++i;
    }
    std::int64_t whole = 0;
    std::int64_t frac = 0;
    int fracDigits = 0;
    bool digits = false;
    bool roundUp = false;
    for (; i < s.size() && s[i].isDigit(); ++i) {
        digits = true;
        // Leaves room for one more digit, the scaling by 10000 and a rounding carry. Larger
        // numbers are refused here, not saturated as in fromDouble.
        if (whole > (INT64_MAX / 10000 - 9) / 10)
            return false;
        whole = whole * 10 + s[i].digitValue();
    }
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        for (; i < s.size() && s[i].isDigit(); ++i) {
            digits = true;
            // Four decimals are kept, the fifth decides the rounding and later ones are skipped:
            // "1.23456" gives 2345 and rounds up to 12346 units.
            if (fracDigits < 4) {
                frac = frac * 10 + s[i].digitValue();
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = s[i].digitValue() >= 5;
                ++fracDigits;
            }
        }
    }
    // Rejects "-" and "." but lets ".5" and "5." through.
    if (!digits)
        return false;
    // With an exponent the whole text is read again as a double, so "1e3" becomes 1000 and the
    // limits of fromDouble apply.
    if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok)
            return false;
        if (out)
            *out = fromDouble(d);
        return true;
    }
    if (i != s.size())
        return false;
    // Pads to four decimals: "1.5" has frac 5, which becomes 5000.
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    // The carry may reach the whole part: 0.99995 gives 9999 + 1 = 10000 units. The sign is
    // applied afterwards, so negative values round away from zero too.
    std::int64_t units = whole * 10000 + frac + (roundUp ? 1 : 0);
    if (out)
        *out = fromUnits(negative ? -units : units);
    return true;
}

QString Money::toString() const
{
    const bool negative = m_units < 0;
    // Negating INT64_MIN directly would overflow; adding 1 before the negation and again as
    // unsigned gives its magnitude.
    const std::uint64_t a = negative ? std::uint64_t(-(m_units + 1)) + 1 : std::uint64_t(m_units);
    QString text = QString::number(a / 10000);
    std::uint64_t frac = a % 10000;
    if (frac) {
        // Leading zeros must be restored before trailing ones are cut: 10500 units leave 500, then
        // "0500", then "05", giving "1.05".
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        text += QLatin1Char('.') + f;
    }
    if (negative)
        text.prepend(QLatin1Char('-'));
    return text;
}

void registerMetaTypes()
{
    // The static local makes repeated calls harmless: the converters are registered once.
    static const bool done = [] {
        qRegisterMetaType<Money>();
        QMetaType::registerConverter<Money, double>(&Money::toDouble);
        QMetaType::registerConverter<Money, QString>(&Money::toString);
        QMetaType::registerConverter<Money, qlonglong>(
            [](const Money &m) { return qlonglong(std::llround(m.toDouble())); });
        QMetaType::registerConverter<Money, int>(
            [](const Money &m) { return int(std::llround(m.toDouble())); });
        QMetaType::registerConverter<double, Money>(&Money::fromDouble);
        // Text that cannot be parsed yields a default Money, because fromString leaves its output
        // untouched on failure.
        QMetaType::registerConverter<QString, Money>([](const QString &s) {
            Money m;
            Money::fromString(s, &m);
            return m;
        });
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace hostdb

namespace {
// Money converts through QVariant from the moment the library is loaded.
const bool s_metaTypesRegistered = (hostdb::registerMetaTypes(), true);
} // namespace
