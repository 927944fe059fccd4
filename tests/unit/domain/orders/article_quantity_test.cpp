/*
 * Checks that ArticleQuantity::format prints a count of thousandths as a comma decimal, with
 * trailing zeros dropped and no comma for whole values, with the sign kept, and at both qint64
 * extremes.
 */
#include "domain/orders/article_quantity.h"

#include <gtest/gtest.h>
#include <limits>

TEST(ArticleQuantity, Format) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},
        {1, "0,001"},
        {10, "0,01"},
        {100, "0,1"},
        {999, "0,999"},
        {1000, "1"},
        {1005, "1,005"},
        {1050, "1,05"},
        {2500, "2,5"},
        {3000, "3"},
        {1000000, "1000"},
        {1234567, "1234,567"},
        {-500, "-0,5"},
        {-1200, "-1,2"},
        {-3000, "-3"},
        {std::numeric_limits<qint64>::max(), "9223372036854775,807"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775,808"},
    };
    // Each failure prints its input: 1050 must read 1,05 and 3000 must read 3.
    for (const auto& [milliunits, expected] : cases)
        EXPECT_EQ(ArticleQuantity::format(milliunits).toStdString(), expected) << milliunits;
}
