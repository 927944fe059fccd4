#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;

/** A short message at the bottom of the window (inverse surface colours), with an optional
 *  action, that goes away by itself after a few seconds. A new message replaces the one shown. */
class DeliverySnackMessage : public QWidget {
    Q_OBJECT

public:
    static constexpr int displayMilliseconds = 4000;

    // Shows `text` in the window of `context` (over its root navigator when there is one).
    static DeliverySnackMessage* show(QWidget* context, const QString& text, const QString& actionText = {},
                                      std::function<void()> action = {});

    QString text() const;
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DeliverySnackMessage(QWidget* host, const QString& text, const QString& actionText,
                         std::function<void()> action);
    void place();

    QLabel* m_label;
    QTimer* m_timer;
    std::function<void()> m_action;
};
