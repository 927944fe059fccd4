#pragma once

#include "domain/map/delivery_map_filters.h"

#include <QWidget>

class DeliveryTextField;
class GlassDropdownField;

/** The map's three filters, wrapping with 12-pixel gaps: a search field, the commercial state (or
 *  "À localiser") and the courier. Updated in place; a choice is reported, never applied here. */
class DeliveryMapFilters : public QWidget {
    Q_OBJECT
public:
    explicit DeliveryMapFilters(QWidget* parent = nullptr);
    ~DeliveryMapFilters() override;

    void setState(const QList<DeliveryMapDestination>& destinations, const DeliveryMapFilterValues& values);

    DeliveryTextField* searchField() const { return m_search; }
    GlassDropdownField* stateField() const { return m_state; }
    GlassDropdownField* courierField() const { return m_courier; }

Q_SIGNALS:
    void stateChosen(const QString& state);
    void courierChosen(const QString& courier);
    void searchChanged(const QString& text);

private:
    DeliveryTextField* m_search;
    GlassDropdownField* m_state;
    GlassDropdownField* m_courier;
    QList<QPair<QString, QString>> m_courierEntries;
};
