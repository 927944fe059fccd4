#pragma once

#include <QDateTime>
#include <QWidget>
#include <optional>

class QLabel;

/**
 * One line under the shop selector telling how fresh the workspace is: data hidden, the first check
 * under way, or the time of the last complete refresh. Assistive technology hears every change of
 * the line (its accessible name follows the text).
 */
class DeliveryRefreshStatus : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryRefreshStatus(QWidget* parent = nullptr);
    ~DeliveryRefreshStatus() override;

    void setState(const std::optional<QDateTime>& refreshedAt, bool busy, bool accessVerified);

    QString text() const;
    QString iconName() const { return m_iconName; }

private:
    QLabel* m_icon;
    QLabel* m_text;
    QString m_iconName;
};
