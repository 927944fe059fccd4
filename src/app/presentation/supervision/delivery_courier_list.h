#pragma once

#include "domain/balance/delivery_supervision.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class DeliveryAvatarLoader;
class DeliveryCourierTile;
class DeliveryTextField;
class QLabel;
class QVBoxLayout;

/** A searchable list of couriers (dashboard and roster): the search field "Rechercher un livreur" above
 *  more than four couriers, an empty-state line, and one tile per courier whose label contains the
 *  search; tiles are reused in place. A tap emits courierOpened. */
class DeliveryCourierList : public QWidget {
    Q_OBJECT

public:
    using Subtitle = std::function<QString(const DeliveryCourierLine&)>;

    DeliveryCourierList(Subtitle subtitle, DeliveryAvatarLoader* loader, QWidget* parent = nullptr);
    ~DeliveryCourierList() override;

    // emptyText: the line shown instead of tiles, none when there are couriers.
    void setLines(QList<DeliveryCourierLine> lines, std::optional<QString> emptyText);

    DeliveryTextField* searchField() const { return m_search; }
    QLabel* emptyLabel() const { return m_empty; }
    // The tiles on screen, in order.
    QList<DeliveryCourierTile*> visibleTiles() const;
    QString search() const { return m_searchText; }

Q_SIGNALS:
    void courierOpened(const QString& membershipId);

private:
    void render();

    Subtitle m_subtitle;
    QPointer<DeliveryAvatarLoader> m_loader;
    DeliveryTextField* m_search;
    QLabel* m_empty;
    QVBoxLayout* m_column;
    QList<DeliveryCourierTile*> m_tiles;
    QList<DeliveryCourierLine> m_lines;
    QString m_searchText;
};
