/*
 * Shows a shop's destinations on a map, locates them one by one and lists those that still have no
 * position. setInputs takes the rows and derives destinations from them plus any extra rows read
 * through the loader. tabCheck queues a locate pass whenever the panel is active and something
 * still needs reading or resolving. The pass stores each answer in m_resolutions by id, and
 * rebuild redraws the chips, filter bar, canvases and list from destinations, resolutions and
 * filters. m_generation is bumped on a change of shop, on going to the background and on
 * destruction, and any pass started under an older value stops at its next check.
 */
#include "presentation/map/delivery_map_panel.h"

#include "application/delivery_map_services.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/delivery_top_bar.h"
#include "presentation/controls/material_icon.h"
#include "presentation/map/delivery_map_canvas.h"
#include "presentation/map/delivery_map_filters.h"
#include "presentation/map/delivery_map_tiles.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"

#include <QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// The longest a pass waits for the extra-row read before it goes on without it and marks the read
// as failed.
constexpr std::chrono::seconds kPendingLimit{15};

// Identifies what a destination is located from: its label plus its supplied coordinates at 17
// significant digits, or "null" when there is none. For example, latitude 1 and longitude 2 give
// "label:1,2".
QString signatureOf(const DeliveryMapDestination& destination) {
    const auto& point = destination.suppliedPoint();
    return destination.label() + u':' +
           (point ? QString::number(point->latitude, 'g', 17) + u',' +
                        QString::number(point->longitude, 'g', 17)
                  : u"null"_s);
}

// Runs the waiting-invoice read to its end, whoever still waits for it.
QCoro::Task<> readPending(DeliveryMapPanel::Loader loader, std::shared_ptr<DeliveryMapLoadWait> wait,
                          std::shared_ptr<std::optional<Records>> result, std::shared_ptr<bool> done) {
    // The shared pointers let this coroutine outlive the pass that started it, which may have
    // stopped waiting. It always sets done and emits ended, even after a timeout.
    try {
        QCoro::Task<Records> reading = loader();
        *result = co_await std::move(reading);
    } catch (...) {
        // Any exception leaves the result empty, which locate treats as a failed read.
        result->reset();
    }
    *done = true;
    // done is set before the signal, so a waiter resumed by ended already sees it as true.
    Q_EMIT wait->ended();
}

} // namespace

