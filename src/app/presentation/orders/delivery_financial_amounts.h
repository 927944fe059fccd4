#pragma once

#include "domain/orders/delivery_card_content.h"

#include <QWidget>

class QLabel;

// The amounts block of a row for a view. The rules turn malformed amounts into "Montants à vérifier" and let
// any other error through; a view shows that fallback for those too, since nothing may leave a paint or slot.
DeliveryAmountsContent deliveryAmountsContentForView(const Record& row) noexcept;

/** The order card's amounts block: the amount tiles (invoice total, value to deliver, confirmed sales,
 *  deposit, cash to hand over, unsold, cancelled), or "À encaisser : …" for a row without a financial
 *  record, or "Montants à vérifier" when that record does not parse. Updated in place; the tiles are drawn in
 *  one pass (a card is made and painted at every page of the feed). */
class DeliveryFinancialAmounts : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryFinancialAmounts(QWidget* parent = nullptr);
    ~DeliveryFinancialAmounts() override;

    void setContent(const DeliveryAmountsContent& content);
    const DeliveryAmountsContent& content() const { return m_content; }
    // "À encaisser : …" and "Montants à vérifier".
    QLabel* textLabel() const { return m_text; }
    QLabel* unreadableLabel() const { return m_unreadable; }
    // Where each tile is drawn at this width, in order (tests and accessibility).
    QList<QRect> tileRects(int width) const;

private:
    class TileArea;

    DeliveryAmountsContent m_content;
    QLabel* m_text;
    QLabel* m_unreadable;
    TileArea* m_tileArea;
    bool m_initialised = false;
};
