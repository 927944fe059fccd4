#pragma once

#include "domain/map/delivery_map_filters.h"
#include "domain/records/record.h"
#include "presentation/map/delivery_map_canvas.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class DeliveryChip;

class DeliveryMapFilters;
class DeliveryMapLocator;
class DeliveryMapServices;
class DeliveryMapTiles;
class DeliveryProgressLine;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// Tells a waiting locating pass that the waiting-invoice read ended.
class DeliveryMapLoadWait : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

/**
 * The map tab: where the shop's orders (and, for managers, the invoices waiting to become orders) go.
 * Locates the destinations one after another — supplied coordinates first, else a paced address search —
 * only while the tab is shown and its window is not minimised; offers filters and a search; lists the
 * destinations without a position. One locator per shop: a change of shop forgets everything located.
 * Updated in place on every change of its inputs; the canvas is made again only for another shop.
 */
class DeliveryMapPanel : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<Records>()>;

    explicit DeliveryMapPanel(std::shared_ptr<DeliveryMapServices> services, QWidget* parent = nullptr);
    ~DeliveryMapPanel() override;

    // The controller's rows, the shop's key, the waiting-invoice read (managers only, else empty) and the
    // text of the controller's last refresh time.
    void setInputs(Records rows, const QString& scopeKey, Loader loader, const QString& refreshStamp);

    bool isActive() const;
    bool isLocating() const { return m_locating; }
    bool pendingFailed() const { return m_pendingFailed; }
    const QList<DeliveryMapDestination>& destinations() const { return m_destinations; }
    const QHash<QString, DeliveryMapResolution>& resolutions() const { return m_resolutions; }
    const DeliveryMapFilterValues& filterValues() const { return m_filters; }
    DeliveryMapCanvas* canvas() const { return m_canvas; }
    DeliveryMapCanvas* fullScreenCanvas() const { return m_fullCanvas; }
    DeliveryMapFilters* filters() const { return m_filterBar; }
    DeliveryChip* unlocatedChip() const { return m_unlocatedChip; }
    DeliveryMapTiles* tiles() const { return m_tiles; }
    DeliveryMapLocator* locator() const { return m_locator.get(); }
    // The titles of the list of destinations without a position, as shown.
    QStringList unlocatedTitles() const;
    void openFullScreen();

Q_SIGNALS:
    // After every rebuild (tests).
    void rebuilt();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDestinations();
    void tabCheck();
    void setForeground(bool foreground);
    void rebuild();
    void rebuildList(const QList<const DeliveryMapDestination*>& unlocated);
    void placeCanvas();
    QCoro::Task<> locate();
    void resetForScope();

    std::shared_ptr<DeliveryMapServices> m_services;
    DeliveryMapTiles* m_tiles;
    std::unique_ptr<DeliveryMapLocator> m_locator;
    // Inputs.
    Records m_rows;
    QString m_scopeKey;
    bool m_hasScope = false;
    Loader m_loader;
    QString m_refreshStamp;
    // State.
    QList<DeliveryMapDestination> m_destinations;
    QHash<QString, DeliveryMapResolution> m_resolutions;
    QHash<QString, QString> m_signatures;
    Records m_extraRows;
    bool m_pendingReload = true;
    bool m_pendingFailed = false;
    bool m_locating = false;
    bool m_foreground = true;
    bool m_lastActive = false;
    bool m_checkQueued = false;
    bool m_scopeChanged = false;
    quint64 m_generation = 0;
    DeliveryMapFilterValues m_filters;
    QPointer<QWidget> m_window;
    // Widgets.
    QStackedWidget* m_stack;
    QLabel* m_inactive;
    QScrollArea* m_scroll;
    QVBoxLayout* m_content;
    DeliveryChip* m_allChip;
    DeliveryChip* m_locatedChip;
    DeliveryChip* m_unlocatedChip;
    DeliveryMapFilters* m_filterBar;
    DeliveryProgressLine* m_progress;
    QLabel* m_pendingNotice;
    QWidget* m_canvasSlot;
    QPointer<DeliveryMapCanvas> m_canvas;
    QString m_canvasKey;
    QLabel* m_empty;
    QWidget* m_list;
    struct ListRow {
        QWidget* row = nullptr;
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
    };
    QList<ListRow> m_listRows;
    QPointer<DeliveryMapCanvas> m_fullCanvas;
};