DeliveryMapPanel::DeliveryMapPanel(std::shared_ptr<DeliveryMapServices> services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_tiles(new DeliveryMapTiles(
          [services = std::weak_ptr(m_services)](DeliveryMapTileKey key) -> QCoro::Task<QByteArray> {
              // The tile layer holds only a weak reference. Once the services are gone the fetch
              // throws, and the tile load catches the exception and leaves that tile blank.
              const auto alive = services.lock();
              if (!alive)
                  throw std::runtime_error("map closed");
              QCoro::Task<QByteArray> fetching = alive->tile(key);
              co_return co_await std::move(fetching);
          },
          this))
    , m_locator(m_services->makeLocator())
    , m_stack(new QStackedWidget(this))
    , m_inactive(deliveryTextLabel(u"deliveryMapInactive"_s, DeliveryTextStyle::bodyLarge,
                                   DeliveryColorRole::onSurfaceVariant,
                                   u"Ouvrez la carte pour afficher les destinations."_s))
    , m_scroll(new QScrollArea)
    , m_allChip(new DeliveryChip(DeliveryChip::Kind::action, QString()))
    , m_locatedChip(new DeliveryChip(DeliveryChip::Kind::action, QString()))
    , m_unlocatedChip(new DeliveryChip(DeliveryChip::Kind::action, QString()))
    , m_filterBar(new DeliveryMapFilters)
    , m_progress(new DeliveryProgressLine)
    , m_pendingNotice(deliveryTextLabel(
          u"deliveryMapPendingFailed"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error,
          u"Admissions Ardisto en attente non vérifiées : réactualisez la boutique."_s))
    , m_canvasSlot(new QWidget)
    , m_empty(deliveryTextLabel(u"deliveryMapEmpty"_s, DeliveryTextStyle::bodyMedium,
                                DeliveryColorRole::onSurfaceVariant,
                                u"Aucune livraison dans cette boutique. Les factures sans boutique ou sans "
                                u"produits à livrer sont ignorées."_s))
    , m_list(new QWidget) {
    setObjectName(u"deliveryMapPanel"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_stack);

    m_inactive->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_inactive);

    auto* body = new QWidget;
    body->setObjectName(u"deliveryMapBody"_s);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(16, 16, 16, 16);
    m_content->setSpacing(12);
    m_content->addWidget(deliveryTextLabel(u"deliveryMapTitle"_s, DeliveryTextStyle::titleLarge,
                                           DeliveryColorRole::onSurface, u"Carte des livraisons"_s));
    auto* chips = new QWidget;
    auto* chipsLayout = new DeliveryFlowLayout(chips, 8);
    m_allChip->setObjectName(u"deliveryMapAllChip"_s);
    m_allChip->setIconName(u"place"_s);
    m_locatedChip->setObjectName(u"deliveryMapLocatedChip"_s);
    m_locatedChip->setIconName(u"my_location"_s);
    m_unlocatedChip->setObjectName(u"deliveryMapUnlocatedChip"_s);
    m_unlocatedChip->setIconName(u"location_off"_s);
    for (DeliveryChip* chip : {m_allChip, m_locatedChip})
        chip->setAttribute(Qt::WA_TransparentForMouseEvents); // counts, not actions
    chipsLayout->addWidget(m_allChip);
    chipsLayout->addWidget(m_locatedChip);
    chipsLayout->addWidget(m_unlocatedChip);
    m_content->addWidget(chips);
    m_content->addWidget(m_filterBar);
    m_content->addWidget(m_progress);
    m_content->addWidget(m_pendingNotice);
    m_content->addWidget(deliveryTextLabel(
        u"deliveryMapNote"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant,
        u"Les points issus d’une recherche d’adresse sont estimés. Une adresse ambiguë reste à préciser. "
        u"Aucun déplacement du livreur n’est suivi."_s));
    auto* slotLayout = new QVBoxLayout(m_canvasSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_content->addWidget(m_canvasSlot);
    m_content->addWidget(m_empty);
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    m_list->setObjectName(u"deliveryMapUnlocatedList"_s);
    m_content->addWidget(m_list);
    m_content->addWidget(deliveryTextLabel(
        u"deliveryMapSources"_s, DeliveryTextStyle::labelSmall, DeliveryColorRole::onSurfaceVariant,
        u"Fond OpenStreetMap · recherche d’adresse Photon · seules les adresses "
        u"nécessaires sont utilisées, sans nom, téléphone ni numéro de facture."_s));
    m_content->addStretch(1);
    m_scroll->setWidget(body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);
    m_progress->setValue(std::nullopt);

    // Only this chip acts: it switches the state filter to "unlocated", and the next rebuild
    // pushes that value into the filter bar's dropdown.
    connect(m_unlocatedChip, &QPushButton::clicked, this, [this] {
        m_filters.state = u"unlocated"_s;
        rebuild();
    });
    connect(m_filterBar, &DeliveryMapFilters::stateChosen, this, [this](const QString& state) {
        m_filters.state = state;
        rebuild();
    });
    connect(m_filterBar, &DeliveryMapFilters::courierChosen, this, [this](const QString& courier) {
        m_filters.courier = courier;
        rebuild();
    });
    connect(m_filterBar, &DeliveryMapFilters::searchChanged, this, [this](const QString& text) {
        m_filters.search = text;
        rebuild();
    });
    // With no scope yet, m_hasScope is false, so this first rebuild shows the empty body rather
    // than the inactive label.
    rebuild();
}

DeliveryMapPanel::~DeliveryMapPanel() {
    // Bumped first, so every wanted check handed to the locator answers false while the locator is
    // closed below.
    ++m_generation;
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_locator)
        m_locator->close();
    // The full-screen page's canvas uses this panel's tile layer and services, so its route is
    // removed along with the panel.
    if (m_fullCanvas) {
        if (Navigator* navigator = Navigator::of(m_fullCanvas))
            navigator->remove(navigator->routeOf(m_fullCanvas));
    }
}

