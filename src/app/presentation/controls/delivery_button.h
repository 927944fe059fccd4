#pragma once

#include <QPushButton>

/** A push button in one of the theme's four shapes: filled (primary), tonal (secondary
 *  container), outlined (min 48 × 44, inset 14 × 12) and text. All have corner radius 12;
 *  the optional leading icon is a Material icon name drawn in the label's colour. */
class DeliveryButton : public QPushButton {
    Q_OBJECT

public:
    enum class Variant { filled, tonal, outlined, text };

    DeliveryButton(Variant variant, const QString& text, QWidget* parent = nullptr);
    DeliveryButton(Variant variant, const QString& iconName, const QString& text, QWidget* parent = nullptr);
    ~DeliveryButton() override;

    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& iconName);

    // Never narrower than the label: a squeezed layout wraps or scrolls instead of cutting text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void restyle();

    Variant m_variant;
    QString m_iconName;
};
