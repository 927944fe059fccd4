/*
 * Builds the balance page as a scroll area holding one centred column, at most 1100 px wide. The
 * column holds the title, the steps text, the courier selector, the period bar, the timezone line,
 * the notice card, the no-shop text, the converted summary and the footnote. setState pushes each
 * controller state into these children, showing or hiding them and setting texts only when they
 * differ. The courierChosen signals of the selector and the summary, and the bar's periodChosen,
 * leave as this panel's own signals.
 */
#include "presentation/balance/delivery_summary_panel.h"

#include "application/delivery_avatar_loader.h"
#include "domain/balance/delivery_balance.h"
#include "domain/balance/delivery_period_choice.h"
#include "domain/orders/delivery_rules.h"
#include "domain/scope/delivery_scope_rules.h"
#include "presentation/balance/delivery_courier_summary_selector.h"
#include "presentation/balance/delivery_period_bar.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/theme_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int contentMaximumWidth = 1100;
} // namespace

DeliverySummaryPanel::DeliverySummaryPanel(SourceFactory sources, DeliveryAvatarLoader* loader,
                                           QWidget* parent)
    : QScrollArea(parent)
    , m_sources(std::move(sources))
    , m_loader(loader)
    , m_title(
          deliveryTextLabel(u"summaryTitle"_s, DeliveryTextStyle::titleLarge, DeliveryColorRole::onSurface))
    , m_courier(new DeliveryCourierSummarySelector)
    , m_period(new DeliveryPeriodBar)
    , m_timezone(deliveryTextLabel(u"summaryTimezone"_s, DeliveryTextStyle::bodySmall,
                                   DeliveryColorRole::onSurfaceVariant))
    , m_noticeText(
          deliveryTextLabel(u"summaryNotice"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurface))
    , m_noShop(deliveryTextLabel(u"summaryNoShop"_s, DeliveryTextStyle::bodyMedium,
                                 DeliveryColorRole::onSurfaceVariant,
                                 u"Choisissez une boutique pour consulter son bilan."_s))
    , m_summary(new DeliveryConvertedSummary(loader)) {
    setObjectName(u"deliverySummaryPanel"_s);
    // The content follows the viewport's width, and with no horizontal scroll bar, long texts wrap
    // instead of scrolling sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 16, 16, 24);
    auto* holder = new QWidget;
    holder->setMaximumWidth(contentMaximumWidth);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The holder has stretch 1 and the side stretches 0. The holder grows up to its 1100 px
    // maximum, and any extra width goes to the stretches, which centre it.
    centre->addStretch(0);
    centre->addWidget(holder, 1);
    centre->addStretch(0);

    column->addWidget(m_title);
    column->addWidget(deliveryTextLabel(
        u"summarySteps"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
        u"1. Le livreur déclare la livraison.  2. Une personne autorisée valide les quantités.\n"
        u"3. Le livreur déclare les espèces encaissées.  4. Après remise, une personne autorisée confirme le dépôt reçu."_s));
    // The selector stays hidden until setState finds that the scope can supervise.
    m_courier->hide();
    column->addWidget(m_courier);
    column->addWidget(m_period);
    column->addWidget(m_timezone);

    auto* notice = new ThemeCard;
    m_notice = notice;
    notice->setObjectName(u"summaryNoticeCard"_s);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setSpacing(12);
    noticeRow->addWidget(MaterialIcon::label(u"info"_s, 22, DeliveryColorRole::primary), 0, Qt::AlignTop);
    noticeRow->addWidget(m_noticeText, 1);
    notice->contentLayout()->addLayout(noticeRow);
    notice->hide();
    column->addWidget(notice);
    m_noShop->hide();
    column->addWidget(m_noShop);
    column->addWidget(m_summary);
    m_summary->hide();
    column->addWidget(deliveryTextLabel(
        u"summaryFootnote"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant,
        u"Ventes opérationnelles : valeur TTC des produits livrés et confirmés, hors frais de facture. Ce "
        u"bilan ne "
        u"remplace pas le chiffre d’affaires comptable Orbisco. Un dépôt confirmé peut solder une vente d’un "
        u"autre "
        u"jour. Une annulation ne vaut ni retour de stock ni remboursement."_s));
    // The stretch keeps the items at the top when the content is shorter than the viewport.
    column->addStretch(1);
    setWidget(content);

    connect(m_courier, &DeliveryCourierSummarySelector::courierChosen, this,
            &DeliverySummaryPanel::courierChosen);
    connect(m_period, &DeliveryPeriodBar::periodChosen, this, &DeliverySummaryPanel::periodChosen);
    // Courier choices made inside the summary leave through the same courierChosen signal as the
    // selector's.
    connect(m_summary, &DeliveryConvertedSummary::courierChosen, this,
            [this](const QString& id) { Q_EMIT courierChosen(id); });
}

DeliverySummaryPanel::~DeliverySummaryPanel() = default;

void DeliverySummaryPanel::setState(const DeliveryControllerState& state) {
    // Supervision, decided from the scope, picks both the title and whether the courier selector
    // is shown.
    const bool supervises = canSuperviseDeliveries(state.scope);
    const QString title =
        supervises ? u"Bilan des ventes & remises"_s : u"Mon bilan : ventes validées, à déposer, dépôts"_s;
    if (m_title->text() != title)
        m_title->setText(title);

    // The courier of the balance: supervisors only.
    m_courier->setVisible(supervises);
    // The selector is fed only while it is shown.
    if (supervises)
        m_courier->setState(state.couriers, state.summaryCourier, state.busy);

    // The bar is disabled while the controller is busy, so no period change starts during a load.
    m_period->setState(deliveryBusinessDay(state.scope), deliveryPanelPeriod(state.summaryDay, state.summary),
                       !state.busy);
    const QString zone = deliveryTimezoneLine(state.summary, state.scope);
    if (m_timezone->text() != zone)
        m_timezone->setText(zone);
    // Without a notice the text is cleared as well as the card hidden.
    m_noticeText->setText(state.summaryNotice.value_or(QString()));
    m_notice->setVisible(state.summaryNotice.has_value());
    // Only without a shop: a period change empties the summary for a moment, and that is no reason to
    // tell the user to choose a shop.
    m_noShop->setVisible(!state.scope && !state.summary && !state.summaryNotice);

    // The summary is shown whenever a shop scope exists, even before its figures arrive.
    m_summary->setVisible(state.scope.has_value());
    if (state.scope) {
        const Record& scope = *state.scope;
        // The sources factory is called on every setState with the current scope, day and courier.
        m_summary->setState(
            deliverySummaryIdentity(scope, state.summaryDay, state.summaryCourier, state.refreshedAt),
            deliveryScopeKey(scope), m_sources(scope, state.summaryDay, state.summaryCourier),
            deliveryCourierPhotos(state.couriers));
    }
}
