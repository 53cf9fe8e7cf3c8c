#pragma once
// Exact amounts for the quality-grade allocation: a money value is a whole number of
// ten-thousandths, as the money columns store it. Products and quotients are formed on the
// exact values and rounded once, half away from zero, to the fourth decimal.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace korvex::grademoney {

using Money = std::int64_t;                  // ten-thousandths
inline constexpr Money kScale = 10000;

// A stored value (money, number or text) as an amount; nullopt for null or no number.
std::optional<Money> fromVariant(const QVariant &value);
// The range of the money columns: ±922,337,203,685,477.5807, the ten-thousandths of a
// 64-bit number.
inline constexpr Money kMoneyMax = INT64_MAX;
inline constexpr Money kMoneyMin = INT64_MIN;
// Whether an exact amount (ten-thousandths) fits a money column.
constexpr bool fits(__int128 value) { return value >= kMoneyMin && value <= kMoneyMax; }

// A typed text ("12", "-3.5", " 4.25 ") as an amount; more than four decimals are rounded.
// Empty, not a number, or beyond the money range: nullopt (`outOfRange` tells the last apart).
std::optional<Money> parse(const QString &text, bool *outOfRange = nullptr);
// The value to bind into a money column (a double holding exactly the four decimals).
QVariant toVariant(Money value);
// "150", "93.75", "-25", "0.0001".
QString toText(Money value);

// numerator ÷ denominator rounded half away from zero; denominator != 0. The quotient must
// fit 64 bits (see divRound128 where it may not).
std::int64_t divRound(__int128 numerator, __int128 denominator);
__int128 divRound128(__int128 numerator, __int128 denominator);

// price × quantity ÷ 1000 (the piece price is per 1000 pieces), rounded to the money scale.
Money pieceWage(Money price, Money quantity);
// The piece wage of several grades, Σ price × quantity ÷ 1000, summed exactly and rounded
// once: add() each grade, then value() (nullopt when the sum does not fit a money column).
class PieceWageSum {
public:
    void add(Money price, Money quantity) { m_sum8 += __int128(price) * quantity; }
    std::optional<Money> value() const;

private:
    __int128 m_sum8 = 0; // at 1e8
};
// a × b ÷ c rounded to the money scale; c != 0 (c an amount too).
Money mulDiv(Money a, Money b, Money c);

// The allocation of one batch: C workers on duty, V the piece wage of the vacant posts,
// T the time-work pool; the shares every process output of the batch gets.
struct Shares {
    Money jjft = 0;   // V ÷ C
    Money jsft = 0;   // T ÷ C
};
// c > 0.
Shares shares(Money vacancyWage, Money timePool, std::int64_t onDuty);
// T := H_m × P_m + H_f × P_f + E, kept at eight decimals (the two products are exact; a sum
// beyond 128 bits is held at ±2^126).
__int128 timePool8(Money menHours, Money menRate, Money womenHours, Money womenRate, Money extra);
Money timePoolShare(__int128 pool8, std::int64_t onDuty);

// One short-time worker: attendance wage R ÷ D × chuqin and the deduction R − that.
struct ShortTime {
    Money cqgz = 0;
    Money qqkk = 0;
};
ShortTime shortTime(Money rx, Money defaultAttendance, Money chuqin);

} // namespace korvex::grademoney
