#pragma once

#include "domain/records/record.h"
#include "domain/scope/delivery_scope_choices.h"

#include <QWidget>
#include <optional>

class DeliveryTextField;
class GlassDropdownField;

/**
 * The shop selector above the workspace tabs. With a choice to make (two scopes or more, or a shop
 * still to open) it is a searchable drop-down "Boutique autorisée"; otherwise a read-only field
 * "Boutique" naming the current shop. Disabled (read-only) while an operation of the user is
 * pending. A pick of a scope emits scopeSelected, a pick of a shop shopOpenRequested.
 */
class DeliveryScopeSelector : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryScopeSelector(QWidget* parent = nullptr);
    ~DeliveryScopeSelector() override;

    void setState(const Records& scopes, const Records& shops, const std::optional<Record>& scope,
                  bool enabled);

    const DeliveryScopeChoices& choices() const { return m_choices; }
    bool isChoosable() const { return m_choices.choosable; }
    bool isChoiceEnabled() const { return m_enabled; }
    GlassDropdownField* dropdown() const { return m_dropdown; }
    DeliveryTextField* readOnlyField() const { return m_readOnly; }

    // What a pick of the drop-down does; ignored while disabled or for a value not on offer.
    void choose(const QString& value);

Q_SIGNALS:
    void scopeSelected(const Record& scope);
    void shopOpenRequested(const Record& shopRow);

private:
    GlassDropdownField* m_dropdown;
    DeliveryTextField* m_readOnly;
    QWidget* m_dropdownRow;
    QWidget* m_readOnlyRow;
    Records m_scopes;
    DeliveryScopeChoices m_choices;
    bool m_enabled = false;
};
