#pragma once

#include "domain/money/delivery_currency_rates.h"

#include <QList>
#include <QWidget>
#include <array>
#include <utility>

class QLabel;

/** The six figures of the balance in the display currency: one tile per amount (icon and label, the
 *  amount large in the tile's colour, the explanation), three per row from 760 px, two from 420 px,
 *  else one; 12 px gaps. Updated in place. */
class DeliveryMetricGrid : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryMetricGrid(QWidget* parent = nullptr);
    ~DeliveryMetricGrid() override;

    void setTotals(const DeliveryConvertedTotals& totals, const QString& displayCurrency);
    // The amount label of each tile, in tile order.
    QList<QLabel*> amountLabels() const { return m_amounts; }
    QList<QWidget*> tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The height follows the width (heightForWidth): no tall minimum measured at a narrow width.
    QSize minimumSizeHint() const override { return {120, 40}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int arrange(int width, bool apply) const;

    QList<QWidget*> m_tiles;
    QList<QLabel*> m_amounts;
    // The heights of the last two widths asked, until a text or the font changes.
    mutable std::array<std::pair<int, int>, 2> m_heights{{{-1, 0}, {-1, 0}}};
    mutable int m_nextHeight = 0;
};
