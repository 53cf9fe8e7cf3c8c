#include "grademoney.h"

#include <cmath>

namespace korvex::grademoney {

std::int64_t divRound(__int128 numerator, __int128 denominator)
{
    return std::int64_t(divRound128(numerator, denominator));
}

__int128 divRound128(__int128 numerator, __int128 denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const bool negative = numerator < 0;
    const __int128 magnitude = negative ? -numerator : numerator;
    __int128 q = magnitude / denominator;
    if ((magnitude % denominator) * 2 >= denominator)
        ++q;
    return negative ? -q : q;
}

// Whole units above this are beyond the money range whatever the decimals (and the scaled
// value below stays far inside 128 bits).
constexpr __int128 kWholeLimit = kMoneyMax / kScale + 1;

std::optional<Money> parse(const QString &text, bool *outOfRange)
{
    if (outOfRange)
        *outOfRange = false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        ++i;
    }
    __int128 whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++digits) {
        // Past the money range further digits only make it larger.
        if (whole <= kWholeLimit)
            whole = whole * 10 + (t[i].unicode() - '0');
    }
    __int128 fraction = 0;
    __int128 fractionScale = 1;
    int fractionDigits = 0;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++fractionDigits) {
            if (fractionDigits < 18) {
                fraction = fraction * 10 + (t[i].unicode() - '0');
                fractionScale *= 10;
            }
        }
    }
    if (i != t.size() || digits + fractionDigits == 0)
        return std::nullopt;
    if (whole > kWholeLimit) {
        if (outOfRange)
            *outOfRange = true;
        return std::nullopt;
    }
    __int128 scaled = whole * kScale * fractionScale + fraction * kScale;
    const __int128 value = divRound128(negative ? -scaled : scaled, fractionScale);
    if (!fits(value)) {
        if (outOfRange)
            *outOfRange = true;
        return std::nullopt;
    }
    return Money(value);
}

std::optional<Money> fromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble() * double(kScale);
        // 2^63 is the first double beyond the range.
        if (!std::isfinite(d) || !(d > -9223372036854775808.0 && d < 9223372036854775808.0))
            return std::nullopt;
        return Money(std::llround(d));
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: {
        const __int128 v = __int128(value.toLongLong()) * kScale;
        return fits(v) ? std::optional<Money>(Money(v)) : std::nullopt;
    }
    case QMetaType::ULongLong: {
        const __int128 v = __int128(value.toULongLong()) * kScale;
        return fits(v) ? std::optional<Money>(Money(v)) : std::nullopt;
    }
    default:
        return parse(value.toString());
    }
}

QVariant toVariant(Money value) { return QVariant(double(value) / double(kScale)); }

QString toText(Money value)
{
    const bool negative = value < 0;
    // The magnitude in unsigned arithmetic: the lowest amount has no positive counterpart.
    const std::uint64_t m = negative ? std::uint64_t(0) - std::uint64_t(value) : std::uint64_t(value);
    QString text = QString::number(m / kScale);
    std::uint64_t frac = m % kScale;
    if (frac) {
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        text += u'.' + f;
    }
    return negative ? u'-' + text : text;
}

Money pieceWage(Money price, Money quantity)
{
    // price and quantity at 1e4 each: the product is at 1e8; ÷ 1000 and back to 1e4.
    return divRound(__int128(price) * quantity, __int128(kScale) * 1000);
}

std::optional<Money> PieceWageSum::value() const
{
    const __int128 v = divRound128(m_sum8, __int128(kScale) * 1000);
    return fits(v) ? std::optional<Money>(Money(v)) : std::nullopt;
}

Money mulDiv(Money a, Money b, Money c) { return divRound(__int128(a) * b, __int128(c)); }

Shares shares(Money vacancyWage, Money timePool, std::int64_t onDuty)
{
    Shares s;
    s.jjft = divRound(vacancyWage, onDuty);
    s.jsft = divRound(timePool, onDuty);
    return s;
}

__int128 timePool8(Money menHours, Money menRate, Money womenHours, Money womenRate, Money extra)
{
    // Two products of the largest amounts exceed 128 bits together: a sum that does not fit is
    // held at 2^126 (with its sign), far beyond any amount, so that its share does not fit either.
    const __int128 men = __int128(menHours) * menRate, women = __int128(womenHours) * womenRate;
    __int128 sum = 0;
    if (__builtin_add_overflow(men, women, &sum) || __builtin_add_overflow(sum, __int128(extra) * kScale, &sum))
        return men > 0 ? (__int128(1) << 126) : -(__int128(1) << 126);
    return sum;
}

Money timePoolShare(__int128 pool8, std::int64_t onDuty)
{
    return divRound(pool8, __int128(onDuty) * kScale);
}

ShortTime shortTime(Money rx, Money defaultAttendance, Money chuqin)
{
    ShortTime s;
    s.cqgz = mulDiv(rx, chuqin, defaultAttendance);
    // Subtracting the rounded wage keeps cqgz + qqkk equal to rx: 100 at 4 of 6 gives 66.6667 and
    // 33.3333.
    s.qqkk = rx - s.cqgz;
    return s;
}

} // namespace korvex::grademoney
