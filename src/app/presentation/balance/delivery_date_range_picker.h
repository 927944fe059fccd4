#pragma once

#include "presentation/shell/delivery_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <optional>
#include <utility>

class DeliveryButton;
class QCalendarWidget;
class QLabel;

using DeliveryDateRange = std::pair<QDate, QDate>;

/** The date-range picker of the period dialog: one calendar limited to [first, last]; the first click
 *  picks the start, the second the end (an earlier day swaps them), a third starts again. The days in
 *  between are marked. "Valider" ends with the range once both ends are picked; "Annuler", Escape or a
 *  tap outside end with nothing. Object name "delivery-date-range-picker". */
class DeliveryDateRangePicker : public DeliveryDialogOf<DeliveryDateRange> {
    Q_OBJECT

public:
    DeliveryDateRangePicker(QDate first, QDate last, QWidget* parent = nullptr);
    ~DeliveryDateRangePicker() override;

    QCalendarWidget* calendar() const { return m_calendar; }
    DeliveryButton* confirmButton() const { return m_confirm; }
    DeliveryButton* cancelButton() const { return m_cancel; }
    QLabel* rangeLabel() const { return m_range; }
    // Picks a day as a click on the calendar does.
    void pick(QDate day);
    std::optional<QDate> start() const { return m_start; }
    std::optional<QDate> end() const { return m_end; }

    QSize sizeHint() const override { return {400, 470}; }

private:
    void sync();

    QCalendarWidget* m_calendar;
    QLabel* m_range;
    DeliveryButton* m_confirm;
    DeliveryButton* m_cancel;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    std::optional<DeliveryDateRange> m_marked;
};

// Shows the picker on the window's navigator; nullopt when dismissed or outside a navigator.
QCoro::Task<std::optional<DeliveryDateRange>> showDeliveryDateRangePicker(QWidget* context, QDate first,
                                                                          QDate last);
