/*
 * Lays out one tile per entry of deliveryMetricTiles, placing them by hand rather than with a
 * layout. arrange computes the rows for a width and, when asked, sets each tile's geometry.
 * heightForWidth runs it without placing and caches the results, and resizeEvent runs it for real.
 * setTotals rewrites the amount labels and drops the cache when any text changed, because a new
 * amount can wrap to a different height.
 */
#include "presentation/balance/delivery_metric_grid.h"

#include "domain/balance/delivery_balance.h"
#include "presentation/balance/delivery_financial_color.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The same gap is used between columns and between rows.
constexpr int gap = 12;

// A tile filled with its colour at 7 % and outlined at 25 %; the colour is read at paint time so a theme
// switch recolours it.
class MetricTile final : public QWidget {
public:
    // The amount label is handed back through the out-parameter, so the grid keeps it without the
    // tile type being visible outside this file.
    MetricTile(const DeliveryMetricTile& tile, QLabel** amount, QWidget* parent)
        : QWidget(parent)
        , m_key(tile.key) {
        setObjectName(u"deliveryMetricTile"_s);
        setProperty("metricKey", tile.key);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        m_icon = new QLabel(this);
        m_icon->setText(MaterialIcon::glyph(tile.icon));
        m_icon->setFont(MaterialIcon::font(20));
        head->addWidget(m_icon);
        QLabel* label = deliveryTextLabel(u"metricLabel"_s, DeliveryTextStyle::titleSmall,
                                          DeliveryColorRole::onSurface, tile.label);
        head->addWidget(label, 1);
        column->addLayout(head);
        m_amount = deliveryTextLabel(u"metricAmount"_s, DeliveryTextStyle::headlineSmall,
                                     DeliveryColorRole::onSurface);
        QFont font = m_amount->font();
        font.setBold(true);
        m_amount->setFont(font);
        column->addWidget(m_amount);
        column->addWidget(deliveryTextLabel(u"metricExplanation"_s, DeliveryTextStyle::bodySmall,
                                            DeliveryColorRole::onSurfaceVariant, tile.explanation));
        column->addStretch(1);
        *amount = m_amount;
        // Colouring once here gives the labels their colour before any palette or style change
        // arrives.
        recolour();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor colour = deliveryMetricColor(m_key, DeliveryTheme::current());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the one-pixel outline on pixel centres, so it is not clipped
        // at the widget's edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        QColor fill = colour;
        fill.setAlphaF(0.07);
        painter.fillPath(path, fill);
        QColor border = colour;
        border.setAlphaF(0.25);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    }
    void changeEvent(QEvent* event) override {
        // The labels take their colour from a style sheet, so they need recolouring on a theme
        // change. The painted background reads the colour on every paint anyway.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            recolour();
        QWidget::changeEvent(event);
    }

private:
    void recolour() {
        const QColor colour = deliveryMetricColor(m_key, DeliveryTheme::current());
        // HexArgb keeps the alpha channel in the style sheet colour.
        const QString sheet = u"color: %1; background: transparent;"_s.arg(colour.name(QColor::HexArgb));
        m_icon->setStyleSheet(sheet);
        m_amount->setStyleSheet(sheet);
    }

    QString m_key;
    QLabel* m_icon = nullptr;
    QLabel* m_amount = nullptr;
};

} // namespace

DeliveryMetricGrid::DeliveryMetricGrid(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"deliveryMetricGrid"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Tiles and amount labels are appended in step, so index i of m_tiles, m_amounts and
    // deliveryMetricTiles is the same tile; setTotals relies on this.
    for (const DeliveryMetricTile& tile : deliveryMetricTiles()) {
        QLabel* amount = nullptr;
        m_tiles.append(new MetricTile(tile, &amount, this));
        m_amounts.append(amount);
    }
}

DeliveryMetricGrid::~DeliveryMetricGrid() = default;

void DeliveryMetricGrid::setTotals(const DeliveryConvertedTotals& totals, const QString& displayCurrency) {
    const QList<DeliveryMetricTile>& tiles = deliveryMetricTiles();
    bool changed = false;
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const QString text = deliveryTotalText(totals, tiles.at(i).key, displayCurrency);
        // Only labels whose text differs are set, and an unchanged balance leaves the cached
        // heights and the geometry alone.
        if (m_amounts.at(i)->text() != text) {
            m_amounts.at(i)->setText(text);
            changed = true;
        }
    }
    if (changed) {
        // Both cached heights are cleared, and updateGeometry makes the enclosing layout ask
        // heightForWidth again.
        m_heights.fill({-1, 0});
        updateGeometry();
    }
}

int DeliveryMetricGrid::arrange(int width, bool apply) const {
    // The count per row is how many tiles and their gaps fit. If deliveryMetricTileWidth returned
    // 245 for 760 px, (760 + 12) / (245 + 12) gives 3. Both values are at least 1, so the loop
    // always advances.
    const int tileWidth = std::max(1, deliveryMetricTileWidth(width));
    const int perRow = std::max(1, (width + gap) / (tileWidth + gap));
    int y = 0;
    for (qsizetype start = 0; start < m_tiles.size(); start += perRow) {
        int rowHeight = 0;
        // A row is as tall as its tallest tile at the tile width. A layout that reports no
        // height-for-width (0 or less) falls back to the tile's size hint.
        for (qsizetype i = start; i < std::min(m_tiles.size(), start + perRow); ++i)
            rowHeight = std::max(rowHeight, m_tiles.at(i)->layout()->heightForWidth(tileWidth) > 0
                                                ? m_tiles.at(i)->layout()->heightForWidth(tileWidth)
                                                : m_tiles.at(i)->sizeHint().height());
        if (apply) {
            for (qsizetype i = start; i < std::min(m_tiles.size(), start + perRow); ++i)
                m_tiles.at(i)->setGeometry(int(i - start) * (tileWidth + gap), y, tileWidth, rowHeight);
        }
        y += rowHeight + gap;
    }
    // The last row's trailing gap is taken off. With no tiles y stays 0, and the max keeps the
    // result at 0.
    return std::max(0, y - gap);
}

int DeliveryMetricGrid::heightForWidth(int width) const {
    // Layouts ask again and again while the page around is laid out; wrapped texts are costly to measure.
    for (const auto& [known, height] : m_heights) {
        if (known == width)
            return height;
    }
    const int height = arrange(width, false);
    m_heights[m_nextHeight] = {width, height};
    m_nextHeight = 1 - m_nextHeight;
    return height;
}

void DeliveryMetricGrid::changeEvent(QEvent* event) {
    // A new font or style changes how texts wrap, so cached heights are no longer valid.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.fill({-1, 0});
    QWidget::changeEvent(event);
}

QSize DeliveryMetricGrid::sizeHint() const {
    // 760 px is the preferred width, and the height follows for that width.
    return {760, heightForWidth(760)};
}

void DeliveryMetricGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Tiles are placed only here, at the widget's actual width.
    arrange(width(), true);
}
