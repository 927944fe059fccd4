/*
 * Builds a two-answer question on a DeliveryDialogOf<bool>: the text button finishes the dialog
 * with false and the filled button with true, both through done. Title, body text and a
 * right-aligned button row stack vertically with fixed gaps of 12 and 20. The size hint fixes the
 * width at 420 and asks the layout how tall it must be at that width, so wrapped text gets the
 * rows it needs.
 */
#include "presentation/controls/delivery_confirm_dialog.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Width the dialog asks for; the maximum width allows 48 more, so at most 468.
constexpr int preferredWidth = 420;
}

DeliveryConfirmDialog::DeliveryConfirmDialog(const QString& title, const QString& text,
                                             const QString& cancelText, const QString& confirmText,
                                             QWidget* parent)
    : DeliveryDialogOf<bool>(parent)
    , m_text(deliveryTextLabel(u"confirmText"_s, DeliveryTextStyle::bodyMedium,
                               DeliveryColorRole::onSurfaceVariant, text))
    , m_cancel(new DeliveryButton(DeliveryButton::Variant::text, cancelText))
    , m_confirm(new DeliveryButton(DeliveryButton::Variant::filled, confirmText)) {
    setObjectName(u"deliveryConfirmDialog"_s);
    setSurface(Surface::solid);
    setMaximumWidth(preferredWidth + 48);

    QLabel* titleLabel = deliveryTextLabel(u"confirmTitle"_s, DeliveryTextStyle::titleLarge,
                                           DeliveryColorRole::onSurface, title);
    m_cancel->setObjectName(u"cancelButton"_s);
    m_confirm->setObjectName(u"confirmButton"_s);
    // The confirm button is marked as the default button.
    m_confirm->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { done(true); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The stretch pushes both buttons to the right edge, cancel before confirm.
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(titleLabel);
    layout->addSpacing(12);
    layout->addWidget(m_text);
    layout->addSpacing(20);
    layout->addLayout(buttons);
}

DeliveryConfirmDialog::~DeliveryConfirmDialog() = default;

QSize DeliveryConfirmDialog::sizeHint() const {
    // Height comes from heightForWidth at the preferred width, so a long text that wraps to more
    // lines makes the dialog taller rather than wider.
    return QSize(preferredWidth, layout()->heightForWidth(preferredWidth));
}
