#pragma once

#include "application/delivery_controller_state.h"
#include "presentation/balance/delivery_converted_summary.h"

#include <QScrollArea>
#include <functional>
#include <optional>

class DeliveryAvatarLoader;
class DeliveryPeriodBar;
class DeliveryCourierSummarySelector;
class QLabel;

/**
 * The balance tab: title, the four steps, the courier of the balance (supervisors), the period bar, the
 * time zone, the controller's notice, the converted summary and the footnote. Renders the controller's
 * state in place; choices go out as signals (the owner calls selectSummaryCourier / selectSummaryDay).
 */
class DeliverySummaryPanel : public QScrollArea {
    Q_OBJECT

public:
    // The reads of the converted summary for a scope, period and courier.
    using SourceFactory = std::function<DeliveryConvertedSummary::Source(
        const Record& scope, const std::optional<QString>& summaryDay,
        const std::optional<QString>& courier)>;

    DeliverySummaryPanel(SourceFactory sources, DeliveryAvatarLoader* loader = nullptr,
                         QWidget* parent = nullptr);
    ~DeliverySummaryPanel() override;

    void setState(const DeliveryControllerState& state);

    QLabel* titleLabel() const { return m_title; }
    DeliveryCourierSummarySelector* courierField() const { return m_courier; }
    DeliveryPeriodBar* periodBar() const { return m_period; }
    QLabel* timezoneLabel() const { return m_timezone; }
    QWidget* noticeCard() const { return m_notice; }
    QLabel* noticeLabel() const { return m_noticeText; }
    QLabel* noShopLabel() const { return m_noShop; }
    DeliveryConvertedSummary* summary() const { return m_summary; }

Q_SIGNALS:
    // none: all couriers.
    void courierChosen(const std::optional<QString>& membershipId);
    void periodChosen(const QString& encoded);

private:
    SourceFactory m_sources;
    QPointer<DeliveryAvatarLoader> m_loader;
    QLabel* m_title;
    DeliveryCourierSummarySelector* m_courier;
    DeliveryPeriodBar* m_period;
    QLabel* m_timezone;
    QWidget* m_notice;
    QLabel* m_noticeText;
    QLabel* m_noShop;
    DeliveryConvertedSummary* m_summary;
};
