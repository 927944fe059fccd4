#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class BackendClient;
class DeliveryAppBarActions;
class TrevandoBrand;

/**
 * The signed-in user's page: the top bar with the product mark and the global commands (theme,
 * updates, refresh, sign-out) over the workspace. Created by the session gate for one user and
 * one invoice link (the three link values, each possibly none); another user or link gets a new
 * page. Signing out ends the session; the gate then shows the login screen.
 */
class DeliveryPage : public QWidget {
    Q_OBJECT

public:
    // Builds the updates page for the current shop's name and the signed-in user's e-mail.
    using UpdatesPageFactory =
        std::function<QWidget*(const QString& storeName, const std::optional<QString>& email)>;

    static constexpr int compactBrandWidth = 160;

    DeliveryPage(BackendClient* backend, std::optional<QString> linkWorkspaceId,
                 std::optional<QString> linkStoreId, std::optional<QString> linkInvoiceNumber,
                 UpdatesPageFactory updatesPage = {}, QWidget* parent = nullptr);
    ~DeliveryPage() override;

    const std::optional<QString>& linkWorkspaceId() const { return m_linkWorkspaceId; }
    const std::optional<QString>& linkStoreId() const { return m_linkStoreId; }
    const std::optional<QString>& linkInvoiceNumber() const { return m_linkInvoiceNumber; }
    DeliveryAppBarActions* actions() const { return m_actions; }
    TrevandoBrand* brand() const { return m_brand; }

Q_SIGNALS:
    // The refresh button was pressed (the workspace reloads its data).
    void refreshRequested();

private:
    class TitleArea;

    void openUpdates();
    void signOut();

    BackendClient* m_backend;
    std::optional<QString> m_linkWorkspaceId;
    std::optional<QString> m_linkStoreId;
    std::optional<QString> m_linkInvoiceNumber;
    UpdatesPageFactory m_updatesPage;
    DeliveryAppBarActions* m_actions;
    TrevandoBrand* m_brand;
};
