/*
 * Keeps a stack of pages in a stacked widget, with the first page fixed as root. Above it sits a
 * stack of modal overlays, each holding one dialog over a blurred snapshot of everything beneath.
 * open creates an overlay and returns a shared Wait. closeOverlay removes it, and complete stores
 * the result and resumes any awaiting coroutine on a later event-loop turn; this is how showDialog
 * delivers a value. Every push, removal, open and close emits stackChanged, so route markers can
 * recompute what is in front. Resizes reposition overlays at once and re-blur their backdrops
 * after a short delay.
 */
#include "presentation/shell/navigator.h"

#include "presentation/theme/delivery_theme.h"
#include "presentation/theme/gaussian_blur.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

namespace {

// Space kept between a dialog and the window's edges.
constexpr int horizontalInset = 40;
constexpr int verticalInset = 24;
// How much the scrim darkens the blurred backdrop.
constexpr qreal scrimOpacity = 0.28;

// True when the widget is the ancestor itself or lies anywhere beneath it; null on either side
// gives false.
bool isInside(const QWidget* widget, const QWidget* ancestor) {
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

// One modal layer: the blurred backdrop over the whole navigator and the dialog centred on it.
class Navigator::Overlay : public QWidget {
public:
    // The dialog becomes the overlay's child, so it is deleted with the overlay.
    Overlay(DeliveryDialog* dialog, QImage backdrop, QWidget* parent)
        : QWidget(parent)
        , dialog(dialog)
        , m_backdrop(std::move(backdrop)) {
        // Click focus lets the overlay itself hold focus when the dialog has nothing focusable, so
        // keys still reach keyPressEvent.
        setFocusPolicy(Qt::ClickFocus);
        // paintEvent covers every pixel with the backdrop or the background, then the scrim.
        setAttribute(Qt::WA_OpaquePaintEvent);
        dialog->setParent(this);
    }

    void setBackdrop(QImage backdrop) {
        m_backdrop = std::move(backdrop);
        update();
    }

    void placeDialog() {
        const QRect area = rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
        const QSize hint = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
        // The width is the hint clamped between the dialog's minimum and maximum, each capped at
        // the free area. E.g. a window 500 wide leaves 420, so a hint of 600 with minimum 300
        // becomes 420. The max with 0 keeps the upper bound at or above the lower one when the
        // window is narrower than the insets.
        int width = std::clamp(hint.width(), std::min(dialog->minimumWidth(), area.width()),
                               std::min(dialog->maximumWidth(), std::max(area.width(), 0)));
        // A height-for-width dialog gets the height it needs at the width just chosen.
        int height = dialog->hasHeightForWidth() ? dialog->heightForWidth(width) : hint.height();
        height = std::clamp(height, std::min(dialog->minimumHeight(), area.height()),
                            std::min(dialog->maximumHeight(), std::max(area.height(), 0)));
        // Negative sizes from a window smaller than the insets become 0.
        QRect geometry(0, 0, std::max(width, 0), std::max(height, 0));
        geometry.moveCenter(rect().center());
        dialog->setGeometry(geometry);
    }

    void focusDialog() {
        // Focus already inside the dialog stays where it is, so returning from a nested dialog
        // does not jump to the first field.
        if (isInside(window()->focusWidget(), dialog))
            return;
        if (QWidget* first = nextFocusable(dialog, true))
            first->setFocus(Qt::PopupFocusReason);
        else
            setFocus(Qt::PopupFocusReason);
    }

    // Shared with the caller of open, so the wait outlives the overlay, which is deleted later.
    std::shared_ptr<Wait> wait = std::make_shared<Wait>();
    DeliveryDialog* dialog;
    // Restored when the last overlay closes, unless that widget has been deleted meanwhile.
    QPointer<QWidget> previousFocus;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!m_backdrop.isNull())
            painter.drawImage(rect(), m_backdrop);
        else
            painter.fillRect(rect(), DeliveryTheme::current().color(DeliveryColorRole::background));
        painter.fillRect(rect(), deliveryWithOpacity(DeliveryTheme::current().color(DeliveryColorRole::scrim),
                                                     scrimOpacity));
    }

