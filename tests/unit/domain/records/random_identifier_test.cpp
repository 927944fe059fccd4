#include "domain/records/random_identifier.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RandomIdentifier, IsLowerCaseVersion4WithRfcVariant) {
    static const QRegularExpression shape(
        u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    for (int i = 0; i < 500; ++i) {
        const QString id = randomIdentifier();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    }
}

TEST(RandomIdentifier, RandomBitsVaryAcrossEveryPosition) {
    // Each of the 30 free hex positions must take several values over many draws; a stuck byte
    // (for instance one left zero by a short fill) shows up as a constant position.
    constexpr int draws = 400;
    QList<QSet<QChar>> seen(36);
    QSet<QString> ids;
    for (int i = 0; i < draws; ++i) {
        const QString id = randomIdentifier();
        ids.insert(id);
        for (int p = 0; p < id.size(); ++p)
            seen[p].insert(id.at(p));
    }
    EXPECT_EQ(ids.size(), draws);
    for (int p = 0; p < 36; ++p) {
        if (p == 8 || p == 13 || p == 18 || p == 23 || p == 14)
            continue; // dashes and the version digit
        const qsizetype expected = p == 19 ? 4 : 16;
        EXPECT_EQ(seen[p].size(), expected) << "position " << p;
    }
}
