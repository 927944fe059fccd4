#pragma once

#include "domain/money/delivery_period.h"
#include "presentation/shell/delivery_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <optional>

class DeliveryButton;
class DeliveryChip;
class QAbstractButton;

/** "Choisir une période": the fifteen shortcuts as action chips (a tap ends with that period) and
 *  "Dates personnalisées", which opens the range picker between 730 days before the business day and
 *  the business day; a confirmed range (cut to 366 days) ends the dialog when it is still open.
 *  At most 440 × 560; object name "delivery-period-dialog". */
class DeliveryPeriodDialog : public DeliveryDialogOf<DeliveryPeriod> {
    Q_OBJECT

public:
    static constexpr int maximumDialogWidth = 440;
    static constexpr int maximumDialogHeight = 560;

    explicit DeliveryPeriodDialog(QDate businessDay, QWidget* parent = nullptr);
    ~DeliveryPeriodDialog() override;

    QList<DeliveryChip*> chips() const { return m_chips; }
    DeliveryButton* customButton() const { return m_custom; }
    QAbstractButton* closeButton() const { return m_close; }
    // Opens the range picker and waits for it.
    QCoro::Task<> chooseCustomRange();

    QSize sizeHint() const override;

private:
    QDate m_businessDay;
    QList<DeliveryChip*> m_chips;
    DeliveryButton* m_custom;
    QAbstractButton* m_close;
    bool m_picking = false;
};

// Shows the dialog on the window's navigator; nullopt when dismissed or outside a navigator.
QCoro::Task<std::optional<DeliveryPeriod>> showDeliveryPeriodDialog(QWidget* context, QDate businessDay);
