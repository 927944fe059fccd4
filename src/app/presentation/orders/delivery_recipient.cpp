/*
 * Builds the recipient block of an order card as a column of four plain labels, each hidden until
 * a row gives it non-empty text. setLines compares the incoming lines with the last ones kept and,
 * only when they differ, pushes each optional text into its label and shows the whole block by the
 * row's shown flag, so a repeated row touches no label.
 */
#include "presentation/orders/delivery_recipient.h"

#include "presentation/controls/delivery_text_label.h"
#include "presentation/theme/delivery_theme.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QLabel* line(const QString& objectName, DeliveryTextStyle style, DeliveryColorRole role) {
    QLabel* label = deliveryTextLabel(objectName, style, role);
    label->hide();
    return label;
}

// An absent value and an empty string both clear the label and hide it; e.g. a phone of "" leaves
// the phone line out of the column.
void showText(QLabel* label, const std::optional<QString>& text) {
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value() && !text->isEmpty());
}
} // namespace

DeliveryRecipient::DeliveryRecipient(QWidget* parent)
    : QWidget(parent)
    , m_name(line(u"recipientName"_s, DeliveryTextStyle::titleSmall, DeliveryColorRole::onSurface))
    , m_phone(line(u"recipientPhone"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurface))
    , m_address(
          line(u"recipientAddress"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant))
    , m_instructions(line(u"recipientInstructions"_s, DeliveryTextStyle::bodySmall,
                          DeliveryColorRole::onSurfaceVariant)) {
    setObjectName(u"deliveryRecipient"_s);
    m_phone->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_phone->setCursor(Qt::IBeamCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (QLabel* label : {m_name, m_phone, m_address, m_instructions})
        layout->addWidget(label);
    // The block stays hidden until setLines receives lines that differ from the kept ones and have
    // their shown flag set.
    hide();
}

DeliveryRecipient::~DeliveryRecipient() = default;

void DeliveryRecipient::setLines(const DeliveryRecipientLines& lines) {
    // Equal lines return here, so a new snapshot carrying the same row changes neither texts nor
    // visibility.
    if (lines == m_lines)
        return;
    m_lines = lines;
    showText(m_name, lines.name);
    showText(m_phone, lines.phone);
    showText(m_address, lines.address);
    showText(m_instructions, lines.instructions);
    setVisible(lines.shown);
}
