/*
 * Runs the dialog that picks a start and end day on one calendar limited to the given bounds.
 * Calendar clicks and activations go to pick, which moves a small state machine of optional start
 * and end days and then calls sync. sync redraws the marked days, the range text and whether
 * "Valider" is enabled, so the three always match m_start and m_end. showDeliveryDateRangePicker
 * hands a new picker to the window's navigator and awaits the range it ends with.
 */
#include "presentation/balance/delivery_date_range_picker.h"

#include "domain/money/delivery_period.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextCharFormat>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryDateRangePicker::DeliveryDateRangePicker(QDate first, QDate last, QWidget* parent)
    : DeliveryDialogOf<DeliveryDateRange>(parent)
    , m_calendar(new QCalendarWidget(this))
    , m_confirm(new DeliveryButton(DeliveryButton::Variant::filled, u"Valider"_s))
    , m_cancel(new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s)) {
    setObjectName(u"delivery-date-range-picker"_s);
    setSurface(Surface::solid);
    setMaximumSize(440, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    QLabel* title = deliveryTextLabel(u"rangePickerTitle"_s, DeliveryTextStyle::titleLarge,
                                      DeliveryColorRole::onSurface, u"Dates personnalisées"_s);
    column->addWidget(title);
    column->addWidget(deliveryTextLabel(u"rangePickerHelp"_s, DeliveryTextStyle::bodyMedium,
                                        DeliveryColorRole::onSurfaceVariant,
                                        u"Début puis fin (366 jours au plus)"_s));
    m_calendar->setObjectName(u"rangePickerCalendar"_s);
    m_calendar->setLocale(QLocale(QLocale::French, QLocale::France));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setDateRange(first, last);
    // Selecting the last day only opens the calendar on that month; nothing is marked until pick
    // sets a start.
    m_calendar->setSelectedDate(last);
    column->addWidget(m_calendar, 1);
    m_range =
        deliveryTextLabel(u"rangePickerRange"_s, DeliveryTextStyle::titleSmall, DeliveryColorRole::onSurface);
    column->addWidget(m_range);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(u"rangePickerCancel"_s);
    m_confirm->setObjectName(u"rangePickerConfirm"_s);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // A day chosen from the keyboard arrives as activated rather than clicked, so both signals
    // feed pick.
    connect(m_calendar, &QCalendarWidget::clicked, this, &DeliveryDateRangePicker::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DeliveryDateRangePicker::pick);
    connect(m_cancel, &QPushButton::clicked, this, &DeliveryDialog::dismiss);
    // The button is already disabled without both ends, and this check keeps a click from ending
    // the dialog with a half range.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_start && m_end)
            done({*m_start, *m_end});
    });
    // The first sync shows the "first day" prompt and disables "Valider" before anything is
    // picked.
    sync();
}

DeliveryDateRangePicker::~DeliveryDateRangePicker() = default;

void DeliveryDateRangePicker::pick(QDate day) {
    // pick is public, so it ignores days the calendar could not offer: invalid dates and dates
    // outside [first, last].
    if (!day.isValid() || day < m_calendar->minimumDate() || day > m_calendar->maximumDate())
        return;
    // With no start, or with a complete range, the day becomes a new start. Otherwise the day is
    // the second click: from a start on the 10th, a click on the 4th gives 4–10, and a click on
    // the 10th itself gives the one-day range 10–10.
    if (!m_start || m_end) {
        m_start = day;
        m_end.reset();
    } else if (day < *m_start) {
        m_end = *m_start;
        m_start = day;
    } else {
        m_end = day;
    }
    sync();
}

void DeliveryDateRangePicker::sync() {
    // Unmark the previous range, then mark the new one.
    if (m_marked) {
        // Only the days marked last time are reset to the default format. The loop is inclusive,
        // so a one-day range clears one day.
        for (QDate day = m_marked->first; day <= m_marked->second; day = day.addDays(1))
            m_calendar->setDateTextFormat(day, QTextCharFormat());
        m_marked.reset();
    }
    if (m_start) {
        // With only a start, only that day is marked, and m_marked still records it so the next
        // sync can clear it.
        const QDate last = m_end.value_or(*m_start);
        QTextCharFormat format;
        format.setBackground(DeliveryTheme::current().color(DeliveryColorRole::primaryContainer));
        format.setForeground(DeliveryTheme::current().color(DeliveryColorRole::onPrimaryContainer));
        for (QDate day = *m_start; day <= last; day = day.addDays(1))
            m_calendar->setDateTextFormat(day, format);
        m_marked = DeliveryDateRange{*m_start, last};
    }
    if (!m_start)
        m_range->setText(u"Choisissez le premier jour."_s);
    else if (!m_end)
        m_range->setText(DeliveryPeriod(*m_start, *m_start).label() + u" → …"_s);
    else
        m_range->setText(DeliveryPeriod(*m_start, *m_end).label());
    // The optionals convert to bool, so the button is enabled only with both ends set.
    m_confirm->setEnabled(m_start && m_end);
}

QCoro::Task<std::optional<DeliveryDateRange>> showDeliveryDateRangePicker(QWidget* context, QDate first,
                                                                          QDate last) {
    // Without a context widget or a navigator above it, no picker is created and the result is
    // nullopt at once.
    Navigator* navigator = context ? Navigator::rootOf(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto* picker = new DeliveryDateRangePicker(first, last);
    co_return co_await navigator->show(picker);
}
