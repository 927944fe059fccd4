/*
 * Assembles the delivery screen: a top bar with the brand and global actions, above a workspace
 * made of a progress line, the scope selector, a refresh status and the workspace body. The page
 * takes ownership of the workspace. On every changed signal from the controller, render mirrors
 * its state into the actions, progress line, selector and refresh status. Scope choices, refresh,
 * sign-out, joining a team and opening updates are forwarded to the controller, the workspace or
 * the navigator. Construction renders once before starting the workspace; destruction disconnects
 * from the controller, then deletes the body before the workspace.
 */
#include "presentation/workspace/delivery_page.h"

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_top_bar.h"
#include "presentation/join/enter_delivery_invitation.h"
#include "presentation/login/trevando_brand.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"
#include "presentation/workspace/delivery_app_bar_actions.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_refresh_status.h"
#include "presentation/workspace/delivery_scope_selector.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Horizontal margin in pixels around the selector, refresh status and body. The progress line and
// the bar run edge to edge.
constexpr int workspaceMargin = 16;
constexpr int progressHeight = 2;
} // namespace

// The top bar's title area: shows the brand, compact when the area is narrow.
class DeliveryPage::TitleArea : public QWidget {
public:
    explicit TitleArea(TrevandoBrand* brand)
        : m_brand(brand) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(brand);
        // The area may shrink below the full brand: it then turns compact.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Never narrower than the logo's size, so the compact brand still fits.
        setMinimumWidth(TrevandoBrand::logoSize);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // Compact is chosen afresh on every resize, so widening the area brings the full brand
        // back.
        m_brand->setCompact(width() < compactBrandWidth);
        QWidget::resizeEvent(event);
    }

private:
    TrevandoBrand* m_brand;
};

