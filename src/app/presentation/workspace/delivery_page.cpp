#include "presentation/workspace/delivery_page.h"

#include "backend/backend_client.h"
#include "presentation/controls/delivery_top_bar.h"
#include "presentation/login/trevando_brand.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"
#include "presentation/workspace/delivery_app_bar_actions.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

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

DeliveryPage::DeliveryPage(BackendClient* backend, std::optional<QString> linkWorkspaceId,
                           std::optional<QString> linkStoreId, std::optional<QString> linkInvoiceNumber,
                           UpdatesPageFactory updatesPage, QWidget* parent)
    : QWidget(parent)
    , m_backend(backend)
    , m_linkWorkspaceId(std::move(linkWorkspaceId))
    , m_linkStoreId(std::move(linkStoreId))
    , m_linkInvoiceNumber(std::move(linkInvoiceNumber))
    , m_updatesPage(std::move(updatesPage))
    , m_actions(new DeliveryAppBarActions)
    , m_brand(new TrevandoBrand(false)) {
    setObjectName(u"deliveryPage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* bar = new DeliveryTopBar(QString());
    bar->setObjectName(u"deliveryTopBar"_s);
    bar->setTitleWidget(new TitleArea(m_brand));
    bar->addAction(m_actions);
    m_actions->setUpdatesAvailable(bool(m_updatesPage));
    connect(m_actions, &DeliveryAppBarActions::updatesRequested, this, &DeliveryPage::openUpdates);
    connect(m_actions, &DeliveryAppBarActions::refreshRequested, this, &DeliveryPage::refreshRequested);
    connect(m_actions, &DeliveryAppBarActions::signOutRequested, this, &DeliveryPage::signOut);

    // The workspace's place; it stays empty until the workspace is there.
    auto* body = new QWidget;
    body->setObjectName(u"deliveryBody"_s);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(body, 1);
}

DeliveryPage::~DeliveryPage() = default;

void DeliveryPage::openUpdates() {
    Navigator* navigator = Navigator::of(this);
    if (!m_updatesPage || !navigator)
        return;
    std::optional<QString> email;
    if (m_backend && m_backend->isInitialized()) {
        if (const std::optional<AuthUser> user = m_backend->auth().currentUser())
            email = user->email;
    }
    QWidget* page = m_updatesPage(u"Aucune boutique sélectionnée"_s, email);
    if (page)
        navigator->push(new DeliveryRouteMarker(DeliveryRoute::updates, page));
}

void DeliveryPage::signOut() {
    if (!m_backend || !m_backend->isInitialized())
        return;
    // The session is forgotten at once; the gate replaces this page on a later turn.
    m_backend->auth().signOut();
}
