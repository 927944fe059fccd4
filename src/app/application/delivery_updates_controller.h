#pragma once

#include "domain/updates/release_catalog.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class DeliveryUpdateSystem;
class HttpClient;

/**
 * The updates page's state and actions: the installed version, the newest published Windows releases, the
 * message and the busy flag; loading the catalog, installing a release, and the "Lien copié" notice. Results
 * that arrive once the controller is gone change nothing. Works without a session or a shop.
 */
class DeliveryUpdatesController : public QObject {
    Q_OBJECT
public:
    // The values of this build of the application.
    static constexpr qint64 installedBuildNumber = 1;
    static constexpr const char* installedVersionText = "1.0.0";
    static constexpr std::chrono::milliseconds copiedNoticeDuration{std::chrono::seconds(4)};

    // Runs `action` once `delay` has passed, unless the controller is gone (tests run it by hand).
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;

    DeliveryUpdatesController(HttpClient& http, DeliveryUpdateSystem& system, QUrl catalogUrl,
                              QObject* parent = nullptr);
    ~DeliveryUpdatesController() override;

    void setScheduler(Scheduler scheduler);

    std::optional<qint64> installedBuild() const { return m_installedBuild; }
    QString installedVersion() const { return m_installedVersion; }
    const std::optional<QList<AndroidRelease>>& releases() const { return m_releases; }
    QString message() const { return m_message; }
    bool isBusy() const { return m_busy; }

    // Reads the catalog again; ignored while busy.
    QCoro::Task<> load();
    // Downloads, checks and starts the release's installer; ignored while busy.
    QCoro::Task<> install(AndroidRelease release);
    // The release's address was copied: "Lien copié" for four seconds, unless another message replaces it.
    void linkCopied();

    static QString unavailableText();
    static QString interruptedText();
    static QString preparingText();
    static QString copiedText();

Q_SIGNALS:
    void changed();

private:
    void setMessage(const QString& message);

    HttpClient& m_http;
    DeliveryUpdateSystem& m_system;
    QUrl m_catalogUrl;
    Scheduler m_schedule;
    std::optional<qint64> m_installedBuild;
    QString m_installedVersion;
    std::optional<QList<AndroidRelease>> m_releases;
    QString m_message;
    bool m_busy = false;
    quint64 m_copiedNotice = 0;
};
