#include "presentation/workspace/delivery_page.h"

#include "application/delivery_controller.h"
#include "backend/backend_client.h"
#include "data/delivery_repository.h"
#include "data/delivery_signals.h"
#include "data/memory_preference_store.h"
#include "data/shared_delivery_scope_memory.h"
#include "data/shared_pending_mutation_store.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_theme.h"
#include "presentation/controls/delivery_top_bar.h"
#include "presentation/login/trevando_brand.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"
#include "presentation/workspace/delivery_app_bar_actions.h"
#include "presentation/workspace/delivery_refresh_status.h"
#include "presentation/workspace/delivery_scope_selector.h"
#include "presentation/workspace/delivery_workspace_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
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
        setMinimumWidth(TrevandoBrand::logoSize);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        m_brand->setCompact(width() < compactBrandWidth);
        QWidget::resizeEvent(event);
    }

private:
    TrevandoBrand* m_brand;
};

DeliveryPage::DeliveryPage(DeliveryPageServices services, std::optional<QString> linkWorkspaceId,
                           std::optional<QString> linkStoreId, std::optional<QString> linkInvoiceNumber,
                           UpdatesPageFactory updatesPage, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_linkWorkspaceId(std::move(linkWorkspaceId))
    , m_linkStoreId(std::move(linkStoreId))
    , m_linkInvoiceNumber(std::move(linkInvoiceNumber))
    , m_updatesPage(std::move(updatesPage))
    , m_actions(new DeliveryAppBarActions)
    , m_brand(new TrevandoBrand(false)) {
    setObjectName(u"deliveryPage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // The workspace's state and its sources, bound to the signed-in user for the page's whole life.
    if (!m_services.preferences)
        m_services.preferences = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<DeliveryRepository> repository = m_services.repository;
    if (!repository && m_services.backend)
        repository = std::make_shared<DeliveryRepository>(*m_services.backend);
    Q_ASSERT(repository);
    m_controller = new DeliveryController(
        std::move(repository),
        std::make_shared<SharedPendingMutationStore>(m_services.preferences, m_services.userId),
        std::make_shared<SharedDeliveryScopeMemory>(m_services.preferences, m_services.userId),
        m_linkWorkspaceId, m_linkStoreId, m_linkInvoiceNumber, this);
    RealtimeClient* realtime =
        m_services.backend && m_services.backend->isInitialized() ? &m_services.backend->realtime() : nullptr;
    m_signals = new DeliverySignals(
        realtime,
        [controller = QPointer(m_controller)] {
            if (controller)
                controller->invalidate();
        },
        this);

    auto* bar = new DeliveryTopBar(QString());
    bar->setObjectName(u"deliveryTopBar"_s);
    bar->setTitleWidget(new TitleArea(m_brand));
    bar->addAction(m_actions);
    m_actions->setUpdatesAvailable(bool(m_updatesPage));
    connect(m_actions, &DeliveryAppBarActions::updatesRequested, this, &DeliveryPage::openUpdates);
    connect(m_actions, &DeliveryAppBarActions::refreshRequested, this, &DeliveryPage::refresh);
    connect(m_actions, &DeliveryAppBarActions::signOutRequested, this, &DeliveryPage::signOut);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(buildWorkspace(), 1);

    // The signals follow the shop the controller is on; every change is rendered.
    connect(m_controller, &DeliveryController::changed, this,
            [this] { m_signals->bind(m_controller->state().scope); });
    connect(m_controller, &DeliveryController::changed, this, &DeliveryPage::render);
    render();
    // Not awaited: the first refresh shows up through changed().
    m_controller->start();
}

DeliveryPage::~DeliveryPage() {
    // Nothing in flight may reach this page or the backend once it is gone.
    disconnect(m_controller, nullptr, this, nullptr);
    m_signals->close();
    m_controller->dispose();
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
    m_header = new DeliveryWorkspaceHeader;

    m_message = new QLabel;
    m_message->setObjectName(u"workspaceMessage"_s);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    DeliveryTheme::styleText(m_message, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error);

    // The workspace tabs (orders, balance, supervision, map, team) take this place.
    m_tabsPlace = new QWidget;
    m_tabsPlace->setObjectName(u"deliveryTabsPlace"_s);
    auto* tabsLayout = new QVBoxLayout(m_tabsPlace);
    tabsLayout->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget;
    content->setObjectName(u"deliveryBody"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(workspaceMargin, 0, workspaceMargin, workspaceMargin);
    column->setSpacing(4);
    column->addWidget(m_selector);
    column->addWidget(m_refreshStatus);
    column->addWidget(m_header);
    column->addWidget(m_message);
    column->addWidget(m_tabsPlace, 1);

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
    const bool pending = state.pendingMutation.has_value();
    m_actions->setBusy(state.busy);
    m_actions->setPendingMutation(pending);
    m_progress->setVisible(state.busy);
    m_selector->setState(state.scopes, state.shops, state.scope, !pending);
    m_refreshStatus->setState(state.refreshedAt, state.busy, state.accessVerified);
    m_header->setState(state.scope, state.accessVerified, state.deliveries.size());
    m_message->setText(state.message.value_or(QString()));
    m_message->setVisible(state.message.has_value());
}

void DeliveryPage::refresh() {
    m_controller->refresh();
    Q_EMIT refreshRequested();
}

void DeliveryPage::openUpdates() {
    Navigator* navigator = Navigator::of(this);
    if (!m_updatesPage || !navigator)
        return;
    std::optional<QString> email;
    if (m_services.backend && m_services.backend->isInitialized()) {
        if (const std::optional<AuthUser> user = m_services.backend->auth().currentUser())
            email = user->email;
    }
    const std::optional<Record>& scope = m_controller->state().scope;
    QString storeName = scope ? textOf(*scope, u"store_name") : QString();
    if (storeName.isEmpty())
        storeName = u"Aucune boutique sélectionnée"_s;
    QWidget* page = m_updatesPage(storeName, email);
    if (page)
        navigator->push(new DeliveryRouteMarker(DeliveryRoute::updates, page));
}

void DeliveryPage::signOut() {
    if (!m_services.backend || !m_services.backend->isInitialized())
        return;
    // The session is forgotten at once; the gate replaces this page on a later turn.
    m_services.backend->auth().signOut();
}
