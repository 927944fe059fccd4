/*
 * Builds the orders tab's upper block (header, notice cards, search, assignment chips, supervision
 * filter, layout choice) as one widget and hands it to the inherited feed as its header. Each
 * control's user action is relayed as one of the page's signals. The notice widgets start hidden
 * and are filled and shown only by setNotices. setFilters pushes filter state back into the chips,
 * the workflow filter and the layout choice. Three empty layouts stay in the column so other code
 * can insert the team glance, waiting invoices and supervision toolbar at fixed positions.
 */
#include "presentation/workspace/delivery_orders_page.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/theme_card.h"
#include "presentation/orders/delivery_assignment_filters.h"
#include "presentation/orders/delivery_layout_choice.h"
#include "presentation/orders/delivery_workflow_filter.h"
#include "presentation/theme/delivery_theme.h"
#include "presentation/workspace/delivery_workspace_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A card with an icon beside a column of content.
ThemeCard* iconCard(const QString& objectName, const QString& icon, QWidget* content) {
    // The icon is top-aligned so it stays beside the first line when the content wraps, and the
    // content takes all the stretch. Cards are created hidden; setNotices decides whether they
    // show.
    auto* card = new ThemeCard;
    card->setObjectName(objectName);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(MaterialIcon::label(icon, 22, DeliveryColorRole::primary), 0, Qt::AlignTop);
    row->addWidget(content, 1);
    card->contentLayout()->addLayout(row);
    card->hide();
    return card;
}

// Appends an empty, margin-free layout to the column and returns it. Its position among the
// column's widgets is fixed by when this is called, so the call order in the constructor decides
// where inserted content appears.
QVBoxLayout* place(QVBoxLayout* column) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    column->addLayout(layout);
    return layout;
}
} // namespace

