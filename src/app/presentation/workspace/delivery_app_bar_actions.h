#pragma once

#include <QWidget>

class QToolButton;

/** The global commands of the workspace's top bar, left to right: the theme switch, the updates
 *  page, refresh and sign-out. Refresh waits while the workspace is busy; everything but the
 *  theme switch waits while an operation of the user is still pending. */
class DeliveryAppBarActions : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryAppBarActions(QWidget* parent = nullptr);
    ~DeliveryAppBarActions() override;

    void setBusy(bool busy);
    void setPendingMutation(bool pending);
    // Whether there is an updates page to open at all.
    void setUpdatesAvailable(bool available);

    QToolButton* updatesButton() const { return m_updates; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* signOutButton() const { return m_signOut; }

Q_SIGNALS:
    void updatesRequested();
    void refreshRequested();
    void signOutRequested();

private:
    void sync();

    QToolButton* m_updates;
    QToolButton* m_refresh;
    QToolButton* m_signOut;
    bool m_busy = false;
    bool m_pendingMutation = false;
    bool m_updatesAvailable = true;
};
