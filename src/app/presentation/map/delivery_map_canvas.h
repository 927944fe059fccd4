#pragma once

#include "domain/map/delivery_map_filters.h"
#include "domain/map/delivery_map_geometry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

class DeliveryButton;
class DeliveryMapServices;
class DeliveryMapTiles;
class DeliveryMapView;
class QLabel;
class QPushButton;

/**
 * The map of a list of destinations: one marker per position (orders at the same place share one, showing
 * their number), the zoom buttons, "Toutes les destinations" (fit all), optionally the full-screen button,
 * and, under the map, the card of the chosen marker with its driving directions. Updated in place.
 */
class DeliveryMapCanvas : public QWidget {
    Q_OBJECT
public:
    DeliveryMapCanvas(DeliveryMapServices* services, DeliveryMapTiles* tiles, bool offerFullScreen,
                      QWidget* parent = nullptr);
    ~DeliveryMapCanvas() override;

    void setDestinations(QList<DeliveryMapDestination> destinations,
                         QHash<QString, DeliveryMapResolution> resolutions);

    DeliveryMapView* view() const { return m_view; }
    const QList<DeliveryMapGroup>& groups() const { return m_groups; }
    std::optional<QString> chosenId() const { return m_chosen; }
    void choose(const QString& deliveryId);
    void fitAll();
    QWidget* card() const { return m_card; }

Q_SIGNALS:
    void fullScreenRequested();

private:
    void updateMarkers();
    void updateCard();
    void openDirections();

    DeliveryMapServices* m_services;
    DeliveryMapView* m_view;
    QPushButton* m_zoomIn;
    QPushButton* m_zoomOut;
    QWidget* m_card;
    QLabel* m_cardPin;
    QLabel* m_cardTitle;
    QLabel* m_cardSubtitle;
    QList<DeliveryMapDestination> m_destinations;
    QHash<QString, DeliveryMapResolution> m_resolutions;
    QList<DeliveryMapGroup> m_groups;
    std::optional<QString> m_chosen;
    qsizetype m_located = 0;
};
