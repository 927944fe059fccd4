/*
 * The supervision card: a title, an intro, one chip for each money state in
 * deliveryDashboardMoneyStates order, a couriers title, a note and the courier list. setState
 * shows the chips only to users who view money. It compares deliveries and couriers with the
 * previous call to skip recounting and relisting when neither changed. recolour repaints the chip
 * icons when the palette or style changes.
 */
#include "presentation/supervision/delivery_supervision_dashboard.h"

#include "domain/balance/delivery_supervision.h"
#include "presentation/balance/delivery_financial_color.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/delivery_glass_card.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/supervision/delivery_courier_list.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliverySupervisionDashboard::DeliverySupervisionDashboard(DeliveryAvatarLoader* loader, QWidget* parent)
    : QWidget(parent)
    , m_chipBox(new QWidget)
    , m_couriersTitle(deliveryTextLabel(u"dashboardCouriersTitle"_s, DeliveryTextStyle::titleSmall,
                                        DeliveryColorRole::onSurface))
    , m_list(new DeliveryCourierList(deliveryDashboardCourierText, loader)) {
    setObjectName(u"deliverySupervisionDashboard"_s);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(deliveryTextLabel(u"dashboardTitle"_s, DeliveryTextStyle::titleLarge,
                                        DeliveryColorRole::onSurface, u"Supervision de la boutique"_s));
    column->addWidget(deliveryTextLabel(u"dashboardIntro"_s, DeliveryTextStyle::bodyMedium,
                                        DeliveryColorRole::onSurfaceVariant,
                                        u"Suivez les livreurs et les confirmations. Une livraison déclarée, "
                                        u"une vente validée et un dépôt reçu sont "
                                        u"trois étapes distinctes."_s));
    auto* flow = new DeliveryFlowLayout(m_chipBox, 8);
    // m_chips[i] belongs to deliveryDashboardMoneyStates[i]; recolour and setState rely on this
    // order.
    for (DeliveryFinancialFilter filter : deliveryDashboardMoneyStates) {
        auto* chip =
            new DeliveryChip(DeliveryChip::Kind::action, deliveryFinancialFilterLabel(filter), m_chipBox);
        chip->setObjectName(u"moneyChip-"_s + deliveryFinancialFilterName(filter));
        chip->setIconSize(QSize(18, 18));
        // The filter is captured by value, so each chip emits its own state.
        connect(chip, &QPushButton::clicked, this, [this, filter] { Q_EMIT moneyFilterOpened(filter); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    // Hidden until setState says the user views money.
    m_chipBox->hide();
    column->addWidget(m_chipBox);
    column->addWidget(m_couriersTitle);
    column->addWidget(deliveryTextLabel(u"dashboardCouriersNote"_s, DeliveryTextStyle::bodySmall,
                                        DeliveryColorRole::onSurfaceVariant,
                                        u"Inclut les livreurs sans commande"_s));
    column->addWidget(m_list);
    connect(m_list, &DeliveryCourierList::courierOpened, this, &DeliverySupervisionDashboard::courierOpened);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DeliveryGlassCard(content));
    // Gives the chips their icons at construction; changeEvent does it again on theme changes.
    recolour();
}

void DeliverySupervisionDashboard::recolour() {
    // Each state's icon in its own colour, which depends on the theme in effect.
    const DeliveryTheme& theme = DeliveryTheme::current();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const DeliveryFinancialFilter filter = deliveryDashboardMoneyStates.at(std::size_t(i));
        m_chips.at(i)->setIcon(
            MaterialIcon::icon(deliveryFinancialIcon(filter), deliveryFinancialColor(filter, theme)));
    }
}

void DeliverySupervisionDashboard::changeEvent(QEvent* event) {
    // A palette or style change may mean a different theme, and so different icon colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        recolour();
    QWidget::changeEvent(event);
}

DeliverySupervisionDashboard::~DeliverySupervisionDashboard() = default;

void DeliverySupervisionDashboard::setState(const Records& deliveries, const std::optional<Records>& couriers,
                                            bool viewsMoney) {
    m_chipBox->setVisible(viewsMoney);
    // Records share their data: an unchanged snapshot compares equal at little cost.
    const bool rowsChanged = !m_rendered || !(m_rows == deliveries);
    // An absent directory and an empty one compare unequal, so moving between them relists.
    const bool couriersChanged = !m_rendered || m_couriers != couriers;
    m_rendered = true;
    if (viewsMoney && rowsChanged) {
        const auto counts = deliveryMoneyStateCounts(deliveries);
        for (qsizetype i = 0; i < m_chips.size(); ++i) {
            const DeliveryFinancialFilter filter = deliveryDashboardMoneyStates.at(std::size_t(i));
            m_chips.at(i)->setText(deliveryFinancialFilterLabel(filter) + u" · "_s +
                                   QString::number(counts.at(std::size_t(filter))));
        }
    }
    // Set on every call, whether or not the lines changed.
    m_couriersTitle->setText(deliveryActiveCouriersTitle(couriers));
    if (rowsChanged || couriersChanged) {
        // No empty text when there are couriers. An unknown directory and an empty one get
        // different messages.
        std::optional<QString> empty;
        if (!couriers)
            empty = u"Annuaire en cours de vérification."_s;
        else if (couriers->isEmpty())
            empty = u"Aucun livreur actif autorisé dans cette boutique."_s;
        m_list->setLines(deliveryCourierLines(couriers.value_or(Records()), deliveries), empty);
    }
    // Kept for the next call's comparison, after this render has used them.
    m_rows = deliveries;
    m_couriers = couriers;
}
