/*
 * Pins the short texts shown for values: Format turns minutes, seconds and scaled numbers into
 * strings, and ParamSummary::short_ builds one line from a block's params or gives nullopt. The
 * tables set odd inputs next to ordinary ones, because a double can hold NaN, infinity or a value
 * too large for an integer, which Format answers with a question mark.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/format.hpp"
#include "model/param_summary.hpp"

namespace gatterbau {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

// Rounding comes before wrapping: 1439.6 becomes 1440 and then 00:00. Halves round away from zero,
// so 90.5 is minute 91 and -0.5 is -1, one minute before midnight.
TEST(Format, ClockRoundsAndWrapsToOneDay) {
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},      {360, "06:00"},  {1320, "22:00"},  {1440, "00:00"},
        {1500, "01:00"},   {-1, "23:59"},   {-0.5, "23:59"},  {90.5, "01:31"},
        {1439.6, "00:00"}, {2880, "00:00"}, {-1440, "00:00"}, {-1441, "23:59"},
        {kNan, "?"},       {kInf, "?"},     {-kInf, "?"},     {1e300, "?"},
    };
    for (const auto& [minutes, text] : cases) EXPECT_EQ(Format::clock(minutes), text) << minutes;
}

// The unit is chosen from the unrounded value: 99.999 is still below 100 and shows as 100,00 s.
// Minutes and hours cut off the rest instead of rounding, so 125.7 gives 2:05 min. A negative
// value such as -150 stays in seconds.
TEST(Format, TimeSwitchesUnitAtOneHundredAndSixThousandSeconds) {
    const std::pair<double, const char*> cases[] = {
        {0, "0,00 s"},           {0.5, "0,50 s"},         {3, "3,00 s"},
        {-1.5, "-1,50 s"},       {-150, "-150,00 s"},       {99.994, "99,99 s"},     {99.999, "100,00 s"},
        {100, "1:40 min"},       {125.7, "2:05 min"},     {3599.9, "59:59 min"},
        {5999.9, "99:59 min"},   {6000, "1:40 h"},        {86400, "24:00 h"},
        {363599, "100:59 h"},    {kNan, "?"},             {kInf, "?"},
        {-kInf, "?"},            {1e300, "?"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Format::time(seconds), text) << seconds;
}

// The value is rounded to a whole number and the comma set afterwards: 1234 with 2 decimals is
// 12,34. A result of zero drops its sign, as for -0.4, and decimals of -3 count as 0. The places
// shown are capped, so 25 and 1000000000 decimals give the same zeros.
TEST(Format, NumShowsImpliedDecimalsWithAComma) {
    const struct {
        double value;
        std::int64_t decimals;
        const char* text;
    } cases[] = {
        {500, 0, "500"},    {2.5, 0, "3"},      {-2.5, 0, "-3"},   {-0.4, 0, "0"},
        {1234, 2, "12,34"}, {123, 1, "12,3"},   {7, 1, "0,7"},     {-5, 1, "-0,5"},
        {1000, 3, "1,000"}, {42, -3, "42"},     {kNan, 0, "?"},    {kInf, 2, "?"},
        {1e300, 0, "?"},    {1, 25, "0,00000000000000000000"},
        {5, 1000000000, "0,00000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format::num(c.value, c.decimals), c.text) << c.value;
}

TEST(ParamSummary, BlocksWithTheirInitials) {
    const std::map<BlockKind, const char*> expected = {
        {BlockKind::onDelay, "T 3,00 s"},
        {BlockKind::offDelay, "T 3,00 s"},
        {BlockKind::retentiveOnDelay, "T 3,00 s"},
        {BlockKind::intervalRelay, "T 2,00 s"},
        {BlockKind::stairwell, "T 10,00 s"},
        {BlockKind::multiSwitch, "T 10,00 s"},
        {BlockKind::pwm, "T 4,00 s"},
        {BlockKind::onOffDelay, "TH 2,00 s  TL 3,00 s"},
        {BlockKind::edgeIntervalRelay, "TH 1,00 s  TL 1,00 s"},
        {BlockKind::asyncPulse, "TH 1,00 s  TL 1,00 s"},
        {BlockKind::randomGenerator, "TH 5,00 s  TL 5,00 s"},
        {BlockKind::weeklyTimer, "06:00–22:00"},
        {BlockKind::yearlyTimer, "01.01.26 – 31.12.99"},
        {BlockKind::upDownCounter, "On 5  Off 0"},
        {BlockKind::frequencyTrigger, "On 9  Off 5"},
        {BlockKind::hoursCounter, "MI 0.01 h"},
        {BlockKind::analogThreshold, "On 500  Off 400"},
        {BlockKind::analogDiffTrigger, "On 500  Δ -100"},
        {BlockKind::analogComparator, "On 100  Off 50"},
        {BlockKind::analogAmplifier, "A 1.00  B 0"},
        {BlockKind::analogMath, "Prio HML"},
        {BlockKind::mathError, "→ ?"},
        {BlockKind::piController, "SP 500  KC 1.00"},
        {BlockKind::shiftRegister, "S1.8"},
    };
    // Runs through allBlockKinds and not just the table, so a kind without an entry is held to
    // having no summary.
    for (BlockKind kind : allBlockKinds()) {
        const auto summary = ParamSummary::short_(Block(kind, 0, 0, 1));
        const auto it = expected.find(kind);
        if (it == expected.end())
            EXPECT_EQ(summary, std::nullopt) << rawValue(kind);
        else
            EXPECT_EQ(summary, std::optional<std::string>(it->second)) << rawValue(kind);
    }
}

TEST(ParamSummary, StoredValuesAndOddOnes) {
    // With d1 at 0 a weeklyTimer moves on to the second pair of times; a negative time shows as
    // --:--, and a timer left without a time has no summary. Whole numbers are cut, not rounded:
    // 5.9 shows 5. A date is split by remainders and each part keeps the sign, so -20240229 reads
    // -29.-2.-24. For pr1 to pr3 the values 0, 1 and 2 print L, M and H, while 7 and NaN print a
    // question mark.
    const struct {
        BlockKind kind;
        std::map<std::string, double> params;
        std::optional<std::string> text;
    } cases[] = {
        {BlockKind::weeklyTimer, {{"d1", 0}, {"d2", 31}, {"on2", 480}, {"off2", -1}},
         "08:00–--:--"},
        {BlockKind::weeklyTimer, {{"d1", 1}, {"on1", -1}, {"off1", 1439}}, "--:--–23:59"},
        {BlockKind::weeklyTimer, {{"d1", 0}, {"d2", 0}, {"d3", 0}}, std::nullopt},
        {BlockKind::weeklyTimer,
         {{"d1", 1}, {"on1", -1}, {"off1", -1}, {"d2", 2}, {"on2", -5}, {"off2", -1}},
         std::nullopt},
        {BlockKind::weeklyTimer, {{"d1", 1}, {"on1", kNan}, {"off1", kNan}}, std::nullopt},
        {BlockKind::mathError, {{"ref", 3}}, "→ B003"},
        {BlockKind::mathError, {{"ref", 0}}, "→ ?"},
        {BlockKind::mathError, {{"ref", -2}}, "→ ?"},
        {BlockKind::mathError, {{"ref", 1e300}}, "→ ?"},
        {BlockKind::analogMath, {{"pr1", 0}, {"pr2", 0}, {"pr3", 2}}, "Prio LLH"},
        {BlockKind::analogMath, {{"pr1", 7}, {"pr2", kNan}, {"pr3", 1}}, "Prio ??M"},
        {BlockKind::analogAmplifier, {{"A", -2.5}, {"B", 10.7}}, "A -2.50  B 10"},
        {BlockKind::analogAmplifier, {{"A", kInf}, {"B", 1e300}}, "A ?  B ?"},
        {BlockKind::upDownCounter, {{"On", 5.9}}, "On 5  Off 0"},
        {BlockKind::hoursCounter, {{"MI", 100}}, "MI 100.00 h"},
        {BlockKind::yearlyTimer, {{"onD", 20240229}, {"offD", 0}}, "29.02.24 – 00.00.00"},
        {BlockKind::yearlyTimer, {{"onD", kNan}, {"offD", -20240229}},
         "??.??.?? – -29.-2.-24"},
        {BlockKind::onDelay, {{"T", 6000}}, "T 1:40 h"},
        {BlockKind::shiftRegister, {{"reg", 2}, {"out", 3}}, "S2.3"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Block block(cases[i].kind, 0, 0, 1);
        // Overwrites just the listed keys and leaves the rest at their initials, which is why
        // setting On to 5.9 still shows Off 0.
        for (const auto& [key, value] : cases[i].params) block.params[key] = value;
        EXPECT_EQ(ParamSummary::short_(block), cases[i].text) << i;
    }
}

}  // namespace
}  // namespace gatterbau
