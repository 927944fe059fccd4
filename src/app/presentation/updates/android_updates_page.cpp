/*
 * Shows the update page: who is signed in, which build is installed, how to install, and the
 * newest published release. `AndroidUpdatesOverview` holds the shop, account, installed-version
 * line and the installation advice, including an expandable conflict note. `AndroidUpdatesPage`
 * puts a top bar with back and refresh actions above a scrollable, width-capped column. The column
 * holds the overview, a progress line, a message card, a heading and one `AndroidReleaseCard`. The
 * page takes the controller as a child and redraws everything from its state in `render`, on every
 * `changed` signal. Card buttons forward to the controller; copying goes through an injectable
 * `CopyText`, which defaults to the system clipboard.
 */
#include "presentation/updates/android_updates_page.h"

#include "application/delivery_updates_controller.h"
#include "domain/updates/release_card_texts.h"
#include "presentation/controls/delivery_expandable_card.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/delivery_top_bar.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/theme_card.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"
#include "presentation/updates/android_release_card.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Upper bound, in pixels, on the content column's width, so text lines stay short on wide windows.
constexpr int contentMaximumWidth = 720;
} // namespace

AndroidUpdatesOverview::AndroidUpdatesOverview(const QString& shopName, const std::optional<QString>& email,
                                               QWidget* parent)
    : QWidget(parent)
    , m_shop(deliveryTextLabel(u"updatesShop"_s, DeliveryTextStyle::titleMedium, DeliveryColorRole::onSurface,
                               shopName))
    , m_account(deliveryTextLabel(u"updatesAccount"_s, DeliveryTextStyle::bodyMedium,
                                  DeliveryColorRole::onSurfaceVariant, email.value_or(u"Non connecté"_s)))
    , m_installed(deliveryTextLabel(u"updatesInstalled"_s, DeliveryTextStyle::bodyMedium,
                                    DeliveryColorRole::onSurface)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* shopRow = new QHBoxLayout;
    shopRow->setSpacing(12);
    shopRow->addWidget(MaterialIcon::label(u"storefront"_s, 28, DeliveryColorRole::primary), 0, Qt::AlignTop);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(2);
    identity->addWidget(m_shop);
    identity->addWidget(m_account);
    identity->addWidget(m_installed);
    shopRow->addLayout(identity, 1);
    column->addLayout(shopRow);
    // Stays hidden until `setInstalled` receives a version.
    m_installed->hide();

    column->addSpacing(8);
    column->addWidget(deliveryTextLabel(u"updatesHowTitle"_s, DeliveryTextStyle::titleSmall,
                                        DeliveryColorRole::onSurface, u"Comment installer"_s));
    // Windows wording: the installer runs by itself and the application starts again.
    column->addWidget(deliveryTextLabel(
        u"updatesHowText"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
        u"Télécharger et installer → Trevando se ferme, s’installe puis redémarre. "
        u"Votre compte et les accès de votre workspace sont conservés."_s));
    QLabel* advice = deliveryTextLabel(
        u"updatesConflictText"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
        u"Copiez le lien de la version souhaitée. Si l’installation échoue, désinstallez l’ancienne version "
        u"depuis "
        u"les Paramètres de Windows puis téléchargez à nouveau depuis ce lien. Avant de désinstaller, "
        u"confirmez "
        u"toutes les opérations en attente : les données locales et la session seront effacées."_s);
    m_conflict = new DeliveryExpandableCard(u"En cas de conflit d’installation"_s, advice);
    m_conflict->setObjectName(u"updatesConflict"_s);
    column->addWidget(m_conflict);
}

AndroidUpdatesOverview::~AndroidUpdatesOverview() = default;

void AndroidUpdatesOverview::setInstalled(const std::optional<QString>& version, qint64 build) {
    // Without a version the previous text is left in place but hidden, so a stale line never
    // shows.
    if (version)
        m_installed->setText(installedVersionLine(*version, build));
    m_installed->setVisible(version.has_value());
}

QString AndroidUpdatesPage::title() {
    return u"Mises à jour Windows"_s;
}

