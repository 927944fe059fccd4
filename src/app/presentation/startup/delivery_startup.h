#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class DeliveryApp;
class DeliveryStartupState;
class QStackedWidget;
class StartupProgressIndicator;
class StartupRecoveryPage;

/**
 * The root of the application's view. While the current startup attempt runs it shows a progress
 * indicator; once a failure is known, the recovery screen, which stays through retries until an
 * attempt succeeds; then the application frame replaces the startup frame for the rest of the
 * process. The startup frame follows the system's theme; its pages report their address like the
 * application frame's.
 */
class DeliveryStartup : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;

    // Takes over `state`. `firstPage` builds the application frame's first page once startup has
    // succeeded; `updatesPage` builds the updates page the recovery screen opens (none: the button
    // only reports the request).
    DeliveryStartup(DeliveryStartupState* state, PageFactory firstPage, PageFactory updatesPage = {},
                    QWidget* parent = nullptr);
    ~DeliveryStartup() override;

    DeliveryStartupState* state() const { return m_state; }
    // The frame in place: the startup frame, then the application frame.
    DeliveryApp* frame() const { return m_frame; }
    bool isStartupFrame() const { return m_startupFrame; }
    // The recovery screen while it is shown, else nullptr.
    StartupRecoveryPage* recoveryPage() const;
    StartupProgressIndicator* progressIndicator() const;

private:
    void rebuild();
    void openUpdatesPage();
    void replaceFrame(DeliveryApp* frame);

    DeliveryStartupState* m_state;
    PageFactory m_firstPage;
    PageFactory m_updatesPage;
    DeliveryApp* m_frame = nullptr;
    bool m_startupFrame = true;
    QStackedWidget* m_screens = nullptr;
    StartupProgressIndicator* m_progress = nullptr;
    QPointer<QWidget> m_recovery; // the route marker around the recovery page
};
