#pragma once

#include <QWidget>
#include <optional>

class QVariantAnimation;

/** A thin progress line (4 px): a bar sweeping back and forth while the amount is unknown,
 *  otherwise filled to `value` (0..1). Animates only while shown. */
class DeliveryProgressLine : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryProgressLine(QWidget* parent = nullptr);
    ~DeliveryProgressLine() override;

    std::optional<qreal> value() const { return m_value; }
    // nullopt: indeterminate.
    void setValue(std::optional<qreal> value);

    QSize sizeHint() const override { return {120, 4}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void syncAnimation();

    std::optional<qreal> m_value;
    QVariantAnimation* m_sweep;
    qreal m_phase = 0;
};
