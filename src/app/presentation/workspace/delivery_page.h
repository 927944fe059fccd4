#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class DeliveryAppBarActions;
class DeliveryController;
class DeliveryProgressLine;
class DeliveryRefreshStatus;
class DeliveryScopeSelector;
class DeliverySignals;
class DeliveryWorkspace;
class DeliveryWorkspaceBody;
class DeliveryWorkspaceHeader;
class QLabel;
class TrevandoBrand;

/**
 * The signed-in user's page: the top bar with the product mark and the global commands (theme,
 * updates, refresh, sign-out) over the workspace. Created by the session gate for one user and
 * one invoice link; another user or link gets a new page. Signing out ends the session; the gate
 * then shows the login screen.
 *
 * The page takes the workspace (controller, realtime signals, session) for its whole life, starts
 * it at once and re-renders on every change of its controller; the workspace goes with the page.
 */
class DeliveryPage : public QWidget {
    Q_OBJECT

public:
    // Builds the updates page for the current shop's name and the signed-in user's e-mail.
    using UpdatesPageFactory =
        std::function<QWidget*(const QString& storeName, const std::optional<QString>& email)>;

    static constexpr int compactBrandWidth = 160;

    DeliveryPage(DeliveryWorkspace* workspace, UpdatesPageFactory updatesPage = {},
                 QWidget* parent = nullptr);
    ~DeliveryPage() override;

    DeliveryWorkspace* workspace() const { return m_workspace; }
    DeliveryAppBarActions* actions() const { return m_actions; }
    TrevandoBrand* brand() const { return m_brand; }
    DeliveryController* controller() const { return m_controller; }
    DeliverySignals* realtimeSignals() const;
    DeliveryProgressLine* progressLine() const { return m_progress; }
    DeliveryScopeSelector* scopeSelector() const { return m_selector; }
    DeliveryRefreshStatus* refreshStatus() const { return m_refreshStatus; }
    // The workspace tabs, with the orders tab.
    DeliveryWorkspaceBody* body() const { return m_body; }
    // The orders tab's header and the workspace message on it.
    DeliveryWorkspaceHeader* header() const;
    QLabel* messageLabel() const;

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
    // "Rejoindre avec une invitation": the entry dialog, the joining page, then a refresh that is not
    // swallowed by one already running, so a shop just joined appears at once.
    QCoro::Task<> joinTeam();

    DeliveryWorkspace* m_workspace;
    DeliveryController* m_controller;
    UpdatesPageFactory m_updatesPage;
    DeliveryAppBarActions* m_actions;
    TrevandoBrand* m_brand;
    DeliveryProgressLine* m_progress = nullptr;
    DeliveryScopeSelector* m_selector = nullptr;
    DeliveryRefreshStatus* m_refreshStatus = nullptr;
    DeliveryWorkspaceBody* m_body = nullptr;
};
