#pragma once

#include "domain/money/delivery_period.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QWidget>
#include <optional>

class DeliveryButton;
class DeliveryChip;
class QLabel;

/** The period of the balance: a choice chip per shortcut of the bar (selected when it is the current
 *  period), "Période…" opening the period dialog, and under them the current period's text. The
 *  current period is the selected one, or today. While choosing is disabled the controls are shown
 *  but do nothing. A choice is emitted as `periodChosen`; the owner answers with setState. */
class DeliveryPeriodBar : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryPeriodBar(QWidget* parent = nullptr);
    ~DeliveryPeriodBar() override;

    void setState(QDate businessDay, const std::optional<DeliveryPeriod>& selected, bool enabled);

    QList<DeliveryChip*> chips() const { return m_chips; }
    DeliveryButton* moreButton() const { return m_more; }
    QLabel* caption() const { return m_caption; }
    bool isChoosingEnabled() const { return m_enabled; }
    QCoro::Task<> openDialog();

Q_SIGNALS:
    // The chosen period's encoded text.
    void periodChosen(const QString& encoded);

private:
    void sync();

    QDate m_businessDay;
    std::optional<DeliveryPeriod> m_selected;
    bool m_enabled = true;
    bool m_open = false;
    QList<DeliveryChip*> m_chips;
    DeliveryButton* m_more;
    QLabel* m_caption;
};