DeliveryOrdersPage::DeliveryOrdersPage(QWidget* parent)
    : DeliveryOrderFeed(parent) {
    setObjectName(u"deliveryOrdersPage"_s);
    auto* top = new QWidget;
    top->setObjectName(u"deliveryOrdersTop"_s);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_header = new DeliveryWorkspaceHeader;
    column->addWidget(m_header);
    // Made right after the header, so anything inserted here appears between the header and the
    // notice cards.
    m_glancePlace = place(column);

    m_linkNoticeText =
        deliveryTextLabel(u"linkNoticeText"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurface);
    m_linkNotice = iconCard(u"delivery-link-notice"_s, u"lock"_s, m_linkNoticeText);
    column->addWidget(m_linkNotice);

    m_messageText =
        deliveryTextLabel(u"workspaceMessage"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurface);
    m_message = iconCard(u"workspaceMessageCard"_s, u"info"_s, m_messageText);
    column->addWidget(m_message);

    // The pending card's title and line are fixed texts. setNotices changes only the card's
    // visibility and whether retry is enabled.
    auto* pending = new QWidget;
    auto* pendingColumn = new QVBoxLayout(pending);
    pendingColumn->setContentsMargins(0, 0, 0, 0);
    pendingColumn->setSpacing(4);
    QLabel* pendingTitle =
        deliveryTextLabel(u"pendingTitle"_s, DeliveryTextStyle::titleSmall, DeliveryColorRole::onSurface);
    pendingTitle->setText(u"Confirmation en attente"_s);
    pendingColumn->addWidget(pendingTitle);
    QLabel* pendingLine = deliveryTextLabel(u"pendingLine"_s, DeliveryTextStyle::bodyMedium,
                                            DeliveryColorRole::onSurfaceVariant);
    pendingLine->setText(u"Demande sauvegardée. Le succès reste à vérifier."_s);
    pendingColumn->addWidget(pendingLine);
    m_retry = new DeliveryButton(DeliveryButton::Variant::tonal, u"Réessayer"_s);
    m_retry->setObjectName(u"pendingRetry"_s);
    pendingColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    m_pending = iconCard(u"pendingMutationCard"_s, u"file_upload"_s, pending);
    column->addWidget(m_pending);
    connect(m_retry, &QPushButton::clicked, this, &DeliveryOrdersPage::retryRequested);

    // Hidden until setNotices reports that there is no shop at all.
    m_join = new QWidget;
    m_join->setObjectName(u"joinBox"_s);
    auto* joinColumn = new QVBoxLayout(m_join);
    joinColumn->setContentsMargins(0, 8, 0, 8);
    joinColumn->setSpacing(10);
    QLabel* joinText =
        deliveryTextLabel(u"joinText"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant);
    joinText->setText(u"Aucune boutique autorisée. Rejoignez l’équipe Livreurs de votre boutique."_s);
    joinColumn->addWidget(joinText);
    m_joinButton = new DeliveryButton(DeliveryButton::Variant::filled, u"group_add"_s,
                                      u"Rejoindre avec une invitation"_s);
    m_joinButton->setObjectName(u"joinButton"_s);
    joinColumn->addWidget(m_joinButton, 0, Qt::AlignLeft);
    m_join->hide();
    column->addWidget(m_join);
    connect(m_joinButton, &QPushButton::clicked, this, &DeliveryOrdersPage::joinRequested);

    // Invoice link line: a receipt icon, the invoice number with a fixed note, and a "Toutes"
    // button that emits showAllRequested. It starts hidden.
    m_invoiceLine = new QWidget;
    m_invoiceLine->setObjectName(u"invoiceLinkLine"_s);
    auto* invoiceRow = new QHBoxLayout(m_invoiceLine);
    invoiceRow->setContentsMargins(4, 0, 0, 0);
    invoiceRow->setSpacing(10);
    invoiceRow->addWidget(MaterialIcon::label(u"receipt_long"_s, 20, DeliveryColorRole::primary));
    auto* invoiceTexts = new QVBoxLayout;
    invoiceTexts->setSpacing(0);
    m_invoiceText = deliveryTextLabel(u"invoiceLinkNumber"_s, DeliveryTextStyle::titleSmall,
                                      DeliveryColorRole::onSurface);
    invoiceTexts->addWidget(m_invoiceText);
    QLabel* invoiceNote = deliveryTextLabel(u"invoiceLinkNote"_s, DeliveryTextStyle::bodySmall,
                                            DeliveryColorRole::onSurfaceVariant);
    invoiceNote->setText(u"Commande filtrée dans votre boutique autorisée."_s);
    invoiceTexts->addWidget(invoiceNote);
    invoiceRow->addLayout(invoiceTexts, 1);
    m_showAll = new DeliveryButton(DeliveryButton::Variant::text, u"Toutes"_s);
    m_showAll->setObjectName(u"invoiceLinkShowAll"_s);
    invoiceRow->addWidget(m_showAll);
    m_invoiceLine->hide();
    column->addWidget(m_invoiceLine);
    connect(m_showAll, &QPushButton::clicked, this, &DeliveryOrdersPage::showAllRequested);

    // Slot for the waiting invoices, placed after the invoice line and before the search field.
    m_pendingInvoicesPlace = place(column);

    m_search = new DeliveryTextField(
        DeliveryFieldDecoration{.label = u"Facture, commande ou livreur"_s, .leadingIcon = u"search"_s});
    m_search->setObjectName(u"orderSearch"_s);
    column->addWidget(m_search);
    connect(m_search, &DeliveryTextField::textChanged, this, &DeliveryOrdersPage::searchChanged);

    m_assignment = new DeliveryAssignmentFilters;
    column->addWidget(m_assignment);
    connect(m_assignment, &DeliveryAssignmentFilters::filterChosen, this,
            &DeliveryOrdersPage::assignmentChosen);

    // The workflow filter is the first item in the toolbar slot, so anything added to this slot
    // later lands after it.
    m_toolbarPlace = place(column);
    m_workflow = new DeliveryWorkflowFilter;
    m_workflow->hide();
    m_toolbarPlace->addWidget(m_workflow, 0, Qt::AlignLeft);
    connect(m_workflow, &DeliveryWorkflowFilter::stateChosen, this,
            &DeliveryOrdersPage::supervisionStateChosen);

    m_layout = new DeliveryLayoutChoice;
    column->addWidget(m_layout);
    connect(m_layout, &DeliveryLayoutChoice::compactChosen, this, &DeliveryOrdersPage::compactChosen);

    // The whole assembled block becomes the feed's header; the orders themselves are the feed's
    // own content.
    setHeader(top);
}

DeliveryOrdersPage::~DeliveryOrdersPage() = default;

// Each call overwrites every notice, so callers must pass the full state each time. An empty
// optional clears its label text and hides its card. A present optional shows its card even when
// the text is empty.
void DeliveryOrdersPage::setNotices(const Notices& notices) {
    m_linkNoticeText->setText(notices.linkNotice.value_or(QString()));
    m_linkNotice->setVisible(notices.linkNotice.has_value());
    m_messageText->setText(notices.message.value_or(QString()));
    m_message->setVisible(notices.message.has_value());
    m_pending->setVisible(notices.pendingMutation);
    m_retry->setEnabled(notices.retryEnabled);
    m_join->setVisible(notices.noScope);
    // The invoice text is rewritten only when a number is given; with none, the old text stays but
    // the line is hidden. For example, "1042" shows "Facture 1042".
    if (notices.linkInvoiceNumber)
        m_invoiceText->setText(u"Facture "_s + *notices.linkInvoiceNumber);
    m_invoiceLine->setVisible(notices.linkInvoiceNumber.has_value());
}

void DeliveryOrdersPage::setFilters(DeliveryAssignmentFilter assignment,
                                    const DeliveryAssignmentCounts& counts, bool hidePersonal,
                                    bool supervises, DeliverySupervisionState state, bool compact) {
    m_assignment->setState(assignment, counts, hidePersonal);
    // The workflow filter is shown only to supervisors, but its state is set either way, so it is
    // already current when it appears.
    m_workflow->setVisible(supervises);
    m_workflow->setState(state);
    m_layout->setCompact(compact);
}