DeliveryPage::DeliveryPage(DeliveryWorkspace* workspace, UpdatesPageFactory updatesPage, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_controller(workspace->controller())
    , m_updatesPage(std::move(updatesPage))
    , m_actions(new DeliveryAppBarActions)
    , m_brand(new TrevandoBrand(false)) {
    setObjectName(u"deliveryPage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // Reparenting ties the workspace's lifetime to this page. The destructor still deletes it
    // explicitly to fix the order relative to the body.
    m_workspace->setParent(this);

    auto* bar = new DeliveryTopBar(QString());
    bar->setObjectName(u"deliveryTopBar"_s);
    bar->setTitleWidget(new TitleArea(m_brand));
    bar->addAction(m_actions);
    // Without a factory there is no page to open, so the updates button stays disabled.
    m_actions->setUpdatesAvailable(bool(m_updatesPage));
    connect(m_actions, &DeliveryAppBarActions::updatesRequested, this, &DeliveryPage::openUpdates);
    connect(m_actions, &DeliveryAppBarActions::refreshRequested, this, &DeliveryPage::refresh);
    connect(m_actions, &DeliveryAppBarActions::signOutRequested, this, &DeliveryPage::signOut);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(buildWorkspace(), 1);

    connect(m_controller, &DeliveryController::changed, this, &DeliveryPage::render);
    // Rendering before start gives the bar, the selector and the status their first state before
    // the workspace begins.
    render();
    m_workspace->start();
}

DeliveryPage::~DeliveryPage() {
    // Nothing in flight may reach this page or the backend once it is gone.
    disconnect(m_controller, nullptr, this, nullptr);
    // The tabs read the controller until they go: they go first.
    delete m_body;
    // Deleted after the body, because the body's tabs were built from this workspace.
    delete m_workspace;
}

DeliverySignals* DeliveryPage::realtimeSignals() const {
    return m_workspace->realtimeSignals();
}

QWidget* DeliveryPage::buildWorkspace() {
    m_progress = new DeliveryProgressLine;
    m_progress->setObjectName(u"workspaceProgress"_s);
    m_progress->setFixedHeight(progressHeight);
    // Keeps its room while hidden, so the workspace does not jump at every refresh.
    QSizePolicy keepRoom = m_progress->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keepRoom);

    m_selector = new DeliveryScopeSelector;
    connect(m_selector, &DeliveryScopeSelector::scopeSelected, this,
            [this](const Record& scope) { m_controller->select(scope); });
    connect(m_selector, &DeliveryScopeSelector::shopOpenRequested, this,
            [this](const Record& shopRow) { m_controller->openShop(shopRow); });

    m_refreshStatus = new DeliveryRefreshStatus;
    m_body = new DeliveryWorkspaceBody(m_workspace);
    // The lambda drops the returned task. joinTeam guards itself against the page being destroyed
    // while it waits.
    connect(m_body, &DeliveryWorkspaceBody::joinRequested, this, [this] { joinTeam(); });

    auto* content = new QWidget;
    content->setObjectName(u"deliveryBody"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(workspaceMargin, 0, workspaceMargin, 0);
    column->setSpacing(4);
    column->addWidget(m_selector);
    column->addWidget(m_refreshStatus);
    column->addWidget(m_body, 1);

    auto* workspace = new QWidget;
    auto* stack = new QVBoxLayout(workspace);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_progress);
    stack->addWidget(content, 1);
    return workspace;
}

void DeliveryPage::render() {
    const DeliveryControllerState& state = m_controller->state();
    // Only the presence of a pending mutation matters here: it disables the bar's actions and
    // locks the scope selector.
    const bool pending = state.pendingMutation.has_value();
    m_actions->setBusy(state.busy);
    m_actions->setPendingMutation(pending);
    // The line keeps its room when hidden, so toggling it with busy does not shift the content.
    m_progress->setVisible(state.busy);
    m_selector->setState(state.scopes, state.shops, state.scope, !pending);
    m_refreshStatus->setState(state.refreshedAt, state.busy, state.accessVerified);
}

DeliveryWorkspaceHeader* DeliveryPage::header() const {
    // The header and the message label belong to the orders page inside the body; these accessors
    // reach through it.
    return m_body->ordersPage()->workspaceHeader();
}

QLabel* DeliveryPage::messageLabel() const {
    return m_body->ordersPage()->messageLabel();
}

void DeliveryPage::refresh() {
    // Asks the controller to refresh first, then tells this page's listeners that a refresh was
    // requested.
    m_controller->refresh();
    Q_EMIT refreshRequested();
}

void DeliveryPage::openUpdates() {
    Navigator* navigator = Navigator::of(this);
    // Does nothing without a factory or when no navigator is found for this widget.
    if (!m_updatesPage || !navigator)
        return;
    const std::optional<QString> email = m_workspace->userEmail();
    const std::optional<Record>& scope = m_controller->state().scope;
    // With no scope, or a scope whose store_name text is empty, the updates page gets "Aucune
    // boutique sélectionnée" as the shop name.
    QString storeName = scope ? textOf(*scope, u"store_name") : QString();
    if (storeName.isEmpty())
        storeName = u"Aucune boutique sélectionnée"_s;
    QWidget* page = m_updatesPage(storeName, email);
    // The factory may return null, in which case nothing is pushed. Otherwise the page is wrapped
    // in a route marker tagged as the updates route.
    if (page)
        navigator->push(new DeliveryRouteMarker(DeliveryRoute::updates, page));
}

void DeliveryPage::signOut() {
    m_workspace->signOut();
}

QCoro::Task<> DeliveryPage::joinTeam() {
    // The guarded pointer becomes null if the page is destroyed while the invitation flow is
    // awaited. Using m_controller after that would touch a deleted page.
    const QPointer<DeliveryPage> self(this);
    auto entering = enterDeliveryInvitation(this, m_workspace);
    co_await std::move(entering);
    if (!self)
        co_return;
    // The outcome of the invitation is not checked: once the flow ends and the page still exists,
    // the controller is always invalidated.
    m_controller->invalidate();
}
