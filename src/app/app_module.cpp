// The application module's entry: the host program loads this library, creates its QApplication and
// asks for the root view, which it places in its window.

#include "application/delivery_session.h"
#include "application/delivery_startup_state.h"
#include "application/delivery_updates_controller.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/secret_store.h"
#include "build_settings.h"
#include "data/backend_auth_port.h"
#include "data/delivery_bootstrap.h"
#include "data/delivery_pending_link.h"
#include "data/settings_preference_store.h"
#include "data/windows_updates.h"
#include "domain/startup/delivery_startup_diagnostics.h"
#include "platform/keychain_secret_store.h"
#include "presentation/login/delivery_auth_gate.h"
#include "presentation/login/login_page.h"
#include "presentation/login/password_recovery_page.h"
#include "presentation/startup/delivery_startup.h"
#include "presentation/updates/android_updates_page.h"
#include "presentation/workspace/delivery_page.h"

#include <QApplication>
#include <exception>

namespace {

// Startup initialises the process's one backend client; a second initialisation is skipped by the
// client itself.
class BackendClientInitializer : public DeliveryClientInitializer {
public:
    explicit BackendClientInitializer(BackendClient& client)
        : m_client(client) {}

    QCoro::Task<> initialize(QUrl url, QString key) override {
        try {
            QCoro::Task<> initialization = m_client.initialize(url, key);
            co_await std::move(initialization);
        } catch (const SecretStoreError&) {
            // The credential store could not be read: the client is ready, signed out.
        }
    }

private:
    BackendClient& m_client;
};

BackendOptions backendOptions() {
    BackendOptions options;
    options.secretStore = std::make_shared<KeychainSecretStore>(QStringLiteral("Trevando"));
    return options;
}

// The process's services, owned by the root view and so alive as long as any screen.
class ModuleServices : public QObject {
public:
    HttpClient http;
    BackendClient backend{&http, backendOptions()};
    BackendClientInitializer initializer{backend};
    DeliveryBootstrap bootstrap{QString::fromUtf8(TREVANDO_BACKEND_URL), http, initializer};
    // Shared with every workspace page (its pending operation and scope memory).
    std::shared_ptr<SettingsPreferenceStore> preferences =
        std::make_shared<SettingsPreferenceStore>(SettingsPreferenceStore::defaultPath());
    // The updates folder, the installer's launch and the application's exit.
    DeliveryUpdateSystem updateSystem;
};

// The updates page for a shop name and the signed-in address (none without a session).
QWidget* createUpdatesPage(ModuleServices* services, const QString& shopName,
                           const std::optional<QString>& email) {
    auto* controller =
        new DeliveryUpdatesController(services->http, services->updateSystem, windowsReleaseCatalogUrl());
    return new AndroidUpdatesPage(controller, shopName, email);
}

// The application frame's first page, built once startup has initialised the backend client.
QWidget* createSessionGate(ModuleServices* services) {
    std::shared_ptr<DeliveryAuthPort> auth = std::make_shared<BackendAuthPort>(&services->backend);
    DeliveryAuthGate::Screens screens;
    screens.login = [auth] { return new LoginPage(auth); };
    screens.recovery = [auth](std::function<void()> onSaved) {
        return new PasswordRecoveryPage(auth, std::move(onSaved));
    };
    screens.workspace = [services](const DeliveryWorkspaceIdentity& identity) {
        auto* workspace =
            new DeliveryWorkspace(&services->backend, services->preferences, identity.userId,
                                  {identity.workspaceId, identity.storeId, identity.invoiceNumber});
        return new DeliveryPage(workspace,
                                [services](const QString& storeName, const std::optional<QString>& email) {
                                    return createUpdatesPage(services, storeName, email);
                                });
    };
    return new DeliveryAuthGate(
        new DeliverySession(&services->backend.auth(), DeliveryPendingLink(services->preferences.get())),
        std::move(screens));
}

QWidget* createRootView() {
    auto* services = new ModuleServices;
    auto* state =
        new DeliveryStartupState([bootstrap = &services->bootstrap] { return bootstrap->initialize(); },
                                 DeliveryStartupDiagnostics::instance());
    auto* root = new DeliveryStartup(
        state, [services] { return createSessionGate(services); },
        [services] {
            return createUpdatesPage(services, QStringLiteral("Aucune boutique sélectionnée"), std::nullopt);
        });
    services->setParent(root);
    return root;
}

} // namespace

// Builds the root view for the host's window. The host owns the QApplication (it must exist) and the
// returned widget. The command-line arguments are handed over but not read. Returns nullptr when the
// view cannot be built.
extern "C" Q_DECL_EXPORT QWidget* trevando_create_view(int argc, char** argv) {
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    try {
        return createRootView();
    } catch (const std::exception&) {
        return nullptr;
    }
}
