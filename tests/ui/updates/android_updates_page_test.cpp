// The updates page on a scripted catalog and installer: the versions and their status, the failures that keep
// what was shown, the install that follows the installer's progress, and the copied-link notice that never
// hides a newer message.
#include "application/delivery_updates_controller.h"
#include "domain/links/public_web_address.h"
#include "fake_update_system.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/updates/android_release_card.h"
#include "presentation/updates/android_updates_page.h"
#include "scripted_http_client.h"
#include "task_runner.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

const QUrl kCatalog(u"https://releases.test/releases/windows.json"_s);

// Catalog address given to the controller and scripted on the HTTP client. Each test re-inserts
// its answer before clicking refresh, so the next read sees the new catalog.
QString installerUrl(int build) {
    // Download address of one build on publicWebHost(). The catalog lists it, the tests script
    // installer answers on it and compare the copied text to it, so all three agree; build 3 gives
    // ".../releases/Trevando-3.exe".
    return u"https://"_s + publicWebHost() + u"/releases/Trevando-%1.exe"_s.arg(build);
}

// Builds a catalog body from (build, installer bytes) pairs. Each release carries the hex SHA-256
// and byte size of the given bytes, so serving other bytes at its address fails verification. The
// first arg() fills %1 and %2, then size fills %3, then build fills both %4; {3, installer}
// becomes build 3, version "1.3.0". An empty list gives an empty releases array.
QByteArray catalogOf(std::initializer_list<std::pair<int, QByteArray>> releases) {
    QStringList items;
    for (const auto& [build, installer] : releases)
        items.append(uR"({"url":"%1","sha256":"%2","size":%3,"build":%4,"version":"1.%4.0"})"_s
                         .arg(installerUrl(build),
                              QString::fromLatin1(
                                  QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()))
                         .arg(installer.size())
                         .arg(build));
    // Wraps the joined items in the package object and encodes it as UTF-8, the form the scripted
    // answers take as body.
    return (uR"({"package":"com.zennara.trevando.windows","releases":[)"_s + items.join(u","_s) + u"]}"_s)
        .toUtf8();
}

// Owns the scripted network, the fake system, the texts handed to the copy callback and the
// delayed actions, so each test controls every input and every timer of the page.
struct PageFixture {
    ScriptedHttpClient http;
    FakeUpdateSystem system;
    QStringList copied;
    // Actions the controller asked to run later. They are stored and never run on their own; a
    // test ends a timed notice by calling one by hand.
    std::vector<std::function<void()>> scheduled;
    std::unique_ptr<AndroidUpdatesPage> page;

    AndroidUpdatesPage& open() {
        // The controller is passed to the page as a raw pointer. The fixture keeps no handle of
        // its own and reaches it afterwards only through page->controller().
        auto* controller = new DeliveryUpdatesController(http, system, kCatalog);
        // The delay is ignored; only the action is kept, so nothing timed happens unless the test
        // calls it.
        controller->setScheduler([this](std::chrono::milliseconds, std::function<void()> action) {
            scheduled.push_back(std::move(action));
        });
        page = std::make_unique<AndroidUpdatesPage>(controller, u"Dépôt Nord"_s, std::nullopt,
                                                    [this](const QString& text) { copied.append(text); });
        page->resize(560, 900);
        page->show();
        // Waits for the first catalog read to end before a test inspects the page.
        settle();
        return *page;
    }
    // Goes through the page, so it is valid only after open().
    DeliveryUpdatesController& controller() const { return *page->controller(); }
    void settle() {
        // The result of spinUntil is dropped, so a controller that stays busy fails at the
        // expectations that follow rather than here.
        spinUntil([this] { return !page->controller()->isBusy(); });
    }
};

} // namespace

TEST(AndroidUpdatesPage, ShowsTheNewestReleaseWithItsStatus) {
    PageFixture f;
    // 1572864 bytes is 1.5 × 1024 × 1024, which the size label shows as "1.5 Mo".
    const QByteArray installer(1572864, 'x');
    // Two releases, builds 1 and 3; the card must show build 3 alone.
    f.http.answers.insert(kCatalog, {.body = catalogOf({{1, "a"}, {3, installer}})});
    AndroidUpdatesPage& page = f.open();
    EXPECT_EQ(page.overview()->accountLabel()->text(), u"Non connecté"_s);
    EXPECT_EQ(page.overview()->installedLabel()->text(), u"Version installée : 1.0.0 (1)"_s);
    ASSERT_TRUE(page.releaseCard()->isVisible());
    EXPECT_TRUE(page.windowsHeading()->isVisible());
    EXPECT_EQ(page.releaseCard()->statusLabel()->text(), u"Mise à jour disponible"_s);
    EXPECT_EQ(page.releaseCard()->titleLabel()->text(), u"1.3.0 (3)"_s) << "the newest only";
    EXPECT_EQ(page.releaseCard()->sizeLabel()->text(), u"1.5 Mo"_s);
    EXPECT_TRUE(page.releaseCard()->installButton()->isEnabled());
    EXPECT_EQ(page.releaseCard()->accessibleName(), u"Version Windows"_s);

    // The installed build: nothing to install.
    f.http.answers.insert(kCatalog, {.body = catalogOf({{1, "a"}})});
    // The refresh goes through the button, so the click path to the controller is tested too.
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(page.releaseCard()->statusLabel()->text(), u"Installée sur cet appareil"_s);
    EXPECT_FALSE(page.releaseCard()->installButton()->isEnabled());
    EXPECT_EQ(page.releaseCard()->accessibleName(), u"Version installée"_s);

    // A failure keeps what was shown; an empty catalog shows no card.
    f.http.answers.insert(kCatalog, {.status = 503, .body = "down"});
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(page.messageLabel()->text(), u"Versions indisponibles. Réessayez."_s);
    EXPECT_TRUE(page.messageCard()->isVisible());
    EXPECT_TRUE(page.releaseCard()->isVisible());
    // An empty catalog read succeeds. It hides the earlier failure message as well as the heading
    // and card.
    f.http.answers.insert(kCatalog, {.body = catalogOf({})});
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    f.settle();
    EXPECT_FALSE(page.messageCard()->isVisible());
    EXPECT_FALSE(page.windowsHeading()->isVisible());
    EXPECT_FALSE(page.releaseCard()->isVisible());
}

