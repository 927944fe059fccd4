/*
 * Assembles the team tab as a scroll area holding the courier roster, an owner-only block (the
 * owner's courier card, a staff section and a settings section) and the roles explainer. setScope
 * is the entry point. It saves the scroll position of the previous shop under a
 * workspace-and-store key and schedules the new shop's saved position. For an owner it has
 * placeContent fill each section, and a section's content is rebuilt only when its content key
 * changes. Fold states reach m_unfolded through each card's expandedChanged. restoreScroll runs on
 * every range change until the pending position fits.
 */
#include "presentation/team/delivery_team_panel.h"

#include "application/delivery_workspace.h"
#include "domain/team/delivery_team_setup.h"
#include "presentation/controls/delivery_expandable_card.h"
#include "presentation/people/staff_access_panel.h"
#include "presentation/supervision/delivery_courier_roster.h"
#include "presentation/team/delivery_roles_explainer.h"
#include "presentation/team/owner_courier_card.h"
#include "presentation/team/owner_delivery_settings.h"

#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryTeamPanel::DeliveryTeamPanel(DeliveryWorkspace* workspace, DeliveryAvatarLoader* avatars,
                                     QWidget* parent)
    : QScrollArea(parent)
    , m_workspace(workspace)
    , m_roster(new DeliveryCourierRoster(avatars))
    , m_owner(new QWidget)
    , m_courierCard(new OwnerCourierCard(workspace))
    , m_explainer(new DeliveryRolesExplainer) {
    setObjectName(u"deliveryTeamPage"_s);
    // Resizable, so the content follows the viewport width; the horizontal bar is off.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_staff =
        makeSection(u"staff"_s, u"Superviseurs et managers"_s,
                    u"Qui suit les commandes et reçoit l’argent des livreurs."_s, u"admin_panel_settings"_s);
    m_settings = makeSection(u"settings"_s, u"Réglages de livraison"_s,
                             u"Photo de remise, réception des factures Ardisto."_s, u"settings"_s);

    m_owner->setObjectName(u"ownerSections"_s);
    auto* owner = new QVBoxLayout(m_owner);
    owner->setContentsMargins(0, 0, 0, 0);
    owner->setSpacing(12);
    owner->addWidget(m_courierCard);
    owner->addWidget(m_staff.card);
    owner->addWidget(m_settings.card);
    // Hidden until setScope sees can_assign.
    m_owner->hide();

    auto* content = new QWidget;
    content->setObjectName(u"deliveryTeamContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    column->addWidget(m_roster);
    column->addWidget(m_owner);
    column->addWidget(m_explainer);
    column->addStretch(1);
    setWidget(content);

    // The remembered position can only be reached once the new shop's content has its height.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { restoreScroll(); });
    // Pressing the slider drops a pending restore, so a later range change does not pull the
    // user's drag back.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_pendingScroll.reset(); });
}

DeliveryTeamPanel::~DeliveryTeamPanel() = default;

// Creates a card with an empty body layout; placeContent adds the shop's content into that layout
// later.
DeliveryTeamPanel::Section DeliveryTeamPanel::makeSection(const QString& name, const QString& title,
                                                          const QString& subtitle, const QString& icon) {
    Section section;
    section.name = name;
    auto* body = new QWidget;
    body->setObjectName(name + u"SectionBody"_s);
    section.place = new QVBoxLayout(body);
    section.place->setContentsMargins(0, 0, 0, 0);
    section.card = new DeliveryExpandableCard(title, body);
    section.card->setObjectName(name + u"SectionCard"_s);
    section.card->setSubtitle(subtitle);
    section.card->setIconName(icon);
    // Records the fold per section name, workspace and store; it is ignored while no store is set.
    // placeContent blocks these signals while it restores a fold, so restoring never writes back.
    connect(section.card, &DeliveryExpandableCard::expandedChanged, this, [this, name](bool expanded) {
        if (!m_storeId.isEmpty())
            m_unfolded.insert(deliveryTeamFoldKey(name, m_workspaceId, m_storeId), expanded);
    });
    return section;
}

StaffAccessPanel* DeliveryTeamPanel::staffPanel() const {
    // Null when the content was deleted (the QPointer clears itself) or is of another type.
    return qobject_cast<StaffAccessPanel*>(m_staff.content.data());
}

OwnerDeliverySettingsSection* DeliveryTeamPanel::settingsSection() const {
    return qobject_cast<OwnerDeliverySettingsSection*>(m_settings.content.data());
}

void DeliveryTeamPanel::setScope(const std::optional<Record>& scope) {
    // A missing scope gives empty ids, which still produce a scroll key.
    const QString workspaceId = scope ? scope->value(u"workspace_id").toString() : QString();
    const QString storeId = scope ? scope->value(u"store_id").toString() : QString();
    const QString scrollKey = deliveryTeamScrollKey(workspaceId, storeId);
    // On a shop change the current position is saved under the old key (unless that key is empty),
    // and the new shop's saved position becomes pending, 0 for a shop not seen before.
    if (scrollKey != m_scrollKey) {
        if (!m_scrollKey.isEmpty())
            m_scrollByKey.insert(m_scrollKey, verticalScrollBar()->value());
        m_scrollKey = scrollKey;
        m_pendingScroll = m_scrollByKey.value(scrollKey, 0);
    }
    m_workspaceId = workspaceId;
    m_storeId = storeId;

    const bool owner = scope && isTrue(*scope, u"can_assign");
    // A non-owner's card gets no scope.
    m_courierCard->setScope(owner ? scope : std::nullopt);
    for (Section* section : {&m_staff, &m_settings}) {
        if (owner) {
            placeContent(*section, *scope);
        } else if (section->content) {
            // For a non-owner the content is deleted and its key cleared, so becoming owner again
            // rebuilds it.
            delete section->content;
            section->contentKey.clear();
        }
    }
    m_owner->setVisible(owner);
    // Tried at once in case the range is already big enough; otherwise the rangeChanged connection
    // retries.
    restoreScroll();
}

void DeliveryTeamPanel::placeContent(Section& section, const Record& scope) {
    const QString key = deliveryTeamContentKey(section.name, m_workspaceId, m_storeId);
    if (key == section.contentKey && section.content) {
        // The same shop: the staff panel follows the scope in place (its name, the right to assign).
        if (auto* staff = qobject_cast<StaffAccessPanel*>(section.content.data()))
            staff->setScope(scope);
        return;
    }
    // Another shop: its content is made anew (and loads again), folded as it was left for that shop.
    delete section.content;
    section.contentKey = key;
    QWidget* content = nullptr;
    // The section name picks the content type; an unknown name leaves content null and the card
    // hidden.
    if (section.name == u"settings") {
        content = new OwnerDeliverySettingsSection(m_workspace, scope);
    } else if (section.name == u"staff") {
        auto* staff = new StaffAccessPanel(m_workspace);
        staff->setScope(scope);
        content = staff;
    }
    section.content = content;
    if (content)
        section.place->addWidget(content);
    section.card->setVisible(content != nullptr);
    // Blocks expandedChanged while the remembered fold is applied. A shop seen for the first time
    // defaults to false, i.e. folded.
    const QSignalBlocker quiet(section.card);
    section.card->setExpanded(
        m_unfolded.value(deliveryTeamFoldKey(section.name, m_workspaceId, m_storeId), false));
}

void DeliveryTeamPanel::restoreScroll() {
    if (!m_pendingScroll)
        return;
    QScrollBar* bar = verticalScrollBar();
    // Pending 800 with maximum 300 sets the bar to 300 and keeps 800 pending; when the maximum
    // later reaches 1200 the bar goes to 800 and the pending value is cleared.
    bar->setValue(std::min(*m_pendingScroll, bar->maximum()));
    if (bar->maximum() >= *m_pendingScroll)
        m_pendingScroll.reset();
}
