// The exact amounts of the quality-grade allocation.
#include <gradeoutput/grademoney.h>

#include <gtest/gtest.h>

namespace gm = korvex::grademoney;

namespace {

// Dereferences the result of parse without a check, so it is for texts known to be amounts; a text
// that may be refused has to go through gm::parse itself.
gm::Money m(const char *text) { return *gm::parse(QString::fromLatin1(text)); }

TEST(GradeMoney, ParsesTypedAmountsExactly)
{
    // The integers count ten-thousandths: "12" is 120000 and "0.0001" is 1. A fifth decimal is
    // rounded, so 1.23456 becomes 12346 and 0.00005 becomes 1. Exponents, commas, a lone sign and
    // the full-width ６ give no value.
    const struct {
        const char *text;
        std::optional<gm::Money> value;
    } cases[] = {
        { "12", 120000 }, { " 4.5 ", 45000 }, { "-25", -250000 }, { "0.0001", 1 },
        { "0.00005", 1 }, { "1.23456", 12346 }, { "+3", 30000 }, { ".5", 5000 },
        { "", std::nullopt }, { "abc", std::nullopt }, { "1,5", std::nullopt }, { "-", std::nullopt },
        { "1e3", std::nullopt }, { "６", std::nullopt },
    };
    for (const auto &c : cases)
        EXPECT_EQ(gm::parse(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(GradeMoney, WhatDoesNotFitTheMoneyColumnsIsRefusedNotWrapped)
{
    const struct {
        const char *text;
        std::optional<gm::Money> value;
        bool outOfRange;
    } cases[] = {
        { "922337203685477.5807", gm::kMoneyMax, false },
        { "-922337203685477.5808", gm::kMoneyMin, false },
        { "922337203685477.5808", std::nullopt, true },
        { "922337203685477.58075", std::nullopt, true },   // rounds past the last one
        { "1000000000000000", std::nullopt, true },
        { "-1000000000000000", std::nullopt, true },
        { "99999999999999999999999999999999999999999", std::nullopt, true },
        { "18446744073709551616", std::nullopt, true },     // 2^64: wrapped to 0 before
        { "100000000000000.00001", gm::Money(1000000000000000000), false },
        { "12x", std::nullopt, false },
    };
    for (const auto &c : cases) {
        // The flag starts as the opposite of what is expected, so parse has to write it in every
        // case, for an amount that fits and for a text like "12x" too.
        bool outOfRange = !c.outOfRange;
        EXPECT_EQ(gm::parse(QString::fromUtf8(c.text), &outOfRange), c.value) << c.text;
        EXPECT_EQ(outOfRange, c.outOfRange) << c.text;
    }
    // The lowest amount has no positive counterpart in 64 bits, so its text cannot be made by
    // negating it first.
    EXPECT_EQ(gm::toText(gm::kMoneyMin), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(gm::toText(gm::kMoneyMax), QStringLiteral("922337203685477.5807"));
    // A stored value beyond the range is no amount either.
    EXPECT_EQ(gm::fromVariant(QVariant(1e300)), std::nullopt);
    // 2^62 fits a 64-bit integer as a whole number, but no longer once it is counted in
    // ten-thousandths.
    EXPECT_EQ(gm::fromVariant(QVariant(qint64(1) << 62)), std::nullopt);
}

TEST(GradeMoney, ThePieceWageOfSeveralGradesIsRoundedOnce)
{
    // 12.55 × 101 ÷ 1000 = 1.26755 and 10.05 × 99 ÷ 1000 = 0.99495: 2.2625, where rounding
    // each grade first gives 1.2676 + 0.9950 = 2.2626.
    gm::PieceWageSum sum;
    sum.add(m("12.55"), m("101"));
    sum.add(m("10.05"), m("99"));
    EXPECT_EQ(sum.value(), m("2.2625"));
    EXPECT_EQ(gm::pieceWage(m("12.55"), m("101")) + gm::pieceWage(m("10.05"), m("99")), m("2.2626"));
    // Negative halves round away from zero once, too.
    gm::PieceWageSum negative;
    negative.add(m("-12.55"), m("101"));
    EXPECT_EQ(negative.value(), m("-1.2676"));
    gm::PieceWageSum huge;
    // The product of the two largest amounts is close to 2^126. Divided by 1000 pieces it is still
    // far beyond a money value, so the sum has no value.
    huge.add(gm::kMoneyMax, gm::kMoneyMax);
    EXPECT_EQ(huge.value(), std::nullopt);
}

TEST(GradeMoney, TextsAndStoredValuesRoundTrip)
{
    EXPECT_EQ(gm::toText(m("93.75")), QStringLiteral("93.75"));
    EXPECT_EQ(gm::toText(m("-25")), QStringLiteral("-25"));
    EXPECT_EQ(gm::toText(m("0.0001")), QStringLiteral("0.0001"));
    // 33.3333 has no exact binary form, so the conversion has to round to the nearest
    // ten-thousandth.
    EXPECT_EQ(gm::fromVariant(QVariant(33.3333)), m("33.3333"));
    EXPECT_EQ(gm::fromVariant(QVariant(6)), m("6"));
    EXPECT_EQ(gm::fromVariant(QVariant()), std::nullopt);
    // The whole part of -0.0003 is zero and cannot carry the sign, so the sign has to survive the
    // conversion by itself.
    EXPECT_EQ(gm::fromVariant(gm::toVariant(m("-0.0003"))), m("-0.0003"));
}

TEST(GradeMoney, PieceWageAndShortTimeToTheLastDigit)
{
    // Price per 1000 pieces.
    EXPECT_EQ(gm::pieceWage(m("12"), m("500")), m("6"));
    EXPECT_EQ(gm::pieceWage(m("0.35"), m("3")), m("0.0011"));   // 0.00105 rounds up
    // R ÷ D × chuqin in exact decimals.
    const struct {
        // cqgz is rx ÷ d × chuqin and qqkk is the rest of rx: 125 ÷ 6 × 4.5 = 93.75 leaves 31.25.
        // Rounding 100 ÷ 3 before multiplying by 2 would give 66.6666, not 66.6667.
        const char *rx, *d, *chuqin, *cqgz, *qqkk;
    } cases[] = {
        { "150", "6", "3", "75", "75" },
        { "125", "6", "4.5", "93.75", "31.25" },
        { "100", "6", "1", "16.6667", "83.3333" },
        { "100", "3", "2", "66.6667", "33.3333" },
    };
    for (const auto &c : cases) {
        const gm::ShortTime s = gm::shortTime(m(c.rx), m(c.d), m(c.chuqin));
        EXPECT_EQ(s.cqgz, m(c.cqgz)) << c.rx << "/" << c.d << "*" << c.chuqin;
        EXPECT_EQ(s.qqkk, m(c.qqkk)) << c.rx << "/" << c.d << "*" << c.chuqin;
    }
}

TEST(GradeMoney, SharesOfTheBatchRoundHalfAwayFromZero)
{
    EXPECT_EQ(gm::shares(m("120"), 0, 4).jjft, m("30"));
    EXPECT_EQ(gm::shares(m("-100"), 0, 3).jjft, m("-33.3333"));
    // 0.0002 over 4 is 0.00005, exactly half of the smallest unit.
    EXPECT_EQ(gm::shares(m("0.0002"), 0, 4).jjft, m("0.0001"));
    EXPECT_EQ(gm::shares(m("-0.0002"), 0, 4).jjft, m("-0.0001"));
    // T = 7.5 × 18.3 + 4 × 16.25 + 10 = 212.25 over 3 workers.
    EXPECT_EQ(gm::timePoolShare(gm::timePool8(m("7.5"), m("18.3"), m("4"), m("16.25"), m("10")), 3),
              m("70.75"));
    // The largest amounts: beyond any share, never wrapped into a small or negative one.
    const __int128 huge = gm::timePool8(gm::kMoneyMax, gm::kMoneyMax, gm::kMoneyMax, gm::kMoneyMax, gm::kMoneyMax);
    EXPECT_FALSE(gm::fits(gm::divRound128(huge, __int128(1000) * gm::kScale)));
    // Two products of nearly 2^126 each almost fill a signed 128-bit integer. The range check
    // above would also pass for a large value wrapped into the negative, so the sign is checked
    // separately.
    EXPECT_GT(huge, 0);
    const __int128 low = gm::timePool8(gm::kMoneyMin, gm::kMoneyMax, gm::kMoneyMin, gm::kMoneyMax, 0);
    EXPECT_LT(low, 0);
    EXPECT_FALSE(gm::fits(gm::divRound128(low, __int128(1000) * gm::kScale)));
}

} // namespace