    void resizeEvent(QResizeEvent*) override { placeDialog(); }

    bool event(QEvent* event) override {
        // The dialog asked for another size (updateGeometry, when what it shows changed after it opened):
        // it is placed anew, within the same bounds as when it opened.
        if (event->type() == QEvent::LayoutRequest)
            placeDialog();
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        // Every press is accepted so nothing beneath reacts. Only a press outside the dialog's
        // rectangle dismisses it, and only when the dialog allows that.
        if (!dialog->geometry().contains(event->position().toPoint()) && dialog->isBarrierDismissible())
            dialog->dismiss();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            if (dialog->isEscapeDismissible())
                dialog->dismiss();
            return;
        }
        // Nothing beneath a modal dialog reacts to keys.
        event->accept();
    }

    // Tab cycles inside the dialog instead of reaching the page beneath.
    bool focusNextPrevChild(bool next) override {
        if (QWidget* target = nextFocusable(window()->focusWidget(), next)) {
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        return false;
    }

private:
    QWidget* nextFocusable(QWidget* from, bool next) const {
        QList<QWidget*> chain;
        // Walks the focus chain from the dialog round to it again. It keeps only enabled widgets
        // inside the dialog that take Tab focus and would be visible with it.
        for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
            if (isInside(w, dialog) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
                w->isVisibleTo(dialog))
                chain.append(w);
        }
        if (chain.isEmpty())
            return nullptr;
        const qsizetype at = chain.indexOf(from);
        // A start outside the chain, such as focus on the overlay, goes to the first entry forward
        // or the last backward.
        if (at < 0)
            return next ? chain.first() : chain.last();
        // Wraps around. With 3 entries, at = 0 going back gives (0 + 2) % 3 = 2, the last; at = 2
        // going forward gives 0.
        return chain[(at + (next ? 1 : chain.size() - 1)) % chain.size()];
    }

    QImage m_backdrop;
};

Navigator::Navigator(QWidget* rootPage, QWidget* parent)
    : QWidget(parent)
    , m_pages(new QStackedWidget(this))
    , m_backdropTimer(new QTimer(this)) {
    // Each resize restarts the single-shot timer, so a continuous drag re-blurs only after a 60 ms
    // pause.
    m_backdropTimer->setSingleShot(true);
    m_backdropTimer->setInterval(60);
    connect(m_backdropTimer, &QTimer::timeout, this, &Navigator::refreshBackdrops);
    // A null root page is replaced by an empty widget, so the list always has a root for rootPage,
    // topPage and pop.
    if (!rootPage)
        rootPage = new QWidget;
    m_pageList.append(rootPage);
    m_pages->addWidget(rootPage);
}

Navigator::~Navigator() {
    // Waiting callers learn that their dialogs were dismissed, on a later turn, after this is gone.
    for (Overlay* overlay : std::as_const(m_overlays)) {
        // Disconnected first, so the dialogs' later destruction with their overlays no longer runs
        // the lambdas that use this navigator's members.
        disconnect(overlay->dialog, nullptr, this, nullptr);
        complete(overlay->wait, std::nullopt);
    }
    m_overlays.clear();
}

// The search starts at the parent, so a navigator asked about itself finds the enclosing one;
// rootOf climbs this way.
Navigator* Navigator::of(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(w))
            return navigator;
    }
    return nullptr;
}

Navigator* Navigator::rootOf(const QWidget* widget) {
    Navigator* outermost = nullptr;
    for (Navigator* n = of(widget); n; n = of(n))
        outermost = n;
    return outermost;
}

void Navigator::push(QWidget* page) {
    // Null and already-listed pages are ignored, so a page appears at most once.
    if (!page || m_pageList.contains(page))
        return;
    m_pageList.append(page);
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    Q_EMIT stackChanged();
}

