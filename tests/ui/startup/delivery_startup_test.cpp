/*
 * Runs the whole startup against a local fake HTTP server that serves the runtime configuration,
 * and checks which screen DeliveryStartup shows at each stage. The fixture builds a
 * DeliveryBootstrap over the server's URL, an HttpClient and AcceptingClient. start() wraps
 * bootstrap->initialize in a DeliveryStartupState and hands it to a DeliveryStartup, together with
 * factories for the first page and the updates page. Each test scripts the server's answer on the
 * configuration path, then spins the event loop until the expected page appears. Diagnostic lines
 * are collected in lines so tests can check what was logged.
 */
#include "application/delivery_startup_state.h"
#include "backend/http_client.h"
#include "data/delivery_bootstrap.h"
#include "domain/startup/delivery_startup_diagnostics.h"
#include "fake_http_server.h"
#include "navigation/delivery_address_book.h"
#include "presentation/shell/delivery_app.h"
#include "presentation/shell/navigator.h"
#include "presentation/startup/delivery_startup.h"
#include "presentation/startup/startup_progress_indicator.h"
#include "presentation/startup/startup_recovery_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace backend_test;

namespace {

constexpr char configPath[] = "/functions/v1/zennara-runtime-config";

// Counts initialize calls and finishes at once; the tests use the count to see that the client is
// set up only after a configuration is accepted.
class AcceptingClient : public DeliveryClientInitializer {
public:
    QCoro::Task<> initialize(QUrl, QString) override {
        ++calls;
        co_return;
    }
    int calls = 0;
};

// The whole startup against a configuration server of the test's own.
class DeliveryStartupTest : public ::testing::Test {
protected:
    DeliveryStartupTest() {
        // Built in the constructor body because it needs the server's URL; server, http and client
        // are declared earlier, so they already exist.
        bootstrap = std::make_unique<DeliveryBootstrap>(server.url().toString(), http, client);
    }

    DeliveryStartup* start() {
        // The attempt is passed as a callable, so each retry calls bootstrap->initialize again.
        auto* state = new DeliveryStartupState([this] { return bootstrap->initialize(); }, diagnostics);
        root = std::make_unique<DeliveryStartup>(
            state, [] { return new QLabel(u"première page"_s); },
            [] { return new QLabel(u"mises à jour"_s); });
        root->resize(800, 600);
        root->show();
        return root.get();
    }

    // Replies 200 with a configuration whose key is null; the tests expect this to be logged as
    // runtime_invalid and to keep the recovery page.
    void refuse() {
        server.reply(
            "GET", configPath, 200,
            R"({"config":{"SUPABASE_URL":"https://elsewhere.test","SUPABASE_PUBLISHABLE_KEY":null}})");
    }

    FakeHttpServer server;
    HttpClient http;
    AcceptingClient client;
    std::unique_ptr<DeliveryBootstrap> bootstrap;
    QStringList lines;
    // Declared after lines, so the list its sink appends to already exists.
    DeliveryStartupDiagnostics diagnostics{[this](const QString& line) { lines.append(line); }};
    // Declared last, so it is destroyed first, before the diagnostics, bootstrap and server that
    // the startup uses.
    std::unique_ptr<DeliveryStartup> root;
};

// Looks up a button by object name and records a failure if it is missing, returning null in that
// case.
QPushButton* button(QWidget* page, const QString& name) {
    auto* found = page->findChild<QPushButton*>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
}

} // namespace

TEST_F(DeliveryStartupTest, ProgressThenRecoveryThatStaysThroughRetriesThenTheApplication) {
    QPointer<QTcpSocket> waiting;
    // The handler keeps the socket without answering, holding the request open so the test can see
    // the progress state.
    server.route("GET", configPath, [&](const FakeRequest&, QTcpSocket* socket) { waiting = socket; });
    DeliveryStartup* startup = start();

    ASSERT_TRUE(spinUntil([&] { return bool(waiting); }));
    ASSERT_TRUE(startup->progressIndicator());
    EXPECT_TRUE(startup->progressIndicator()->isVisible());
    EXPECT_FALSE(startup->recoveryPage());

    // A 503 on the held request is expected to show the recovery page with the service-unavailable
    // message and route.
    respond(waiting, 503, {});
    ASSERT_TRUE(spinUntil([&] { return startup->recoveryPage() != nullptr; }));
    StartupRecoveryPage* recovery = startup->recoveryPage();
    EXPECT_TRUE(recovery->isVisible());
    EXPECT_FALSE(startup->progressIndicator()->isVisible());
    EXPECT_EQ(recovery->findChild<QLabel*>(u"messageLabel"_s)->text(), u"Connexion au service indisponible.");
    EXPECT_EQ(DeliveryAddressBook::instance().current(), DeliveryRoute::serviceUnavailable);

    // The retry waits on a slow server: the recovery screen stays, without a progress indicator.
    waiting = nullptr;
    // Routes the retry's request to be held as well.
    server.route("GET", configPath, [&](const FakeRequest&, QTcpSocket* socket) { waiting = socket; });
    QTest::mouseClick(button(recovery, u"retryButton"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return bool(waiting); }));
    EXPECT_EQ(startup->recoveryPage(), recovery);
    EXPECT_TRUE(recovery->isVisible());
    EXPECT_FALSE(startup->progressIndicator()->isVisible());

