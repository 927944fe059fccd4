#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BackendClient;
class DeliveryAppBarActions;
class DeliveryController;
class DeliveryProgressLine;
class DeliveryRefreshStatus;
class DeliveryRepository;
class DeliveryScopeSelector;
class DeliverySignals;
class DeliveryWorkspaceHeader;
class PreferenceStore;
class QLabel;
class TrevandoBrand;

// What the delivery page builds its workspace on, for one signed-in user.
struct DeliveryPageServices {
    // Session (e-mail, sign-out) and realtime notices; the workspace's reads go through it too
    // unless a repository is given.
    BackendClient* backend = nullptr;
    // Keeps the pending operation and the scope memory; none keeps them in memory only.
    std::shared_ptr<PreferenceStore> preferences;
    QString userId;
    // The workspace's reads and writes; none builds one on the backend client.
    std::shared_ptr<DeliveryRepository> repository;
};

/**
 * The signed-in user's page: the top bar with the product mark and the global commands (theme,
 * updates, refresh, sign-out) over the workspace. Created by the session gate for one user and
 * one invoice link (the three link values, each possibly none); another user or link gets a new
 * page. Signing out ends the session; the gate then shows the login screen.
 *
 * The page owns, for its whole life, the workspace's controller and its realtime signals. It
 * starts the controller at once, keeps the signals bound to the controller's current shop and
 * re-renders on every change of the controller; on destruction it closes the signals and disposes
 * of the controller, so no work in flight touches anything afterwards.
 */
class DeliveryPage : public QWidget {
    Q_OBJECT

public:
    // Builds the updates page for the current shop's name and the signed-in user's e-mail.
    using UpdatesPageFactory =
        std::function<QWidget*(const QString& storeName, const std::optional<QString>& email)>;

    static constexpr int compactBrandWidth = 160;

    DeliveryPage(DeliveryPageServices services, std::optional<QString> linkWorkspaceId,
                 std::optional<QString> linkStoreId, std::optional<QString> linkInvoiceNumber,
                 UpdatesPageFactory updatesPage = {}, QWidget* parent = nullptr);
    ~DeliveryPage() override;

    const std::optional<QString>& linkWorkspaceId() const { return m_linkWorkspaceId; }
    const std::optional<QString>& linkStoreId() const { return m_linkStoreId; }
    const std::optional<QString>& linkInvoiceNumber() const { return m_linkInvoiceNumber; }
    DeliveryAppBarActions* actions() const { return m_actions; }
    TrevandoBrand* brand() const { return m_brand; }
    DeliveryController* controller() const { return m_controller; }
    DeliverySignals* realtimeSignals() const { return m_signals; }
    DeliveryProgressLine* progressLine() const { return m_progress; }
    DeliveryScopeSelector* scopeSelector() const { return m_selector; }
    DeliveryRefreshStatus* refreshStatus() const { return m_refreshStatus; }
    DeliveryWorkspaceHeader* header() const { return m_header; }
    QLabel* messageLabel() const { return m_message; }
    // Where the workspace tabs go.
    QWidget* tabsPlace() const { return m_tabsPlace; }

Q_SIGNALS:
    // The refresh button was pressed (the controller has been asked to refresh).
    void refreshRequested();

private:
    class TitleArea;

    QWidget* buildWorkspace();
    void render();
    void refresh();
    void openUpdates();
    void signOut();

    DeliveryPageServices m_services;
    std::optional<QString> m_linkWorkspaceId;
    std::optional<QString> m_linkStoreId;
    std::optional<QString> m_linkInvoiceNumber;
    UpdatesPageFactory m_updatesPage;
    DeliveryController* m_controller;
    DeliverySignals* m_signals;
    DeliveryAppBarActions* m_actions;
    TrevandoBrand* m_brand;
    DeliveryProgressLine* m_progress = nullptr;
    DeliveryScopeSelector* m_selector = nullptr;
    DeliveryRefreshStatus* m_refreshStatus = nullptr;
    DeliveryWorkspaceHeader* m_header = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_tabsPlace = nullptr;
};