bool Navigator::pop() {
    // The root is never popped. Returning false once only the root remains is what ends
    // popToRoot's loop.
    if (m_pageList.size() <= 1)
        return false;
    remove(m_pageList.last());
    return true;
}

void Navigator::remove(QWidget* page) {
    const qsizetype index = m_pageList.indexOf(page);
    if (index <= 0)
        return; // not ours, or the root
    m_pageList.removeAt(index);
    m_pages->removeWidget(page);
    page->hide();
    // Later: the page may be closing itself from one of its own signals.
    page->deleteLater();
    // After removal, the new last page, the root at least, becomes the visible one.
    if (QWidget* top = m_pageList.last())
        m_pages->setCurrentWidget(top);
    Q_EMIT stackChanged();
}

void Navigator::popToRoot() {
    // Dialogs close first, last-opened first, each resolving its wait as dismissed. Then pages are
    // popped down to the root.
    while (!m_overlays.isEmpty())
        closeOverlay(m_overlays.last(), std::nullopt);
    while (pop()) {
    }
}

QWidget* Navigator::rootPage() const {
    return m_pageList.first();
}

QWidget* Navigator::topPage() const {
    return m_pageList.last();
}

// Returns a copy, so callers may push or pop while iterating it.
QList<QWidget*> Navigator::pages() const {
    QList<QWidget*> pages;
    for (const auto& page : m_pageList)
        pages.append(page);
    return pages;
}

QList<DeliveryDialog*> Navigator::dialogs() const {
    QList<DeliveryDialog*> dialogs;
    for (Overlay* overlay : m_overlays)
        dialogs.append(overlay->dialog);
    return dialogs;
}

DeliveryDialog* Navigator::topDialog() const {
    return m_overlays.isEmpty() ? nullptr : m_overlays.last()->dialog;
}

QCoro::Task<std::optional<std::any>> Navigator::showDialog(DeliveryDialog* dialog) {
    // A named awaiter: GCC 12 mishandles the lifetime of temporaries inside co_await expressions.
    WaitAwaiter awaiter{open(dialog)};
    std::optional<std::any> result = co_await awaiter;
    co_return result;
}

std::shared_ptr<Navigator::Wait> Navigator::open(DeliveryDialog* dialog) {
    // A null or already-ended dialog gets a Wait already marked done with no result, and no
    // overlay is made. An ended dialog is deleted later, since the navigator owns it from here.
    if (!dialog || dialog->isFinished()) {
        auto wait = std::make_shared<Wait>();
        wait->done = true;
        if (dialog)
            dialog->deleteLater();
        return wait;
    }
    // The backdrop shows the pages and every overlay opened before this one, blurred.
    auto* overlay = new Overlay(dialog, backdropBelow(m_overlays.size()), this);
    overlay->previousFocus = window()->focusWidget();
    m_overlays.append(overlay);
    // Sized and shown before placing, so placeDialog works with the overlay's real rect and the
    // shown dialog's hints.
    overlay->setGeometry(rect());
    overlay->show();
    overlay->raise();
    dialog->show();
    overlay->placeDialog();
    overlay->focusDialog();
    connect(dialog, &DeliveryDialog::finished, this,
            [this, overlay] { closeOverlay(overlay, overlay->dialog->result()); });
    // Deleted by someone else: the wait ends as dismissed.
    connect(dialog, &QObject::destroyed, this, [this, overlay] {
        // Overlays already closed are skipped.
        if (m_overlays.contains(overlay)) {
            // Cleared so closeOverlay does not touch the destroyed dialog.
            overlay->dialog = nullptr;
            closeOverlay(overlay, std::nullopt);
        }
    });
    Q_EMIT stackChanged();
    return overlay->wait;
}

