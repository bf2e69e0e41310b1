#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <vector>

#include "util/number_text.hpp"
#include "util/numeric.hpp"
#include "util/safe_at.hpp"

namespace gatterbau {
namespace {

TEST(Numeric, ConversionsRefuseWhatNoInt64Holds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::optional<std::int64_t> trunc, round, exact;
    };
    const std::vector<Case> cases = {
        {2.5, 2, 3, std::nullopt},
        {-2.5, -2, -3, std::nullopt},
        {-0.0, 0, 0, 0},
        {7, 7, 7, 7},
        {1e300, std::nullopt, std::nullopt, std::nullopt},
        {9223372036854775808.0, std::nullopt, std::nullopt, std::nullopt},
        {-9223372036854775808.0, INT64_MIN, INT64_MIN, INT64_MIN},
        {nan, std::nullopt, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(truncToInt64(c.value), c.trunc) << c.value;
        EXPECT_EQ(roundToInt64(c.value), c.round) << c.value;
        EXPECT_EQ(exactInt64(c.value), c.exact) << c.value;
    }
    EXPECT_EQ(truncClamped(1e300, 0, 100), 100);
    EXPECT_EQ(truncClamped(-inf, 0, 100), 0);
    EXPECT_EQ(roundClamped(nan, 0, 100, 42), 42);
    EXPECT_EQ(roundClamped(49.5, 0, 100), 50);
}

TEST(Numeric, NumberTextIgnoresTheLocale) {
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(numberText(0.5), "0.5");
    EXPECT_EQ(numberText(3.0), "3");
    EXPECT_EQ(numberText(std::int64_t{-12}), "-12");
    EXPECT_EQ(fixedText(3.5, 2), "3.50");
    EXPECT_EQ(parseDouble("1.25"), 1.25);
    EXPECT_EQ(parseDouble("1,25"), std::nullopt);
    EXPECT_EQ(parseDouble("+-1"), std::nullopt);
    EXPECT_EQ(parseInt64("+17"), 17);
    EXPECT_EQ(parseInt64("17 "), std::nullopt);
    std::setlocale(LC_ALL, "C");
    if (!german) GTEST_SKIP() << "de_DE.UTF-8 not installed";
}

TEST(SafeAt, AnswersNoneOutsideTheList) {
    const std::vector<double> list = {4, 5};
    EXPECT_EQ(safeAt(list, -1), nullptr);
    EXPECT_EQ(safeAt(list, 2), nullptr);
    EXPECT_EQ(safeAt(list, std::numeric_limits<std::int64_t>::min()), nullptr);
    ASSERT_NE(safeAt(list, 0), nullptr);
    EXPECT_EQ(*safeAt(list, 0), 4);
    EXPECT_EQ(safeAt(std::vector<double>{}, 0), nullptr);
}

}  // namespace
}  // namespace gatterbau
