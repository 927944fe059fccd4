#pragma once

#include <QFrame>

/** "Qui livre ?": a box tinted with the primary colour that says who delivers and who follows the
 *  money. Object name "deliveryRolesExplainer". */
class DeliveryRolesExplainer : public QFrame {
    Q_OBJECT

public:
    explicit DeliveryRolesExplainer(QWidget* parent = nullptr);
    ~DeliveryRolesExplainer() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
