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
// A typed text ("12", "-3.5", " 4.25 ") as an amount; more than four decimals are rounded.
// Empty or not a number: nullopt.
std::optional<Money> parse(const QString &text);
// The value to bind into a money column (a double holding exactly the four decimals).
QVariant toVariant(Money value);
// "150", "93.75", "-25", "0.0001".
QString toText(Money value);

// numerator ÷ denominator rounded half away from zero; denominator != 0.
std::int64_t divRound(__int128 numerator, __int128 denominator);

// price × quantity ÷ 1000 (the piece price is per 1000 pieces), rounded to the money scale.
Money pieceWage(Money price, Money quantity);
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
// T := H_m × P_m + H_f × P_f + E, kept at eight decimals (the two products are exact).
__int128 timePool8(Money menHours, Money menRate, Money womenHours, Money womenRate, Money extra);
Money timePoolShare(__int128 pool8, std::int64_t onDuty);

// One short-time worker: attendance wage R ÷ D × chuqin and the deduction R − that.
struct ShortTime {
    Money cqgz = 0;
    Money qqkk = 0;
};
ShortTime shortTime(Money rx, Money defaultAttendance, Money chuqin);

} // namespace korvex::grademoney
