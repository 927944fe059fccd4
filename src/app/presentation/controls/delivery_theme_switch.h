#pragma once

#include <QToolButton>

/** The top bar's icon button that flips between the light and dark themes. Once pressed, the
 *  application stops following the system until the next start. */
class DeliveryThemeSwitch : public QToolButton {
    Q_OBJECT

public:
    explicit DeliveryThemeSwitch(QWidget* parent = nullptr);
    ~DeliveryThemeSwitch() override;

private:
    void sync();
};
