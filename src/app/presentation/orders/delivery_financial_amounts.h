#pragma once

#include "domain/orders/delivery_card_content.h"

#include <QWidget>

class QLabel;

// The amounts block of a row for a view. The rules turn malformed amounts into "Montants à vérifier" and let
// any other error through; a view shows that fallback for those too, since nothing may leave a paint or slot.
DeliveryAmountsContent deliveryAmountsContentForView(const Record& row) noexcept;

/** The order card's amounts block: the amount tiles (invoice total, value to deliver, confirmed sales,
 *  deposit, cash to hand over, unsold, cancelled), or "À encaisser : …" for a row without a financial
 *  record, or "Montants à vérifier" when that record does not parse. Updated in place. */
class DeliveryFinancialAmounts : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryFinancialAmounts(QWidget* parent = nullptr);
    ~DeliveryFinancialAmounts() override;

    void setContent(const DeliveryAmountsContent& content);
    const DeliveryAmountsContent& content() const { return m_content; }
    // The tiles shown, in order (tests and accessibility).
    QList<QWidget*> tiles() const { return m_tiles; }
    // "À encaisser : …" and "Montants à vérifier".
    QLabel* textLabel() const { return m_text; }
    QLabel* unreadableLabel() const { return m_unreadable; }

private:
    DeliveryAmountsContent m_content;
    QLabel* m_text;
    QLabel* m_unreadable;
    QWidget* m_tileArea;
    bool m_initialised = false;
    QList<QWidget*> m_tiles;
};

/** One amount tile: a 14-px icon and a small caption over the amount in bold, in the tile's colour. */
class DeliveryAmountTileView : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryAmountTileView(DeliveryAmountTile tile, QWidget* parent = nullptr);
    ~DeliveryAmountTileView() override;

    const DeliveryAmountTile& tile() const { return m_tile; }
    void setTile(const DeliveryAmountTile& tile);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeliveryAmountTile m_tile;
};
