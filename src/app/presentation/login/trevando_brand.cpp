/*
 * Builds the brand row: a fixed-size logo label, then the name label, with a trailing stretch
 * keeping both at the left. Compact mode only hides the name, and setCompact toggles it without
 * rebuilding anything.
 */
#include "presentation/login/trevando_brand.h"

#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

using namespace Qt::StringLiterals;

TrevandoBrand::TrevandoBrand(bool compact, QWidget* parent)
    : QWidget(parent)
    , m_logo(new QLabel(this))
    , m_name(new QLabel(u"Trevando"_s, this))
    , m_compact(compact) {
    m_logo->setObjectName(u"trevandoLogo"_s);
    m_logo->setFixedSize(logoSize, logoSize);
    m_logo->setAccessibleName(u"Logo Trevando"_s);
    m_name->setObjectName(u"trevandoName"_s);
    DeliveryTheme::styleText(m_name, DeliveryTextStyle::topBarTitle);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_logo);
    row->addWidget(m_name);
    row->addStretch();
    m_name->setVisible(!compact);
    // Scaled smoothly by the label at the screen's pixel ratio: sharp on high-density screens.
    m_logo->setScaledContents(true);
    m_logo->setPixmap(logo());
}

TrevandoBrand::~TrevandoBrand() = default;

void TrevandoBrand::setCompact(bool compact) {
    // Returns early when nothing changes, so repeated calls leave visibility untouched.
    if (compact == m_compact)
        return;
    m_compact = compact;
    m_name->setVisible(!compact);
}

QPixmap TrevandoBrand::logo() {
    // Loaded from the Qt resource system on each call; a missing resource gives a null pixmap.
    return QPixmap(u":/assets/branding/trevando.png"_s);
}
