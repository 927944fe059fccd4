/*
 * Holds both a searchable drop-down and a read-only field, each in its own form row, and shows
 * exactly one of them depending on the choices DeliveryScopeChoices builds. setState rebuilds the
 * choices and entries on every call. The drop-down gets a change callback only when it is
 * choosable and enabled. That callback leads to choose, which turns the picked value into a shop
 * or scope record and emits the matching signal.
 */
#include "presentation/workspace/delivery_scope_selector.h"

#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_dropdown_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryScopeSelector::DeliveryScopeSelector(QWidget* parent)
    : QWidget(parent)
    , m_dropdown(new GlassDropdownField)
    , m_readOnly(new DeliveryTextField(
          DeliveryFieldDecoration{.label = u"Boutique"_s, .leadingIcon = u"storefront"_s})) {
    setObjectName(u"deliveryScopeSelector"_s);
    m_dropdown->setObjectName(u"scopeDropdown"_s);
    m_dropdown->setDecoration(
        DeliveryFieldDecoration{.label = u"Boutique autorisée"_s,
                                .helper = u"Touchez pour chercher ou changer de boutique"_s,
                                .leadingIcon = u"swap_horiz"_s});
    m_dropdown->setSearchable(true);
    m_readOnly->setObjectName(u"scopeReadOnlyField"_s);
    m_readOnly->lineEdit()->setReadOnly(true);
    m_readOnly->setFocusPolicy(Qt::NoFocus);

    m_dropdownRow = new DeliveryFormField(m_dropdown);
    m_readOnlyRow = new DeliveryFormField(m_readOnly);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_dropdownRow);
    layout->addWidget(m_readOnlyRow);
    // Starts empty and disabled, so one row is visible before the first real state.
    setState({}, {}, std::nullopt, false);
}

DeliveryScopeSelector::~DeliveryScopeSelector() = default;

void DeliveryScopeSelector::setState(const Records& scopes, const Records& shops,
                                     const std::optional<Record>& scope, bool enabled) {
    m_scopes = scopes;
    m_choices = DeliveryScopeChoices::build(scopes, shops, scope);
    m_enabled = enabled;

    m_dropdownRow->setVisible(m_choices.choosable);
    m_readOnlyRow->setVisible(!m_choices.choosable);
    // The read-only text is set even while its row is hidden, so a switch of rows shows current
    // text.
    m_readOnly->setText(m_choices.currentText);
    if (!m_choices.choosable) {
        m_dropdown->setChangeCallback({});
        return;
    }
    QList<GlassDropdownEntry> entries;
    for (const DeliveryScopeChoices::Entry& entry : m_choices.entries)
        entries.append(
            GlassDropdownEntry{.value = entry.value, .text = entry.text, .searchLabel = entry.searchLabel});
    m_dropdown->setEntries(std::move(entries));
    m_dropdown->setValue(m_choices.selected ? QVariant(*m_choices.selected) : QVariant());
    if (!enabled) {
        // Without a callback the field cannot be opened: the choice waits for the pending operation.
        m_dropdown->setChangeCallback({});
        return;
    }
    // The callback holds a QPointer, so a drop-down that outlives this widget calls nothing.
    m_dropdown->setChangeCallback([self = QPointer(this)](const QVariant& value) {
        if (self)
            self->choose(value.toString());
    });
}

void DeliveryScopeSelector::choose(const QString& value) {
    // Checked again here because choose is public and can be called without going through the
    // drop-down.
    if (!m_enabled || !m_choices.choosable)
        return;
    // A value that names a shop takes precedence over a scope; a value matching neither is
    // ignored.
    if (const std::optional<Record> shop = m_choices.shopFor(value))
        Q_EMIT shopOpenRequested(*shop);
    else if (const std::optional<Record> scope = m_choices.scopeFor(value, m_scopes))
        Q_EMIT scopeSelected(*scope);
}
