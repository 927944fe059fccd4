/*
 * Builds a static "who delivers?" box: a title, then one row per role entry with an icon and a
 * rich-text label whose title part is bold. The frame draws its own rounded background in
 * paintEvent from the current theme's surface and primary colours, so it follows a theme change at
 * the next repaint.
 */
#include "presentation/team/delivery_roles_explainer.h"

#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_frame_painter.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// One role row: a Material icon name, a title shown in bold and the explanatory text after it.
struct RoleEntry {
    QString icon;
    QString title;
    QString text;
};

} // namespace

DeliveryRolesExplainer::DeliveryRolesExplainer(QWidget* parent)
    : QFrame(parent) {
    setObjectName(u"deliveryRolesExplainer"_s);
    const RoleEntry entries[] = {
        {u"groups"_s, u"Équipe « Livreurs »"_s,
         u"Les membres actifs de cette équipe Pendrova sont les livreurs de l’entreprise. Ils voient les "
         u"commandes et les prennent ; aucun montant de vente ni de dépôt ne leur est montré."_s},
        {u"badge"_s, u"Mon profil livreur"_s,
         u"Votre propre compte de propriétaire, ajouté à cette équipe pour livrer vous-même. Vous gardez "
         u"tous "
         u"vos droits de propriétaire."_s},
        {u"admin_panel_settings"_s, u"Superviseurs et managers"_s,
         u"Ils suivent les commandes et les montants, sans livrer. Le superviseur confirme les dépôts reçus "
         u"des "
         u"livreurs."_s},
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    column->addWidget(deliveryTextLabel(u"rolesTitle"_s, DeliveryTextStyle::titleMedium,
                                        DeliveryColorRole::onSurface, u"Qui livre ?"_s));
    // Gives the labels object names roleEntry0, roleEntry1 and roleEntry2, in the order of
    // entries.
    int index = 0;
    for (const RoleEntry& entry : entries) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(MaterialIcon::label(entry.icon, 22, DeliveryColorRole::primary), 0, Qt::AlignTop);
        // Our own texts only: the bold title is the one piece of markup.
        QLabel* text = deliveryTextLabel(u"roleEntry"_s + QString::number(index++),
                                         DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant);
        text->setTextFormat(Qt::RichText);
        // Title and text are each HTML-escaped before the <b> tags are added, so characters such
        // as & or < show literally and only the bold markup is interpreted.
        text->setText(u"<b>"_s + entry.title.toHtmlEscaped() + u"</b>. "_s + entry.text.toHtmlEscaped());
        row->addWidget(text, 1);
        column->addLayout(row);
    }
}

DeliveryRolesExplainer::~DeliveryRolesExplainer() = default;

void DeliveryRolesExplainer::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    // The background is painted over the whole rect with the card radius: a surface fill, plus the
    // primary colour at opacity 0.35 and at 0.10 passed to deliveryPaintTintedFrame.
    painter.setRenderHint(QPainter::Antialiasing);
    const DeliveryTheme& theme = DeliveryTheme::current();
    const QColor tint = theme.color(DeliveryColorRole::primary);
    deliveryPaintTintedFrame(painter, QRectF(rect()), DeliveryTheme::cardRadius,
                             theme.color(DeliveryColorRole::surface), deliveryWithOpacity(tint, 0.35),
                             deliveryWithOpacity(tint, 0.10));
}
