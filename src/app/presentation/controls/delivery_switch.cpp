/*
 * Factory functions for pieces of the settings forms: a themed check box used as a switch, a small
 * explanatory label beneath it, and a one-pixel divider.
 */
#include "presentation/controls/delivery_switch.h"

#include "presentation/controls/delivery_text_label.h"
#include "presentation/theme/delivery_theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

using namespace Qt::StringLiterals;

QCheckBox* deliverySwitch(const QString& objectName, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    DeliveryTheme::styleText(box, DeliveryTextStyle::bodyLarge);
    return box;
}

QLabel* deliverySwitchLine(QCheckBox* box, const QString& text) {
    QLabel* label = deliveryTextLabel(box->objectName() + u"-line"_s, DeliveryTextStyle::bodySmall,
                                      DeliveryColorRole::onSurfaceVariant, text);
    QStyleOptionButton option;
    option.initFrom(box);
    // The style's indicator width plus the label spacing is where the check box's text begins, so
    // indenting by it lines the explanation up with the text. The label's object name is the box's
    // with "-line" appended.
    const int indent = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                       box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
    label->setContentsMargins(indent, 0, 0, 0);
    return label;
}

namespace {
// Painted from the theme in effect, so that it follows theme switches.
class Divider final : public QFrame {
public:
    explicit Divider(QWidget* parent)
        : QFrame(parent) {
        setObjectName(u"delivery-divider"_s);
        // Fixed at one pixel high and expanding sideways, so in a vertical layout it spans the
        // full width.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DeliveryTheme::current().color(DeliveryColorRole::outlineVariant));
    }
};
} // namespace

QFrame* deliveryDivider(QWidget* parent) {
    return new Divider(parent);
}