AndroidUpdatesPage::AndroidUpdatesPage(DeliveryUpdatesController* controller, const QString& shopName,
                                       const std::optional<QString>& email, CopyText copyText,
                                       QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_copyText(std::move(copyText))
    , m_bar(new DeliveryTopBar(title()))
    , m_refresh(new QToolButton)
    , m_overview(new AndroidUpdatesOverview(shopName, email))
    , m_progress(new DeliveryProgressLine)
    , m_message(
          deliveryTextLabel(u"updatesMessage"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurface))
    , m_windowsHeading(deliveryTextLabel(u"updatesWindowsHeading"_s, DeliveryTextStyle::titleSmall,
                                         DeliveryColorRole::onSurface, u"Windows"_s))
    , m_card(new AndroidReleaseCard) {
    setObjectName(u"androidUpdatesPage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // As a child, the controller is deleted with the page.
    m_controller->setParent(this);
    // A caller that passes an empty function gets the system clipboard.
    if (!m_copyText)
        m_copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };

    m_bar->setBackVisible(true);
    // Back pops the navigator above this page; with no navigator found the click does nothing.
    connect(m_bar, &DeliveryTopBar::backClicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->pop();
    });
    m_refresh->setObjectName(u"updatesRefresh"_s);
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(MaterialIcon::icon(u"refresh"_s, DeliveryColorRole::onSurface));
    m_refresh->setIconSize(QSize(24, 24));
    m_refresh->setToolTip(u"Vérifier les versions"_s);
    m_bar->addAction(m_refresh);
    // Refresh asks the controller to reload; `render` disables the button while the controller is
    // busy, so loads do not stack from this button.
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_controller->load(); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    column->addWidget(m_overview);
    m_progress->setFixedHeight(2);
    column->addWidget(m_progress);

    m_messageCard = new ThemeCard;
    m_messageCard->setObjectName(u"updatesMessageCard"_s);
    auto* messageRow = new QHBoxLayout;
    messageRow->setSpacing(12);
    messageRow->addWidget(MaterialIcon::label(u"info"_s, 22, DeliveryColorRole::primary), 0, Qt::AlignTop);
    messageRow->addWidget(m_message, 1);
    static_cast<ThemeCard*>(m_messageCard)->contentLayout()->addLayout(messageRow);
    column->addWidget(m_messageCard);
    column->addWidget(m_windowsHeading);
    column->addWidget(m_card);
    column->addStretch();
    connect(m_card, &AndroidReleaseCard::installRequested, this,
            [this](const AndroidRelease& release) { m_controller->install(release); });
    // The release's URL is copied first, then the controller is told, so it can report the copy in
    // its message.
    connect(m_card, &AndroidReleaseCard::copyRequested, this, [this](const AndroidRelease& release) {
        m_copyText(release.url);
        m_controller->linkCopied();
    });

    auto* centred = new QWidget;
    auto* centre = new QHBoxLayout(centred);
    centre->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(contentMaximumWidth);
    centre->addWidget(content);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(scroll, 1);

    // `render` runs once before `load`, so the page shows the controller's current state at once.
    // `load` comes after the connection, so any change it makes is rendered too.
    connect(m_controller, &DeliveryUpdatesController::changed, this, &AndroidUpdatesPage::render);
    render();
    // Opened: the catalog is read at once.
    m_controller->load();
}

AndroidUpdatesPage::~AndroidUpdatesPage() {
    // The controller is a child and is deleted only in the base destructors, after this body.
    // Disconnecting first keeps any `changed` it emits then from reaching `render` on a page being
    // torn down.
    disconnect(m_controller, nullptr, this, nullptr);
}

void AndroidUpdatesPage::render() {
    // One busy flag drives three things: the refresh button, the progress line and the card's
    // install button.
    const bool busy = m_controller->isBusy();
    m_refresh->setEnabled(!busy);
    m_progress->setVisible(busy);
    // A version is passed only when an installed build is known; otherwise the line is hidden and
    // the build falls back to 0.
    m_overview->setInstalled(m_controller->installedBuild() ? std::optional(m_controller->installedVersion())
                                                            : std::nullopt,
                             m_controller->installedBuild().value_or(0));
    m_message->setText(m_controller->message());
    // An empty message hides the whole card, icon included, rather than leaving an empty box.
    m_messageCard->setVisible(!m_controller->message().isEmpty());
    const std::optional<QList<AndroidRelease>>& releases = m_controller->releases();
    // Nothing loaded yet and an empty list both hide the heading and the card.
    const bool any = releases && !releases->isEmpty();
    m_windowsHeading->setVisible(any);
    m_card->setVisible(any);
    // Only the first release is shown. With no installed build the card compares against 0, so any
    // release with a positive build counts as newer and can be installed.
    if (any)
        m_card->setState(releases->first(), m_controller->installedBuild().value_or(0), true, busy, true);
}