bool DeliveryMapPanel::isActive() const {
    // The full-screen canvas counts as shown, so locating goes on under it while the tab itself is
    // hidden.
    const bool shown = isVisible() || (m_fullCanvas && m_fullCanvas->isVisible());
    return m_foreground && shown;
}

void DeliveryMapPanel::setInputs(Records rows, const QString& scopeKey, Loader loader,
                                 const QString& refreshStamp) {
    // An empty key means there is no shop, and rebuild then shows the body instead of the inactive
    // label.
    m_hasScope = !scopeKey.isEmpty();
    // The scope is handled before the rows: resetForScope sets m_scopeChanged, which forces
    // destinations to be derived again even when the rows are equal.
    if (scopeKey != m_scopeKey) {
        m_scopeKey = scopeKey;
        resetForScope();
    }
    m_loader = std::move(loader);
    // A new refresh stamp makes the next pass read the extra rows again.
    if (refreshStamp != m_refreshStamp) {
        m_refreshStamp = refreshStamp;
        m_pendingReload = true;
        // A failed search is tried again once the shop has been refreshed.
        for (auto it = m_resolutions.begin(); it != m_resolutions.end();) {
            if (it->kind == DeliveryMapResolutionKind::unavailable)
                it = m_resolutions.erase(it);
            else
                ++it;
        }
    }
    // Most notifications bring the same rows (the same shared list): nothing to derive again.
    const bool sameRows = rows == m_rows && !m_scopeChanged;
    m_scopeChanged = false;
    m_rows = std::move(rows);
    if (!sameRows)
        buildDestinations();
    rebuild();
    // Starts a pass if the new inputs brought something still to read or locate.
    tabCheck();
}

void DeliveryMapPanel::resetForScope() {
    // Any pass still running sees the new generation and stops at its next check.
    ++m_generation;
    m_scopeChanged = true;
    if (m_locator)
        m_locator->close();
    // A shop never shares a locator: the old one is closed above and a fresh one is made here.
    m_locator = m_services->makeLocator();
    m_resolutions.clear();
    m_signatures.clear();
    m_filters = {};
    m_locating = false;
    m_extraRows.clear();
    // The extra rows are read again for the new shop.
    m_pendingReload = true;
    m_pendingFailed = false;
}

// Destinations come from the rows first, then from the extra rows.
void DeliveryMapPanel::buildDestinations() {
    m_destinations.clear();
    m_destinations.reserve(m_rows.size() + m_extraRows.size());
    for (const Record& row : std::as_const(m_rows))
        m_destinations.append(DeliveryMapDestination(row));
    for (const Record& row : std::as_const(m_extraRows))
        m_destinations.append(DeliveryMapDestination(row));
    // A resolution is dropped only when the same id now has another signature, for example when
    // "Rue A:null" becomes "Rue B:null". The next pass then locates it again. Ids that disappear
    // keep their resolution and signature.
    for (const DeliveryMapDestination& destination : std::as_const(m_destinations)) {
        const QString id = deliveryMapId(destination);
        const QString signature = signatureOf(destination);
        auto it = m_signatures.find(id);
        if (it != m_signatures.end() && *it != signature)
            m_resolutions.remove(id);
        m_signatures.insert(id, signature);
    }
}

// The event filter follows the top-level window and moves to the new window when the panel ends up
// under another one.
void DeliveryMapPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window();
        m_window->installEventFilter(this);
    }
    tabCheck();
}

// Hiding can end activity, so tabCheck queues the rebuild that switches to the inactive label.
void DeliveryMapPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tabCheck();
}

