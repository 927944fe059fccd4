/*
 * Builds the card for one release and keeps it in step with the page's state. The constructor lays
 * out three rows: status icon and text, then title with a download icon and the size, then the two
 * buttons. `setState` stores the release, works out whether it is the installed build, and
 * restyles the status. Changed colour roles need an unpolish/polish pass before the style sheet
 * picks them up. Both buttons emit the release kept from the latest `setState`; before the first
 * call they carry a default-constructed `AndroidRelease`. `paintEvent` reads `m_installed`, so it
 * must stay in step with `setState`.
 */
#include "presentation/updates/android_release_card.h"

#include "domain/updates/release_card_texts.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_frame_painter.h"
#include "presentation/theme/delivery_theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AndroidReleaseCard::AndroidReleaseCard(QWidget* parent)
    : QFrame(parent)
    , m_statusIcon(new QLabel)
    , m_status(new QLabel)
    , m_title(new QLabel)
    , m_size(new QLabel)
    , m_install(
          new DeliveryButton(DeliveryButton::Variant::filled, u"download"_s, u"Télécharger et installer"_s))
    , m_copy(new DeliveryButton(DeliveryButton::Variant::outlined, u"content_copy"_s, u"Copier le lien"_s)) {
    setObjectName(u"androidReleaseCard"_s);
    // Tab focus only: the keyboard can reach the card as one element, but clicking it does not
    // take focus.
    setFocusPolicy(Qt::TabFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    // The icon font size matches the fixed 20×20 box, so the glyph fills it without clipping.
    m_statusIcon->setFont(MaterialIcon::font(20));
    m_statusIcon->setFixedSize(20, 20);
    m_statusIcon->setAlignment(Qt::AlignCenter);
    statusRow->addWidget(m_statusIcon);
    m_status->setObjectName(u"releaseStatus"_s);
    m_status->setTextFormat(Qt::PlainText);
    statusRow->addWidget(m_status, 1);
    column->addLayout(statusRow);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title->setObjectName(u"releaseTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    DeliveryTheme::styleText(m_title, DeliveryTextStyle::titleMedium, DeliveryColorRole::onSurface);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(MaterialIcon::label(u"download"_s, 18, DeliveryColorRole::onSurfaceVariant));
    m_size->setObjectName(u"releaseSize"_s);
    m_size->setTextFormat(Qt::PlainText);
    DeliveryTheme::styleText(m_size, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant);
    titleRow->addWidget(m_size);
    column->addLayout(titleRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_install->setObjectName(u"releaseInstall"_s);
    m_copy->setObjectName(u"releaseCopy"_s);
    buttons->addWidget(m_install);
    buttons->addWidget(m_copy);
    buttons->addStretch();
    column->addLayout(buttons);

    // The lambdas read `m_release` when the click happens, so a click after a later `setState`
    // sends the newer release, not the one shown when the card was built.
    connect(m_install, &QPushButton::clicked, this, [this] { Q_EMIT installRequested(m_release); });
    connect(m_copy, &QPushButton::clicked, this, [this] { Q_EMIT copyRequested(m_release); });
}

AndroidReleaseCard::~AndroidReleaseCard() = default;

void AndroidReleaseCard::setState(const AndroidRelease& release, qint64 installedBuild, bool offersInstall,
                                  bool busy, bool windows) {
    m_release = release;
    // Only an exact build match counts as installed: release build 42 with installed 42 is
    // installed; 43 with 42 is not.
    m_installed = release.build == installedBuild;
    m_status->setText(androidReleaseStatusText(release.build, installedBuild));
    DeliveryTheme::styleText(
        m_status, m_installed ? DeliveryTextStyle::titleSmall : DeliveryTextStyle::bodyMedium,
        m_installed ? DeliveryColorRole::secondary : DeliveryColorRole::onSurfaceVariant);
    // The bold weight is set on the font after `styleText`, so installed status text ends up bold
    // as well as titleSmall.
    QFont statusFont = m_status->font();
    statusFont.setBold(m_installed);
    m_status->setFont(statusFont);
    // The colour role changed after the style sheet was applied: apply it again.
    m_status->style()->unpolish(m_status);
    m_status->style()->polish(m_status);
    m_statusIcon->setText(MaterialIcon::glyph(m_installed ? u"verified" : u"desktop_windows"));
    // The icon's colour comes through the `colorRole` property matched by the style sheet, so it
    // needs its own repolish like the status text above.
    m_statusIcon->setProperty("colorRole",
                              DeliveryTheme::roleName(m_installed ? DeliveryColorRole::secondary
                                                                  : DeliveryColorRole::onSurfaceVariant));
    m_statusIcon->style()->unpolish(m_statusIcon);
    m_statusIcon->style()->polish(m_statusIcon);
    m_title->setText(androidReleaseTitle(release));
    m_size->setText(androidReleaseSizeText(release.size));
    m_install->setVisible(offersInstall);
    // The button is enabled only for a strictly newer build that is offered and not busy.
    // Installed 42: release 43 enables it, while 42 or 41 leave it disabled. When it is not
    // offered, it is hidden as well.
    m_install->setEnabled(offersInstall && !busy && release.build > installedBuild);
    // Copying the link stays possible for any release, including the installed one and while busy.
    m_copy->setEnabled(true);
    // One element for assistive technologies, selected when it is the installed version.
    setAccessibleName(m_installed ? u"Version installée"_s
                                  : (windows ? u"Version Windows"_s : u"Version Android"_s));
    // Status and title are joined with " · " so a screen reader hears the whole card in one
    // element.
    setAccessibleDescription(m_status->text() + u" · "_s + m_title->text());
    // The frame painting depends on `m_installed`, so a repaint is requested after every state
    // change.
    update();
}

void AndroidReleaseCard::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The installed look is a 2 px ring. Secondary fills the whole rounded rect, then the rect
    // inset by 2 is filled with surface and an 8% secondary tint. The inner radius is reduced by 2
    // so the ring keeps the same width around the corners.
    if (m_installed) {
        const QColor secondary = theme.color(DeliveryColorRole::secondary);
        QPainterPath outer;
        outer.addRoundedRect(QRectF(rect()), DeliveryTheme::cardRadius, DeliveryTheme::cardRadius);
        painter.fillPath(outer, secondary);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), DeliveryTheme::cardRadius - 2,
                             DeliveryTheme::cardRadius - 2);
        painter.fillPath(inner, theme.color(DeliveryColorRole::surface));
        painter.fillPath(inner, deliveryWithOpacity(secondary, 0.08));
        return;
    }
    // Any other release gets the shared card frame: surface fill and card outline.
    deliveryPaintFrame(painter, QRectF(rect()), DeliveryTheme::cardRadius,
                       theme.color(DeliveryColorRole::surface), theme.color(DeliveryColorRole::cardOutline));
}
