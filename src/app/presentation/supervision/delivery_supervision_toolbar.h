#pragma once

#include "domain/orders/delivery_filters.h"
#include "domain/records/record.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class DeliveryWorkflowFilter;
class GlassDropdownField;
class QGridLayout;

/** The filters above a supervising user's order list: courier ("Livreur"), the workflow filter and,
 *  with the financial right, the money state ("Ventes & dépôts"). Two fields per row from 600 px,
 *  otherwise one. The owner keeps the choices and answers with setState. */
class DeliverySupervisionToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int wideWidth = 600;

    // workflow: the orders page's workflow filter, which the toolbar hosts.
    explicit DeliverySupervisionToolbar(DeliveryWorkflowFilter* workflow, QWidget* parent = nullptr);
    ~DeliverySupervisionToolbar() override;

    void setState(const Records& rows, const std::optional<Records>& couriers, const QString& courier,
                  DeliveryFinancialFilter money, bool viewsMoney);

    GlassDropdownField* courierField() const { return m_courier; }
    GlassDropdownField* moneyField() const { return m_money; }
    DeliveryWorkflowFilter* workflowFilter() const;

Q_SIGNALS:
    void courierChosen(const QString& key);
    void moneyChosen(DeliveryFinancialFilter filter);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    GlassDropdownField* m_courier;
    QPointer<DeliveryWorkflowFilter> m_workflow;
    GlassDropdownField* m_money;
    QGridLayout* m_grid;
    int m_columns = 0;
    Records m_rows;
    std::optional<Records> m_couriers;
    bool m_optionsMade = false;
};