// The canvas height follows the panel height.
void DeliveryMapPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCanvas();
}

bool DeliveryMapPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && m_window) {
        const QEvent::Type type = event->type();
        // Only visibility and window-state changes are acted on. The computed state is applied on
        // the next event-loop turn, and the guarded pointer skips it if the panel is gone by then.
        if (type == QEvent::WindowStateChange || type == QEvent::Show || type == QEvent::Hide) {
            // Not a mere loss of focus: a map shown on another screen keeps locating.
            const bool foreground = m_window->isVisible() && !m_window->isMinimized();
            QTimer::singleShot(0, this, [self = QPointer(this), foreground] {
                if (self)
                    self->setForeground(foreground);
            });
        }
    }
    // Events are never consumed here.
    return QWidget::eventFilter(watched, event);
}

void DeliveryMapPanel::setForeground(bool foreground) {
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    // Going to the background abandons the running pass by bumping the generation. Clearing
    // m_locating lets tabCheck start a new pass on return.
    if (!foreground) {
        ++m_generation;
        m_locating = false;
    }
    tabCheck();
}

void DeliveryMapPanel::tabCheck() {
    const bool active = isActive();
    // A change of activity queues one rebuild, which switches the stack between the body and the
    // inactive label.
    if (active != m_lastActive) {
        m_lastActive = active;
        QTimer::singleShot(0, this, [self = QPointer(this)] {
            if (self)
                self->rebuild();
        });
    }
    // m_checkQueued keeps repeated calls from queueing more than one pass.
    if (!active || m_locating || m_checkQueued)
        return;
    const bool unresolved = std::any_of(m_destinations.cbegin(), m_destinations.cend(), [&](const auto& d) {
        return !m_resolutions.contains(deliveryMapId(d));
    });
    // A pass is started only if extra rows must be read or some destination has no resolution yet.
    if (!(m_pendingReload && m_loader) && !unresolved)
        return;
    m_checkQueued = true;
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (!self)
            return;
        self->m_checkQueued = false;
        // Activity and the locating flag are checked again, since either may have changed before
        // the queued call runs.
        if (self->isActive() && !self->m_locating)
            self->locate();
    });
}

QCoro::Task<> DeliveryMapPanel::locate() {
    const QPointer<DeliveryMapPanel> self(this);
    // Captured once: any later bump makes current() false for this pass.
    const quint64 generation = m_generation;
    m_locating = true;
    rebuild();
    const auto current = [self, generation] { return self && self->m_generation == generation; };

    if (m_pendingReload && m_loader) {
        auto wait = std::make_shared<DeliveryMapLoadWait>();
        auto result = std::make_shared<std::optional<Records>>();
        auto done = std::make_shared<bool>(false);
        // Started without being awaited. It may finish at once, in which case done is already true
        // and no wait is needed.
        readPending(m_loader, wait, result, done);
        if (!*done) {
            auto waiting = qCoro(wait.get(), &DeliveryMapLoadWait::ended, kPendingLimit);
            co_await std::move(waiting);
        }
        if (!current())
            co_return;
        // A timeout and a failed read are handled the same way: the extra rows are cleared and the
        // notice shows. m_pendingReload is cleared in both branches, so the read is not retried
        // until a new refresh stamp or a change of shop.
        if (*done && *result) {
            m_extraRows = std::move(**result);
            m_pendingReload = false;
            m_pendingFailed = false;
        } else {
            m_extraRows.clear();
            m_pendingReload = false;
            m_pendingFailed = true;
        }
        buildDestinations();
        rebuild();
    }

    // The loop walks a copy, because setInputs may rebuild m_destinations while the pass is
    // suspended.
    const QList<DeliveryMapDestination> snapshot = m_destinations;
    for (const DeliveryMapDestination& destination : snapshot) {
        if (!current() || !self->isActive())
            break;
        const QString id = deliveryMapId(destination);
        if (self->m_resolutions.contains(id))
            continue;
        // Destinations are resolved one at a time. The locator receives this check so it can give
        // up once the pass is stale or the panel is inactive.
        const auto wanted = [self, generation] {
            return self && self->m_generation == generation && self->isActive();
        };
        QCoro::Task<DeliveryMapResolution> resolving = self->m_locator->resolve(destination, wanted);
        const DeliveryMapResolution answer = co_await std::move(resolving);
        if (!current())
            co_return;
        // An answer that came after the tab was left may be a refusal made for that reason: the
        // destination is tried again at the next visit instead.
        if (!self->isActive())
            break;
        // The answer is kept only if the same id still has the same label and supplied point.
        // Otherwise it is discarded, and the tabCheck call at the end locates that destination
        // again.
        const auto now = std::find_if(self->m_destinations.cbegin(), self->m_destinations.cend(),
                                      [&](const auto& d) { return deliveryMapId(d) == id; });
        if (now != self->m_destinations.cend() && now->label() == destination.label() &&
            now->suppliedPoint() == destination.suppliedPoint()) {
            self->m_resolutions.insert(id, answer);
            self->rebuild();
        }
    }
    // A stale pass leaves m_locating and the display to the newer state.
    if (current()) {
        m_locating = false;
        rebuild();
        // Destinations that came or changed during the pass are located now, not at the next notification.
        tabCheck();
    }
}

