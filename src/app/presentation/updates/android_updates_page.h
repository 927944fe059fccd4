#pragma once

#include "domain/updates/release_catalog.h"

#include <QWidget>
#include <functional>
#include <optional>

class AndroidReleaseCard;
class DeliveryButton;
class DeliveryExpandableCard;
class DeliveryProgressLine;
class DeliveryTopBar;
class DeliveryUpdatesController;
class QLabel;
class QToolButton;

/** The head of the updates page: the shop, the signed-in address (or "Non connecté"), the installed
 *  version once known, and how installing goes, with the advice for a failed installation folded away. */
class AndroidUpdatesOverview : public QWidget {
    Q_OBJECT

public:
    AndroidUpdatesOverview(const QString& shopName, const std::optional<QString>& email,
                           QWidget* parent = nullptr);
    ~AndroidUpdatesOverview() override;

    void setInstalled(const std::optional<QString>& version, qint64 build);
    QLabel* shopLabel() const { return m_shop; }
    QLabel* accountLabel() const { return m_account; }
    QLabel* installedLabel() const { return m_installed; }
    DeliveryExpandableCard* conflictSection() const { return m_conflict; }

private:
    QLabel* m_shop;
    QLabel* m_account;
    QLabel* m_installed;
    DeliveryExpandableCard* m_conflict;
};

/**
 * The updates page, opened over the current screen from the delivery page or the startup recovery screen:
 * the installed version, the newest published Windows release with its status, copying its address and
 * installing it. Owns its controller; loads when opened and on the refresh button.
 */
class AndroidUpdatesPage : public QWidget {
    Q_OBJECT

public:
    using CopyText = std::function<void(const QString& text)>;

    // `copyText` puts a text on the clipboard (none: the system clipboard).
    AndroidUpdatesPage(DeliveryUpdatesController* controller, const QString& shopName,
                       const std::optional<QString>& email, CopyText copyText = {},
                       QWidget* parent = nullptr);
    ~AndroidUpdatesPage() override;

    DeliveryUpdatesController* controller() const { return m_controller; }
    DeliveryTopBar* topBar() const { return m_bar; }
    QToolButton* refreshButton() const { return m_refresh; }
    AndroidUpdatesOverview* overview() const { return m_overview; }
    DeliveryProgressLine* progressLine() const { return m_progress; }
    QWidget* messageCard() const { return m_messageCard; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* windowsHeading() const { return m_windowsHeading; }
    AndroidReleaseCard* releaseCard() const { return m_card; }

    static QString title();

private:
    void render();

    DeliveryUpdatesController* m_controller;
    CopyText m_copyText;
    DeliveryTopBar* m_bar;
    QToolButton* m_refresh;
    AndroidUpdatesOverview* m_overview;
    DeliveryProgressLine* m_progress;
    QWidget* m_messageCard;
    QLabel* m_message;
    QLabel* m_windowsHeading;
    AndroidReleaseCard* m_card;
};
