#pragma once

#include <QPushButton>

/** A compact chip (radius 10, no outline): a choice chip toggles and shows a check mark while
 *  selected (filled with the primary container); an action chip runs an action and may carry a
 *  leading Material icon. Unselected chips fill the secondary container at 45 %. */
class DeliveryChip : public QPushButton {
    Q_OBJECT

public:
    enum class Kind { choice, action };

    DeliveryChip(Kind kind, const QString& text, QWidget* parent = nullptr);
    ~DeliveryChip() override;

    Kind kind() const { return m_kind; }
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& iconName);

private:
    void syncIcon();

    Kind m_kind;
    QString m_iconName;
};