void DeliveryMapPanel::placeCanvas() {
    if (!m_canvas)
        return;
    // The canvas is 200 pixels shorter than the panel, held between 420 and 760. For example, a
    // panel 900 high gives 700, 500 gives 420 and 1200 gives 760.
    const int height = std::clamp(this->height() - 200, 420, 760);
    if (m_canvas->height() != height)
        m_canvas->setFixedHeight(height);
}

void DeliveryMapPanel::openFullScreen() {
    Navigator* navigator = Navigator::rootOf(this);
    // Nothing happens without a root navigator, and only one full-screen page exists at a time.
    if (!navigator || m_fullCanvas)
        return;
    auto* page = new QWidget;
    page->setObjectName(u"deliveryMapFullScreen"_s);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new DeliveryTopBar(u"Carte des livraisons"_s, page);
    bar->setBackVisible(true);
    layout->addWidget(bar);
    auto* canvas = new DeliveryMapCanvas(m_services.get(), m_tiles, false, page);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 16);
    body->addWidget(canvas);
    layout->addLayout(body, 1);
    m_fullCanvas = canvas;
    auto* marker = new DeliveryRouteMarker(DeliveryRoute::mapFullscreen, page);
    connect(bar, &DeliveryTopBar::backClicked, marker, [navigator = QPointer(navigator), marker] {
        if (navigator)
            navigator->remove(marker);
    });
    navigator->push(marker);
    // Fills the new full-screen canvas with the current destinations.
    rebuild();
}

QStringList DeliveryMapPanel::unlocatedTitles() const {
    QStringList titles;
    for (const ListRow& row : m_listRows)
        titles.append(row.title->text());
    return titles;
}

