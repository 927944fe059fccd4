/*
 * Builds a short question from a DeliveryPasswordHelp value: the title and text come from the
 * help, and the two buttons end the dialog through done() with false or true.
 */
#include "presentation/login/delivery_password_help_dialog.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryPasswordHelpDialog::DeliveryPasswordHelpDialog(DeliveryPasswordHelp help, QWidget* parent)
    : DeliveryDialogOf<bool>(parent)
    , m_help(help)
    , m_cancel(new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s))
    , m_ok(new DeliveryButton(DeliveryButton::Variant::filled, u"OK"_s)) {
    setObjectName(u"passwordHelpDialog"_s);
    setSurface(Surface::solid);
    setMaximumWidth(420);

    auto* title = new QLabel(deliveryPasswordHelpTitle(help));
    title->setObjectName(u"dialogTitle"_s);
    title->setWordWrap(true);
    DeliveryTheme::styleText(title, DeliveryTextStyle::titleLarge);

    auto* text = new QLabel(deliveryPasswordHelpText(help));
    text->setObjectName(u"dialogText"_s);
    text->setWordWrap(true);
    DeliveryTheme::styleText(text, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant);

    m_cancel->setObjectName(u"cancelButton"_s);
    m_ok->setObjectName(u"okButton"_s);
    m_ok->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(false); });
    connect(m_ok, &QPushButton::clicked, this, [this] { done(true); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(text);
    layout->addSpacing(20);
    layout->addLayout(buttons);
}

DeliveryPasswordHelpDialog::~DeliveryPasswordHelpDialog() = default;

// The hint is 400 wide and asks the layout for the height it needs at that width, so the
// word-wrapped text gets all its lines; the maximum width of 420 still applies.
QSize DeliveryPasswordHelpDialog::sizeHint() const {
    return QSize(400, layout()->heightForWidth(400));
}
