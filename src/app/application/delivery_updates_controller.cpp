/*
 * Drives the updates page: load() reads the Windows release catalog, install() downloads and
 * starts a release's installer, and linkCopied() shows a timed notice. Both coroutines do nothing
 * while busy. They check a QPointer after each await, so a destroyed controller is left alone.
 * They report through the message and changed().
 */
#include "application/delivery_updates_controller.h"

#include "data/windows_updates.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

QString DeliveryUpdatesController::unavailableText() {
    return u"Versions indisponibles. Réessayez."_s;
}

QString DeliveryUpdatesController::interruptedText() {
    return u"Téléchargement interrompu. Réessayez."_s;
}

QString DeliveryUpdatesController::preparingText() {
    return u"Téléchargement et vérification du fichier…"_s;
}

QString DeliveryUpdatesController::copiedText() {
    return u"Lien copié"_s;
}

DeliveryUpdatesController::DeliveryUpdatesController(HttpClient& http, DeliveryUpdateSystem& system,
                                                     QUrl catalogUrl, QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_system(system)
    , m_catalogUrl(std::move(catalogUrl))
    , m_schedule([this](std::chrono::milliseconds delay, std::function<void()> action) {
        QTimer::singleShot(delay, this, std::move(action));
    }) {}

DeliveryUpdatesController::~DeliveryUpdatesController() = default;

void DeliveryUpdatesController::setScheduler(Scheduler scheduler) {
    m_schedule = std::move(scheduler);
}

void DeliveryUpdatesController::setMessage(const QString& message) {
    m_message = message;
    ++m_copiedNotice; // a newer message outlives the notice's end
}

QCoro::Task<> DeliveryUpdatesController::load() {
    if (m_busy)
        co_return;
    QPointer<DeliveryUpdatesController> self(this);
    m_busy = true;
    // The installed values are build constants, set here so the page shows them from the first
    // load on.
    m_installedBuild = installedBuildNumber;
    m_installedVersion = QString::fromLatin1(installedVersionText);
    Q_EMIT changed();
    std::optional<QList<AndroidRelease>> releases;
    // Any exception from the catalog read leaves releases empty. That selects the unavailable
    // message below, while the previously loaded list stays.
    try {
        QCoro::Task<QList<AndroidRelease>> reading = loadWindowsReleases(m_http, m_catalogUrl);
        releases = co_await std::move(reading);
    } catch (...) {
        // Any failure: say so and keep what was shown.
    }
    if (!self)
        co_return;
    if (releases) {
        m_releases = std::move(releases);
        setMessage(QString());
    } else {
        setMessage(unavailableText());
    }
    m_busy = false;
    Q_EMIT changed();
}

QCoro::Task<> DeliveryUpdatesController::install(AndroidRelease release) {
    if (m_busy)
        co_return;
    QPointer<DeliveryUpdatesController> self(this);
    m_busy = true;
    setMessage(preparingText());
    Q_EMIT changed();
    std::optional<QString> refused;
    bool interrupted = false;
    try {
        auto progress = [self](const QString& text) {
            if (!self)
                return;
            self->setMessage(text);
            Q_EMIT self->changed();
        };
        // Closing the page stops the download: nothing is then written or started.
        auto wanted = [self] { return !self.isNull(); };
        QCoro::Task<std::optional<QString>> installing = downloadAndInstallWindows(
            m_http, std::move(release), m_system, std::move(progress), std::move(wanted));
        refused = co_await std::move(installing);
        if (!refused)
            co_return; // the installer runs and the application is ending: stay busy
    } catch (...) {
        interrupted = true;
    }
    if (!self)
        co_return;
    m_busy = false;
    // Past the early return, either the catch ran or refused holds the installer's refusal text,
    // so the dereference has a value.
    setMessage(interrupted ? interruptedText() : *refused);
    Q_EMIT changed();
}

void DeliveryUpdatesController::linkCopied() {
    setMessage(copiedText());
    // Example: the notice takes counter value 5. If install() sets a message before the four
    // seconds end, the counter becomes 6; the scheduled clear then finds 6, not 5, and leaves that
    // message.
    const quint64 notice = m_copiedNotice;
    Q_EMIT changed();
    QPointer<DeliveryUpdatesController> self(this);
    m_schedule(copiedNoticeDuration, [self, notice] {
        // Cleared only when nothing newer took its place.
        if (!self || self->m_copiedNotice != notice)
            return;
        self->m_message.clear();
        Q_EMIT self->changed();
    });
}