void DeliveryMapPanel::rebuild() {
    const bool active = isActive();
    // When active or without a scope, the body is shown. Otherwise the inactive label is shown and
    // the rest of the work is skipped.
    m_stack->setCurrentWidget(active || !m_hasScope ? static_cast<QWidget*>(m_scroll) : m_inactive);
    if (!active && m_hasScope)
        return;

    // The chips count every destination, whatever the filters. For example, 10 destinations with 6
    // points read 10, 6 and 4.
    const qsizetype all = m_destinations.size();
    qsizetype located = 0;
    QList<DeliveryMapDestination> shown;
    QList<const DeliveryMapDestination*> unlocated;
    for (const DeliveryMapDestination& destination : std::as_const(m_destinations)) {
        const auto it = m_resolutions.constFind(deliveryMapId(destination));
        // A resolution without a point counts as unlocated. It still appears in the list, with its
        // kind's text.
        const DeliveryMapResolution* resolution = it == m_resolutions.constEnd() ? nullptr : &*it;
        if (resolution && resolution->point)
            ++located;
        if (!deliveryMapMatches(destination, resolution, m_filters))
            continue;
        shown.append(destination);
        // These pointers into m_destinations are used by rebuildList below, before the list can
        // change.
        if (!resolution || !resolution->point)
            unlocated.append(&destination);
    }
    m_allChip->setText(QString::number(all) + u" destinations"_s);
    m_locatedChip->setText(QString::number(located) + u" localisées"_s);
    m_unlocatedChip->setText(QString::number(all - located) + u" à localiser"_s);
    m_filterBar->setState(m_destinations, m_filters);
    m_progress->setVisible(m_locating);
    m_pendingNotice->setVisible(m_pendingFailed);
    // The empty notice stays hidden while locating, so it does not appear while extra rows are
    // still being read.
    m_empty->setVisible(!m_locating && all == 0);

    // A new shop gets a new canvas, and the old one is deleted. Within the same shop the canvas is
    // only updated.
    if (!m_canvas || m_canvasKey != m_scopeKey) {
        delete m_canvas;
        m_canvasKey = m_scopeKey;
        m_canvas = new DeliveryMapCanvas(m_services.get(), m_tiles, true, m_canvasSlot);
        m_canvasSlot->layout()->addWidget(m_canvas);
        connect(m_canvas, &DeliveryMapCanvas::fullScreenRequested, this, &DeliveryMapPanel::openFullScreen);
        placeCanvas();
    }
    m_canvas->setDestinations(shown, m_resolutions);
    if (m_fullCanvas)
        m_fullCanvas->setDestinations(shown, m_resolutions);
    rebuildList(unlocated);
    Q_EMIT rebuilt();
}

void DeliveryMapPanel::rebuildList(const QList<const DeliveryMapDestination*>& unlocated) {
    // Rows are updated in place; only the rows beyond the new length go, and only missing ones are made.
    while (m_listRows.size() > unlocated.size())
        delete m_listRows.takeLast().row;
    for (qsizetype i = 0; i < unlocated.size(); ++i) {
        const DeliveryMapDestination& destination = *unlocated.at(i);
        const auto it = m_resolutions.constFind(deliveryMapId(destination));
        // A destination with no resolution yet reads "Localisation en attente".
        const QString state = it == m_resolutions.constEnd() ? u"Localisation en attente"_s
                                                             : deliveryMapResolutionText(it->kind).toString();
        const QString label = destination.label().isEmpty() ? u"Adresse manquante"_s : destination.label();
        // A row is made only when the list is one short, which grows it one row per step.
        if (i == m_listRows.size()) {
            ListRow made;
            made.row = new QWidget(m_list);
            made.row->setObjectName(u"deliveryMapUnlocatedRow"_s);
            auto* layout = new QHBoxLayout(made.row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(12);
            auto* icon = new QLabel(made.row);
            icon->setPixmap(MaterialIcon::icon(u"location_off"_s).pixmap(24, 24));
            layout->addWidget(icon, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            made.title = deliveryTextLabel(u"deliveryMapUnlocatedTitle"_s, DeliveryTextStyle::titleSmall,
                                           DeliveryColorRole::onSurface);
            made.subtitle = deliveryTextLabel(u"deliveryMapUnlocatedSubtitle"_s, DeliveryTextStyle::bodySmall,
                                              DeliveryColorRole::onSurfaceVariant);
            texts->addWidget(made.title);
            texts->addWidget(made.subtitle);
            layout->addLayout(texts, 1);
            m_list->layout()->addWidget(made.row);
            m_listRows.append(made);
        }
        const ListRow& row = m_listRows.at(i);
        const QString title = deliveryMapTitle(destination);
        const QString subtitle = label + u'\n' + state;
        // Texts are set only when changed, so a rebuild with the same data touches no label.
        if (row.title->text() != title)
            row.title->setText(title);
        if (row.subtitle->text() != subtitle)
            row.subtitle->setText(subtitle);
    }
}
