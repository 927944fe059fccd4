#pragma once

#include "domain/updates/release_catalog.h"

#include <QFrame>

class DeliveryButton;
class QLabel;

/** One published version: its status against the installed build, its version and build, its size, and the
 *  buttons "Télécharger et installer" (only for a newer build, never while busy) and "Copier le lien". The
 *  installed version is outlined and tinted. For assistive technologies the card is one element. */
class AndroidReleaseCard : public QFrame {
    Q_OBJECT

public:
    AndroidReleaseCard(QWidget* parent = nullptr);
    ~AndroidReleaseCard() override;

    void setState(const AndroidRelease& release, qint64 installedBuild, bool offersInstall, bool busy,
                  bool windows);
    bool isInstalled() const { return m_installed; }

    QLabel* statusLabel() const { return m_status; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* sizeLabel() const { return m_size; }
    DeliveryButton* installButton() const { return m_install; }
    DeliveryButton* copyButton() const { return m_copy; }

Q_SIGNALS:
    void installRequested(const AndroidRelease& release);
    void copyRequested(const AndroidRelease& release);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AndroidRelease m_release;
    bool m_installed = false;
    QLabel* m_statusIcon;
    QLabel* m_status;
    QLabel* m_title;
    QLabel* m_size;
    DeliveryButton* m_install;
    DeliveryButton* m_copy;
};