    // The same refusal twice is logged once.
    refuse();
    // refuse() sets the reply for the next attempt, and respond answers the held request with the
    // same body, so two attempts fail in the same way.
    respond(waiting, 200,
            R"({"config":{"SUPABASE_URL":"https://elsewhere.test","SUPABASE_PUBLISHABLE_KEY":null}})");
    ASSERT_TRUE(spinUntil([&] { return !startup->state()->isAttemptRunning(); }));
    QTest::mouseClick(button(recovery, u"retryButton"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !startup->state()->isAttemptRunning(); }));
    EXPECT_EQ(startup->recoveryPage(), recovery);
    // Three failures give two lines: runtime_http for the 503, and a single runtime_invalid for
    // both identical refusals.
    EXPECT_EQ(lines, (QStringList{u"trevando_startup_failure:runtime_http"_s,
                                  u"trevando_startup_failure:runtime_invalid"_s}));
    EXPECT_EQ(client.calls, 0);

    // Success: the application frame replaces the startup frame, on its first page.
    server.reply("GET", configPath, 200,
                 R"({"config":{"SUPABASE_URL":")" + server.url().toString().toUtf8() +
                     R"(","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789abcdef"}})");
    QTest::mouseClick(button(recovery, u"retryButton"_s), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !startup->isStartupFrame(); }));
    EXPECT_EQ(client.calls, 1);
    EXPECT_FALSE(startup->recoveryPage());
    auto* first = qobject_cast<QLabel*>(startup->frame()->navigator()->rootPage());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(), u"première page");
    // Polled because the address book claim is released after the frame switch.
    ASSERT_TRUE(spinUntil([&] { return !DeliveryAddressBook::instance().current().has_value(); }))
        << "the recovery screen's claim is released";
}

TEST_F(DeliveryStartupTest, RecoveryScreenOpensTheUpdatesPageOnTop) {
    // The refusal is set before start(), so the very first attempt fails.
    refuse();
    DeliveryStartup* startup = start();
    ASSERT_TRUE(spinUntil([&] { return startup->recoveryPage() != nullptr; }));

    // The updates page is expected as a second page above the recovery page in the frame's
    // navigator.
    QTest::mouseClick(button(startup->recoveryPage(), u"updatesButton"_s), Qt::LeftButton);
    Navigator* navigator = startup->frame()->navigator();
    ASSERT_EQ(navigator->pages().size(), 2);
    auto* updates = navigator->topPage()->findChild<QLabel*>();
    ASSERT_TRUE(updates);
    EXPECT_EQ(updates->text(), u"mises à jour");
    ASSERT_TRUE(
        spinUntil([&] { return DeliveryAddressBook::instance().current() == DeliveryRoute::updates; }));
}
