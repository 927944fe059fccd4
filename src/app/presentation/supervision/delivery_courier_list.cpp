/*
 * Shows courier lines as tiles filtered by a search text. setLines stores the lines and decides
 * whether the search field and the empty line are visible. render then walks the lines and fills a
 * pool of tiles in order with those that match. It creates a tile only when the pool runs out, and
 * trims or hides the rest. A tile click emits courierOpened with the tile's key, but only when the
 * tile leads.
 */
#include "presentation/supervision/delivery_courier_list.h"

#include "application/delivery_avatar_loader.h"
#include "presentation/balance/delivery_courier_tile.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryCourierList::DeliveryCourierList(Subtitle subtitle, DeliveryAvatarLoader* loader, QWidget* parent)
    : QWidget(parent)
    , m_subtitle(std::move(subtitle))
    , m_loader(loader)
    , m_search(new DeliveryTextField({.label = u"Rechercher un livreur"_s, .leadingIcon = u"search"_s}))
    , m_empty(deliveryTextLabel(u"courierListEmpty"_s, DeliveryTextStyle::bodyMedium,
                                DeliveryColorRole::onSurfaceVariant)) {
    setObjectName(u"deliveryCourierList"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_search->setObjectName(u"courierSearch"_s);
    m_search->setMaximumWidth(420);
    m_search->hide();
    column->addWidget(m_search);
    m_empty->hide();
    column->addWidget(m_empty);
    m_column = new QVBoxLayout;
    m_column->setSpacing(6);
    column->addLayout(m_column);
    connect(m_search, &DeliveryTextField::textChanged, this, [this](const QString& text) {
        // The form returned by deliveryCourierSearch is stored, and render matches labels against
        // it.
        m_searchText = deliveryCourierSearch(text);
        render();
    });
}

DeliveryCourierList::~DeliveryCourierList() = default;

void DeliveryCourierList::setLines(QList<DeliveryCourierLine> lines, std::optional<QString> emptyText) {
    m_lines = std::move(lines);
    // The field appears only above the threshold; text already typed is kept while it is hidden.
    m_search->setVisible(m_lines.size() > deliveryCourierSearchThreshold);
    m_empty->setText(emptyText.value_or(QString()));
    // The empty line is shown exactly when a text is given; tiles are rendered from the lines
    // either way.
    m_empty->setVisible(emptyText.has_value());
    render();
}

void DeliveryCourierList::render() {
    qsizetype shown = 0;
    for (const DeliveryCourierLine& line : std::as_const(m_lines)) {
        if (!deliveryCourierMatches(line.label, m_searchText))
            continue;
        // The pool grows by one only once every existing tile is in use.
        if (shown == m_tiles.size()) {
            auto* tile = new DeliveryCourierTile(22, m_loader);
            connect(tile, &QAbstractButton::clicked, this, [this, tile] {
                // Tiles that do not lead ignore clicks.
                if (tile->leads())
                    Q_EMIT courierOpened(tile->key());
            });
            m_column->addWidget(tile);
            m_tiles.append(tile);
        }
        DeliveryCourierTile* tile = m_tiles.at(shown++);
        tile->setContent(line.membershipId, line.label, line.avatarUrl, m_subtitle(line), true);
        tile->show();
    }
    // Tiles beyond the matches are kept hidden for the next search, up to the directory's size.
    while (m_tiles.size() > std::max(shown, m_lines.size()))
        delete m_tiles.takeLast();
    for (qsizetype i = shown; i < m_tiles.size(); ++i)
        m_tiles.at(i)->hide();
}

QList<DeliveryCourierTile*> DeliveryCourierList::visibleTiles() const {
    QList<DeliveryCourierTile*> tiles;
    // isHidden reflects an explicit hide, so the answer does not depend on whether the list itself
    // is on screen yet.
    for (DeliveryCourierTile* tile : m_tiles) {
        if (!tile->isHidden())
            tiles.append(tile);
    }
    return tiles;
}
