#pragma once

#include <QWidget>
#include <functional>

class DeliveryButton;
class QLabel;

/** The copy-link box: a link icon, the link on one line cut with an ellipsis, and the tonal button
 *  "Copier l’invitation" ("Copié" with a check while marked). Copying puts the link on the clipboard,
 *  shows "Invitation copiée" and marks it copied; each copy starts its own 2-second wait and the first
 *  to end clears the mark. The link is a bearer secret: shown here only, never logged. */
class DeliveryCopyLink : public QWidget {
    Q_OBJECT

public:
    static constexpr int copiedMilliseconds = 2000;
    // Runs `action` once after the copied mark's time, unless `context` went first.
    using Scheduler = std::function<void(QObject* context, std::function<void()> action)>;

    explicit DeliveryCopyLink(QString link, QWidget* parent = nullptr);
    ~DeliveryCopyLink() override;

    const QString& link() const { return m_link; }
    bool isCopied() const { return m_copied; }
    DeliveryButton* copyButton() const { return m_button; }
    // Tests replace the 2-second timer.
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    void copy();

private:
    void render();

    QString m_link;
    bool m_copied = false;
    Scheduler m_scheduler;
    DeliveryButton* m_button;
};
