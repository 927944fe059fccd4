#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class DeliveryCourierTile;
class QScrollBar;

/** Courier tiles one under the other at full width, all of one height, `spacing` apart. They are placed
 *  here rather than by a box layout, and a tile is first shown when it comes near the visible part of
 *  the enclosing scroll area (within one screen of it): a balance of hundreds of couriers is one item
 *  of the page's layout, and its first load lays out and polishes only the tiles in view. Tiles not yet
 *  shown exist, up to date, hidden; once shown a tile stays shown. Without a scroll area around, every
 *  tile is shown. */
class DeliveryCourierTileColumn : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryCourierTileColumn(int spacing, QWidget* parent = nullptr);
    ~DeliveryCourierTileColumn() override;

    // The tiles in order; they become children of this column. Call again after adding or removing.
    void setTiles(const QList<DeliveryCourierTile*>& tiles);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int rowHeight() const;
    int totalHeight() const;
    void followScrollArea();
    void place();

    int m_spacing;
    QList<DeliveryCourierTile*> m_tiles;
    QPointer<QWidget> m_viewport;
    QPointer<QScrollBar> m_scrollBar;
    QMetaObject::Connection m_scrolled;
};
