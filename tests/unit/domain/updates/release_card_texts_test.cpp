/*
 * Checks the texts shown on a release card: the status line chosen by comparing a release's build
 * with the installed one, the title, the size in megabytes with one decimal, and the
 * installed-version line.
 */
#include "domain/updates/release_card_texts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ReleaseCardTexts, StatusByBuild) {
    struct Case {
        qint64 release;
        qint64 installed;
        const char16_t* status;
    };
    // Equal builds mean installed, an installed build of 0 means none is installed, and otherwise
    // a higher release build offers an update while a lower one is a previous version.
    const Case cases[] = {
        {1, 1, u"Installée sur cet appareil"},
        {3, 0, u"Version publiée"},
        {3, 1, u"Mise à jour disponible"},
        {1, 2, u"Version précédente"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(androidReleaseStatusText(c.release, c.installed), QStringView(c.status))
            << c.release << " over " << c.installed;
}

TEST(ReleaseCardTexts, TitleSizeAndInstalledLine) {
    AndroidRelease release;
    release.version = u"1.2.0"_s;
    release.build = 3;
    EXPECT_EQ(androidReleaseTitle(release), u"1.2.0 (3)"_s);
    struct Case {
        qint64 bytes;
        const char16_t* text;
    };
    // Sizes are divided by 1048576 and shown with one decimal: 1100000 gives 1.049 and so "1.0",
    // 1153434 gives "1.1", and a single byte gives "0.0".
    const Case sizes[] = {
        {1048576, u"1.0 Mo"},   {1, u"0.0 Mo"},       {1572864, u"1.5 Mo"}, {314572800, u"300.0 Mo"},
        {99614720, u"95.0 Mo"}, {1100000, u"1.0 Mo"}, {1153434, u"1.1 Mo"},
    };
    for (const Case& c : sizes)
        EXPECT_EQ(androidReleaseSizeText(c.bytes), QStringView(c.text)) << c.bytes;
    EXPECT_EQ(installedVersionLine(u"1.0.0"_s, 1), u"Version installée : 1.0.0 (1)"_s);
}
