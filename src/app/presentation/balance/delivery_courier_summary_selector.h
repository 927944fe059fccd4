#pragma once

#include "domain/records/record.h"
#include "presentation/controls/glass_dropdown_field.h"

#include <optional>

/** "Bilan du livreur": all couriers or one of the directory. The current entry is the balance's courier
 *  when the directory holds it, else all; disabled while the workspace is busy. A pick is emitted as
 *  courierChosen (none: all couriers); the owner answers with setState. */
class DeliveryCourierSummarySelector : public GlassDropdownField {
    Q_OBJECT

public:
    explicit DeliveryCourierSummarySelector(QWidget* parent = nullptr);
    ~DeliveryCourierSummarySelector() override;

    void setState(const std::optional<Records>& couriers, const std::optional<QString>& summaryCourier,
                  bool busy);

Q_SIGNALS:
    void courierChosen(const std::optional<QString>& membershipId);

private:
    std::optional<Records> m_couriers;
    bool m_made = false;
};