TEST(AndroidUpdatesPage, InstallFollowsTheInstallerAndEndsOnItsOutcome) {
    PageFixture f;
    // 64 KiB installer, large enough that the download reports progress before it ends.
    const QByteArray installer(64 * 1024, 'y');
    f.http.answers.insert(kCatalog, {.body = catalogOf({{3, installer}})});
    AndroidUpdatesPage& page = f.open();

    // Refused: the message says so and the buttons come back.
    f.http.answers.insert(QUrl(installerUrl(3)), {.body = installer.left(100)});
    QStringList messages;
    bool lockedWhileBusy = true;
    // Records every message in order. lockedWhileBusy is ANDed over each busy notification, so a
    // single busy change with refresh or install enabled, or with no progress line, turns it false
    // for good.
    QObject::connect(&f.controller(), &DeliveryUpdatesController::changed, [&] {
        messages.append(f.controller().message());
        // The page has rendered this change already (it was connected first).
        if (f.controller().isBusy())
            lockedWhileBusy = lockedWhileBusy && !page.refreshButton()->isEnabled() &&
                              !page.releaseCard()->installButton()->isEnabled() &&
                              page.progressLine()->isVisible();
    });
    QTest::mouseClick(page.releaseCard()->installButton(), Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(lockedWhileBusy) << "no refresh and no second install while one runs";
    // The first notice is the download-and-verify step, before any message driven by the
    // installer's progress.
    EXPECT_EQ(messages.first(), u"Téléchargement et vérification du fichier…"_s);
    EXPECT_TRUE(messages.contains(u"Téléchargement de Trevando 1.3.0…"_s)) << "the installer's progress";
    EXPECT_EQ(page.messageLabel()->text(),
              u"Fichier téléchargé invalide (taille ou empreinte). Réessayez."_s);
    EXPECT_TRUE(page.releaseCard()->installButton()->isEnabled());

    // Interrupted: said so, and busy ends so that the user can retry.
    f.http.answers.insert(QUrl(installerUrl(3)), {.body = installer, .piece = 1024, .failAfter = 2048});
    QTest::mouseClick(page.releaseCard()->installButton(), Qt::LeftButton);
    f.settle();
    EXPECT_EQ(page.messageLabel()->text(), u"Téléchargement interrompu. Réessayez."_s);

    // Verified: started, and the application ends while the page stays busy.
    f.http.answers.insert(QUrl(installerUrl(3)), {.body = installer});
    QTest::mouseClick(page.releaseCard()->installButton(), Qt::LeftButton);
    // No settle here: the controller stays busy after starting the installer, so the test waits on
    // the fake system's exit code instead.
    ASSERT_TRUE(spinUntil([&] { return f.system.exitCode.has_value(); }));
    EXPECT_EQ(*f.system.exitCode, 0);
    // value(1) is the second start argument. QStringList::value returns an empty string when it is
    // absent, so a missing argument fails the comparison instead of crashing.
    EXPECT_EQ(f.system.started.value(1), u"/SILENT"_s);
    EXPECT_TRUE(f.controller().isBusy());
    EXPECT_EQ(page.messageLabel()->text(),
              u"Fichier vérifié. Installation : Trevando va se fermer puis redémarrer…"_s);
}

TEST(AndroidUpdatesPage, CopiedLinkNoticeNeverHidesANewerMessage) {
    PageFixture f;
    // One-byte installer; only the copy path is exercised.
    f.http.answers.insert(kCatalog, {.body = catalogOf({{3, "z"}})});
    AndroidUpdatesPage& page = f.open();
    ASSERT_TRUE(page.releaseCard()->copyButton()->isEnabled());
    QTest::mouseClick(page.releaseCard()->copyButton(), Qt::LeftButton);
    EXPECT_EQ(f.copied, QStringList{installerUrl(3)});
    EXPECT_EQ(page.messageLabel()->text(), u"Lien copié"_s);
    // A copy schedules exactly one action, the end of its notice. Calling it at once stands in for
    // the delay.
    ASSERT_EQ(f.scheduled.size(), 1u);
    f.scheduled.back()();
    EXPECT_FALSE(page.messageCard()->isVisible()) << "gone after its four seconds";

    // Copied while a download reports its progress: the progress stays once the notice ends.
    QTest::mouseClick(page.releaseCard()->copyButton(), Qt::LeftButton);
    // A 500 answer whose failure message replaces the notice before the notice's end runs.
    f.http.answers.insert(kCatalog, {.status = 500});
    QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
    f.settle();
    // Runs the last scheduled action, taken here as the copy notice's end. It must leave the newer
    // failure message in place.
    f.scheduled.back()();
    EXPECT_EQ(page.messageLabel()->text(), u"Versions indisponibles. Réessayez."_s);
}
