/*
 * Puts a DeliveryMapView under a row of controls and above a card describing one chosen
 * destination. setDestinations stores the destinations and their resolutions, rebuilds the markers
 * from the grouped positions and refreshes the card; a marker click picks the first member of its
 * group through choose, which redraws the card. The zoom buttons stay disabled until the view
 * reports ready, and fitAll does nothing before that. m_services may be null: then the attribution
 * and directions links do nothing.
 */
#include "presentation/map/delivery_map_canvas.h"

#include "application/delivery_map_services.h"
#include "domain/orders/delivery_status_presentation.h"
#include "platform/delivery_desktop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/map/delivery_map_view.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Makes a tonal icon-only button whose tooltip is also its accessible name, since it shows no
// text.
QPushButton* iconButton(const QString& icon, const QString& tip, const QString& name, QWidget* parent) {
    auto* button = new DeliveryButton(DeliveryButton::Variant::tonal, icon, QString(), parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

DeliveryMapCanvas::DeliveryMapCanvas(DeliveryMapServices* services, DeliveryMapTiles* tiles,
                                     bool offerFullScreen, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_view(new DeliveryMapView(tiles, this))
    , m_zoomIn(iconButton(u"add"_s, u"Zoomer la carte"_s, u"deliveryMapZoomIn"_s, this))
    , m_zoomOut(iconButton(u"remove"_s, u"Dézoomer la carte"_s, u"deliveryMapZoomOut"_s, this))
    , m_card(new QWidget(this))
    , m_cardPin(new QLabel(m_card))
    , m_cardTitle(deliveryTextLabel(u"deliveryMapCardTitle"_s, DeliveryTextStyle::titleMedium,
                                    DeliveryColorRole::onSurface))
    , m_cardSubtitle(deliveryTextLabel(u"deliveryMapCardSubtitle"_s, DeliveryTextStyle::bodyMedium,
                                       DeliveryColorRole::onSurfaceVariant)) {
    setObjectName(u"deliveryMapCanvas"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_zoomIn->setEnabled(false);
    m_zoomOut->setEnabled(false);
    buttons->addWidget(m_zoomIn);
    buttons->addWidget(m_zoomOut);
    auto* fit = new DeliveryButton(DeliveryButton::Variant::outlined, u"Toutes les destinations"_s, this);
    fit->setObjectName(u"deliveryMapFitAll"_s);
    buttons->addWidget(fit);
    buttons->addStretch(1);
    // The full-screen button only re-emits its click as fullScreenRequested; what happens next is
    // up to the receiver.
    if (offerFullScreen) {
        QPushButton* full =
            iconButton(u"fullscreen"_s, u"Carte en plein écran"_s, u"deliveryMapFullScreen"_s, this);
        buttons->addWidget(full);
        connect(full, &QPushButton::clicked, this, &DeliveryMapCanvas::fullScreenRequested);
    }
    layout->addLayout(buttons);
    layout->addWidget(m_view, 1);

    m_card->setObjectName(u"deliveryMapCard"_s);
    auto* cardLayout = new QHBoxLayout(m_card);
    cardLayout->setContentsMargins(12, 8, 12, 8);
    cardLayout->setSpacing(12);
    m_cardPin->setFixedSize(28, 28);
    cardLayout->addWidget(m_cardPin, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_cardTitle);
    texts->addWidget(m_cardSubtitle);
    cardLayout->addLayout(texts, 1);
    auto* directions = new DeliveryButton(DeliveryButton::Variant::tonal, u"directions"_s, QString(), m_card);
    directions->setObjectName(u"deliveryMapDirections"_s);
    directions->setToolTip(u"Ouvrir l’itinéraire dans Google Maps"_s);
    directions->setAccessibleName(directions->toolTip());
    cardLayout->addWidget(directions, 0, Qt::AlignVCenter);
    // Hidden until a destination is chosen; updateCard shows or hides it.
    m_card->hide();
    layout->addWidget(m_card);

    connect(m_zoomIn, &QPushButton::clicked, this, [this] { m_view->zoomBy(1); });
    connect(m_zoomOut, &QPushButton::clicked, this, [this] { m_view->zoomBy(-1); });
    connect(fit, &QPushButton::clicked, this, &DeliveryMapCanvas::fitAll);
    connect(directions, &QPushButton::clicked, this, &DeliveryMapCanvas::openDirections);
    connect(m_view, &DeliveryMapView::ready, this, [this] {
        m_zoomIn->setEnabled(true);
        m_zoomOut->setEnabled(true);
        fitAll();
    });
    // The index is a position in m_groups and indices outside it are ignored. The chosen id is
    // that of the group's first member, so a shared marker shows the card of its first
    // destination.
    connect(m_view, &DeliveryMapView::markerClicked, this, [this](qsizetype index) {
        if (index >= 0 && index < m_groups.size())
            choose(deliveryMapId(m_destinations.at(m_groups.at(index).members.first())));
    });
    connect(m_view, &DeliveryMapView::attributionClicked, this, [this] {
        if (m_services)
            DeliveryDesktop::current().openUrl(deliveryMapCopyrightUrl(m_services->hosts().copyright));
    });
}

DeliveryMapCanvas::~DeliveryMapCanvas() = default;

void DeliveryMapCanvas::setDestinations(QList<DeliveryMapDestination> destinations,
                                        QHash<QString, DeliveryMapResolution> resolutions) {
    m_destinations = std::move(destinations);
    m_resolutions = std::move(resolutions);
    const qsizetype located = deliveryMapLocatedPoints(m_destinations, m_resolutions).size();
    // Compares located counts before and after: the view is fitted only on the update that first
    // brings any located destination, e.g. going from 0 to 3 fits, while going from 3 to 5 leaves
    // the view as it is.
    const bool firstLocated = m_located == 0 && located > 0;
    m_located = located;
    updateMarkers();
    updateCard();
    if (firstLocated) {
        // Deferred to the next event-loop turn and guarded with QPointer, so a canvas destroyed in
        // between is skipped.
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self)
                self->fitAll();
        });
    }
}

void DeliveryMapCanvas::fitAll() {
    // Before ready, fitting is skipped; the ready handler calls fitAll itself.
    if (!m_view->isReady())
        return;
    m_view->fit(deliveryMapLocatedPoints(m_destinations, m_resolutions));
}

void DeliveryMapCanvas::choose(const QString& deliveryId) {
    // Any id is kept as given; if no destination has it, updateCard hides the card.
    m_chosen = deliveryId;
    updateCard();
}

void DeliveryMapCanvas::updateMarkers() {
    // Groups are rebuilt before the markers, and marker order follows group order, which is what
    // lets the view's marker index be used as a group index.
    m_groups = deliveryMapGroups(m_destinations, m_resolutions);
    QList<DeliveryMapView::Marker> markers;
    markers.reserve(m_groups.size());
    for (const DeliveryMapGroup& group : std::as_const(m_groups)) {
        const DeliveryMapDestination& first = m_destinations.at(group.members.first());
        // Colour and title come from the first member; a group of 3 gets the title "3 livraisons à
        // cette position" instead of a destination title.
        const int count = int(group.members.size());
        markers.append({group.point, QColor::fromRgba(deliveryMapStateColor(first.row())), count,
                        count == 1 ? deliveryMapTitle(first)
                                   : QString::number(count) + u" livraisons à cette position"_s});
    }
    m_view->setMarkers(std::move(markers));
}

void DeliveryMapCanvas::updateCard() {
    // A chosen id that is unset or absent from the current destinations hides the card, so a
    // refresh that drops the chosen destination closes it.
    const auto it =
        std::find_if(m_destinations.cbegin(), m_destinations.cend(), [&](const auto& destination) {
            return m_chosen && deliveryMapId(destination) == *m_chosen;
        });
    if (it == m_destinations.cend()) {
        m_card->hide();
        return;
    }
    const DeliveryMapDestination& destination = *it;
    const auto resolution = m_resolutions.constFind(deliveryMapId(destination));
    // A destination with no entry in the resolutions shows the pending text as its state.
    const QString state = resolution != m_resolutions.constEnd()
                              ? deliveryMapResolutionText(resolution->kind).toString()
                              : u"Localisation en attente"_s;
    const QColor colour = QColor::fromRgba(deliveryMapStateColor(destination.row()));
    m_cardPin->setPixmap(MaterialIcon::icon(u"location_on"_s, colour).pixmap(28, 28));
    m_cardTitle->setText(deliveryMapTitle(destination) + u" · "_s +
                         deliveryCommercialLabel(destination.row()));
    m_cardSubtitle->setText(destination.label() + u'\n' + destination.courier() + u" · "_s + state);
    m_card->show();
}

void DeliveryMapCanvas::openDirections() {
    if (!m_chosen || !m_services)
        return;
    const auto resolution = m_resolutions.constFind(*m_chosen);
    // Needs a resolution that has a point; an unresolved or unlocated destination opens nothing.
    if (resolution == m_resolutions.constEnd() || !resolution->point)
        return;
    DeliveryDesktop::current().openUrl(
        deliveryMapDirectionsUrl(m_services->hosts().directions, *resolution->point));
}
