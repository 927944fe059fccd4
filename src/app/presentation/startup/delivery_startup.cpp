/*
 * Builds the application's root view through the startup phases. The constructor puts a stack of
 * screens (the progress screen at index 0, the recovery screen added on the first failure) inside
 * a first DeliveryApp frame. rebuild runs on every state change and picks the screen for the
 * phase. On success it swaps in a new DeliveryApp around the first page and drops the stack
 * pointers. From then on m_startupFrame is false, which makes rebuild, openUpdatesPage and
 * progressIndicator do nothing. A file-local probe, created only when an environment variable is
 * set, reports the first paint of the recovery page or of the first application page.
 */
#include "presentation/startup/delivery_startup.h"

#include "application/delivery_startup_state.h"
#include "presentation/shell/delivery_app.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"
#include "presentation/startup/startup_progress_indicator.h"
#include "presentation/startup/startup_recovery_page.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// With TREVANDO_STARTUP_TIMING set, writes one line to standard error once the screen it watches
// has been painted for the first time; the start-up benchmark waits for it. Silent otherwise.
class FirstPaintProbe : public QObject {
public:
    // The probe is a child of the screen, so it is deleted with the screen even if no paint ever
    // arrives.
    FirstPaintProbe(QWidget* screen, const char* line)
        : QObject(screen)
        , m_line(line) {
        screen->installEventFilter(this);
    }

    static void watch(QWidget* screen, const char* line) {
        // Read once per process, so the first call decides for every later watch.
        static const bool enabled = qEnvironmentVariableIsSet("TREVANDO_STARTUP_TIMING");
        if (enabled)
            new FirstPaintProbe(screen, line);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Only the first paint is reported; the filter removes itself so later paints pass
            // straight through.
            watched->removeEventFilter(this);
            // After the paint and the flush that follows it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::fprintf(stderr, "trevando_startup_timing:%s\n", m_line);
                    std::fflush(stderr);
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        // The event is never consumed, so the screen still paints normally.
        return false;
    }

private:
    const char* m_line;
};

} // namespace

DeliveryStartup::DeliveryStartup(DeliveryStartupState* state, PageFactory firstPage, PageFactory updatesPage,
                                 QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_firstPage(std::move(firstPage))
    , m_updatesPage(std::move(updatesPage)) {
    // The state becomes a child and is deleted with this widget.
    m_state->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_screens = new QStackedWidget;
    m_progress = new StartupProgressIndicator;
    auto* progressScreen = new QWidget;
    auto* centre = new QVBoxLayout(progressScreen);
    centre->addWidget(m_progress, 0, Qt::AlignCenter);
    // The progress screen is index 0, which is what rebuild's running case selects.
    m_screens->addWidget(progressScreen);
    // m_frame is still null here, so replaceFrame only adds this frame and deletes nothing.
    replaceFrame(new DeliveryApp(m_screens));

    connect(m_state, &DeliveryStartupState::changed, this, &DeliveryStartup::rebuild);
    // Called once so the screen matches the phase the state already has, not only later changes.
    rebuild();
}

DeliveryStartup::~DeliveryStartup() = default;

StartupRecoveryPage* DeliveryStartup::recoveryPage() const {
    return m_recovery ? m_recovery->findChild<StartupRecoveryPage*>() : nullptr;
}

StartupProgressIndicator* DeliveryStartup::progressIndicator() const {
    return m_startupFrame ? m_progress : nullptr;
}

void DeliveryStartup::rebuild() {
    // After success the stack and the indicator are gone with the old frame, so later phase
    // changes are ignored.
    if (!m_startupFrame)
        return;
    switch (m_state->phase()) {
    case DeliveryStartupState::Phase::running:
        m_screens->setCurrentIndex(0);
        break;
    case DeliveryStartupState::Phase::failed:
        // The same screen stays through retries and their failures.
        if (!m_recovery) {
            // The closure checks that the state still exists before retrying, since the page may
            // outlive it.
            auto* page = new StartupRecoveryPage([state = QPointer(m_state)] {
                if (state)
                    state->retry();
            });
            connect(page, &StartupRecoveryPage::updatesRequested, this, &DeliveryStartup::openUpdatesPage);
            // m_recovery holds the marker, not the page; recoveryPage finds the page as its child.
            // Being a QPointer, it becomes null when the old frame deletes the marker.
            m_recovery = new DeliveryRouteMarker(DeliveryRoute::serviceUnavailable, page);
            FirstPaintProbe::watch(page, "recovery_drawn");
            m_screens->addWidget(m_recovery);
        }
        m_screens->setCurrentWidget(m_recovery);
        break;
    case DeliveryStartupState::Phase::succeeded: {
        // Cleared before the page factory runs, so any rebuild reached from inside the factory
        // returns at once.
        m_startupFrame = false;
        // With no factory, an empty widget becomes the first page.
        QWidget* first = m_firstPage ? m_firstPage() : new QWidget;
        FirstPaintProbe::watch(first, "app_drawn");
        // The old frame, with the stack and the indicator inside it, is only deleted later. The
        // pointers cleared below keep them from being used in the meantime.
        replaceFrame(new DeliveryApp(first));
        m_screens = nullptr;
        m_progress = nullptr;
        break;
    }
    }
}

void DeliveryStartup::openUpdatesPage() {
    // Only while the startup frame is in place, since the recovery page lives in its navigator.
    // Without a factory, the request is ignored here.
    if (!m_startupFrame || !m_updatesPage)
        return;
    // A factory that returns null pushes nothing.
    if (QWidget* page = m_updatesPage())
        m_frame->navigator()->push(new DeliveryRouteMarker(DeliveryRoute::updates, page));
}

void DeliveryStartup::replaceFrame(DeliveryApp* frame) {
    // m_frame already names the new frame before the old one leaves the layout.
    DeliveryApp* old = std::exchange(m_frame, frame);
    layout()->addWidget(frame);
    if (old) {
        layout()->removeWidget(old);
        // Not from inside the signal that reported the outcome.
        old->hide();
        // hide removes the old frame from view at once; the deletion waits for the event loop.
        old->deleteLater();
    }
    // Focus moves to the new frame so keyboard input reaches it.
    frame->setFocus();
}
