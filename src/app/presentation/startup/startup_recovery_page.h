#pragma once

#include <QWidget>
#include <functional>

/** The screen shown when startup failed, whatever the reason: one sentence, "Réessayer", which
 *  runs the retry it is given, and a way to the updates page. Both buttons are always enabled. */
class StartupRecoveryPage : public QWidget {
    Q_OBJECT
public:
    explicit StartupRecoveryPage(std::function<void()> retry, QWidget* parent = nullptr);

Q_SIGNALS:
    // "Mises à jour Android" was pressed: the frame opens the updates page on top.
    void updatesRequested();

private:
    std::function<void()> m_retry;
};