void Navigator::closeOverlay(Overlay* overlay, std::optional<std::any> result) {
    // Removing first makes any second close of the same overlay a no-op.
    if (!m_overlays.removeOne(overlay))
        return;
    if (overlay->dialog) {
        // Disconnected first, so neither the finished signal dismiss may emit nor the dialog's
        // later destruction calls back into this navigator.
        disconnect(overlay->dialog, nullptr, this, nullptr);
        overlay->dialog->dismiss(); // marks it ended if it was closed from outside
    }
    overlay->hide();
    // Focus goes to the dialog now on top, or else back to what had it before this overlay opened.
    if (!m_overlays.isEmpty())
        m_overlays.last()->focusDialog();
    else if (overlay->previousFocus)
        overlay->previousFocus->setFocus(Qt::PopupFocusReason);
    // Later: the dialog may be ending from one of its own signals.
    overlay->deleteLater();
    complete(overlay->wait, std::move(result));
    Q_EMIT stackChanged();
}

void Navigator::complete(const std::shared_ptr<Wait>& wait, std::optional<std::any> result) {
    // A Wait completes once; later calls are ignored.
    if (wait->done)
        return;
    wait->done = true;
    wait->result = std::move(result);
    // With no coroutine waiting yet, the result is only stored.
    if (!wait->waiter)
        return;
    // Resume on a later turn, on the application object, which outlives every navigator.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [wait] {
            // The exchange clears the handle, so the coroutine is resumed at most once.
            if (auto handle = std::exchange(wait->waiter, nullptr))
                handle.resume();
        },
        Qt::QueuedConnection);
}

// Renders the pages and the overlays below index into an image at the device pixel ratio, over the
// theme background, then blurs it. An empty navigator gives a null image, which the overlay
// replaces with a plain background fill.
QImage Navigator::backdropBelow(qsizetype index) const {
    const qreal dpr = devicePixelRatioF();
    const QSize size = this->size();
    if (size.isEmpty())
        return {};
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(DeliveryTheme::current().color(DeliveryColorRole::background));
    {
        QPainter painter(&image);
        m_pages->render(&painter, m_pages->pos());
        // Only overlays below index are drawn, so each backdrop leaves out its own dialog and any
        // above it.
        for (qsizetype i = 0; i < index && i < m_overlays.size(); ++i)
            m_overlays[i]->render(&painter, m_overlays[i]->pos());
    }
    // The sigma is scaled by the ratio so the blur looks the same in logical pixels; a ratio of 2
    // doubles it in device pixels.
    return deliveryGaussianBlur(image, DeliveryTheme::backdropBlurSigma * dpr);
}

void Navigator::refreshBackdrops() {
    // Each overlay's backdrop is rebuilt, at the new size, from what lies below it.
    for (qsizetype i = 0; i < m_overlays.size(); ++i)
        m_overlays[i]->setBackdrop(backdropBelow(i));
}

QWidget* Navigator::routeOf(const QWidget* widget) const {
    // Climbs from the widget toward this navigator and returns the first ancestor that is one of
    // its open dialogs or listed pages. It stops at the navigator, so an outer navigator's pages
    // never match.
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        for (Overlay* overlay : m_overlays) {
            if (overlay->dialog == w)
                return overlay->dialog;
        }
        for (const auto& page : m_pageList) {
            if (page == w)
                return page;
        }
    }
    return nullptr;
}

bool Navigator::isTopRoute(const QWidget* route) const {
    if (!route)
        return false;
    // While any dialog is open, only the topmost dialog is in front, never a page.
    if (!m_overlays.isEmpty())
        return m_overlays.last()->dialog == route;
    return m_pageList.last() == route;
}

// Only the pages' hints count; overlays take whatever size the navigator gets.
QSize Navigator::sizeHint() const {
    return m_pages->sizeHint();
}

QSize Navigator::minimumSizeHint() const {
    return m_pages->minimumSizeHint();
}

// Pages and overlays are sized by hand with no layout. Overlays re-place their dialogs in their
// own resizeEvent, and the blurred backdrops wait for the timer.
void Navigator::resizeEvent(QResizeEvent*) {
    m_pages->setGeometry(rect());
    for (Overlay* overlay : std::as_const(m_overlays))
        overlay->setGeometry(rect());
    if (!m_overlays.isEmpty())
        m_backdropTimer->start();
}
