#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

/**
 * What the screens ask of the desktop: opening a link in the user's browser, putting text on the
 * clipboard, and picking a file to send. One instance serves the process; tests install their own
 * with DeliveryDesktop::Installed so that nothing leaves the test.
 *
 * pickFile waits without a nested event loop: the caller re-checks that it still exists after the
 * await, as after any other.
 */
class DeliveryDesktop {
public:
    virtual ~DeliveryDesktop() = default;

    // Hands the link to the system; false when no application took it.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual void copyText(const QString& text) = 0;
    // The local path of the file the user chose among those whose names end with one of
    // `suffixes` (without the dot, e.g. "mp4"); nullopt when the user gave up.
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* parent, QString title, QString filterName,
                                                         QStringList suffixes) = 0;

    // The services in effect: the installed ones, or the system's.
    static DeliveryDesktop& current();

    // Puts `desktop` in effect for its own lifetime (tests), then restores the previous one.
    class Installed {
    public:
        explicit Installed(DeliveryDesktop* desktop);
        ~Installed();
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        DeliveryDesktop* m_previous;
    };
};
