/*
 * Builds four delivery form dialogs on DeliveryFormDialog. Each constructor adds its own fields to
 * fields() in display order. Each check() gathers the current texts and values, adds the row or
 * data given at construction, and passes them to a confirm… function that returns the outcome. In
 * the first three dialogs, an actor confirmation field comes last, and its signedWithName signal
 * triggers the base confirm slot. The reassignment dialog has no such field. It starts with its
 * controls disabled and fills its courier dropdown from a roster read that its constructor
 * launches. Every field is reachable through an accessor.
 */
#include "presentation/orders/delivery_operation_dialogs.h"

#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_dropdown_field.h"

#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Digits with at most one decimal comma or point: the check reads the value, this only keeps letters out.
QValidator* decimalValidator(QObject* parent) {
    // The pattern allows surrounding blanks, digits, and at most one comma or point followed by
    // digits. For example, "12,5" and " 3 " pass, while "1.2.3" and "abc" are refused as they are
    // typed. An empty text, or a lone separator, also passes. The validator is parented to the
    // caller's object, so it is deleted with it.
    return new QRegularExpressionValidator(QRegularExpression(u"^\\s*[0-9]*([.,][0-9]*)?\\s*$"_s), parent);
}

// Every quantity field shares the object name "quantityField", so a lookup by name can find
// several. The field starts out holding `text`.
DeliveryTextField* quantityField(const QString& label, const QString& helper, const QString& text) {
    auto* field = new DeliveryTextField({.label = label, .helper = helper});
    field->setObjectName(u"quantityField"_s);
    field->lineEdit()->setValidator(decimalValidator(field));
    field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setText(text);
    return field;
}

// The texts come out in field order, so entry i matches the i-th line the fields were built from.
QStringList textsOf(const QList<DeliveryTextField*>& fields) {
    QStringList texts;
    for (const DeliveryTextField* field : fields)
        texts << field->text();
    return texts;
}

} // namespace

// Without a scope, both names stay empty. Otherwise they are read from the scope's two actor keys.
DeliveryActorNames deliveryActorNames(const std::optional<Record>& scope) {
    if (!scope)
        return {};
    return {textOf(*scope, u"actor_first_name"), textOf(*scope, u"actor_display_name")};
}

DeliveryOperationDialog::DeliveryOperationDialog(QString kind, Record initialData, Record row,
                                                 const DeliveryActorNames& names, QWidget* parent)
    : DeliveryFormDialog(u"operationDialog"_s, deliveryOperationTitle(kind), u"Confirmer"_s, parent)
    , m_kind(std::move(kind))
    , m_initialData(std::move(initialData))
    , m_row(std::move(row))
    , m_reason(new DeliveryActorConfirmationField(names.firstName, names.displayName)) {
    addExplanation(deliveryOperationExplanation(m_kind));
    // Only a declared return asks which product. Each entry's value is the order line id as text,
    // and its label is the line's label.
    if (m_kind == u"return_declared") {
        m_product = new GlassDropdownField;
        m_product->setObjectName(u"productField"_s);
        m_product->setDecoration({.label = u"Produit"_s});
        QList<GlassDropdownEntry> entries;
        for (const Record& line : listOf(m_row, u"lines"))
            entries.append({.value = jsonText(line.value(u"order_line_id")), .text = textOf(line, u"label")});
        m_product->setEntries(entries);
        fields()->addWidget(m_product);
    }
    // Cash kinds get a money amount labelled with the row's currency code. Return kinds reuse the
    // same member for a count of articles. Every other kind leaves m_amount null, and check()
    // tests for that.
    const bool cash = isDeliveryCashKind(m_kind);
    if (cash || isDeliveryReturnKind(m_kind)) {
        m_amount = cash ? new DeliveryTextField({.label = u"Montant · "_s + textOf(m_row, u"currency_code"),
                                                 .helper = u"Montant réellement déclaré ou reçu."_s})
                        : new DeliveryTextField({.label = u"Nombre d’articles réellement retournés"_s,
                                                 .helper = u"En articles : 1 = 1 article."_s});
        m_amount->setObjectName(u"amountField"_s);
        // Amounts in euros or dinars need their decimal comma too.
        m_amount->lineEdit()->setValidator(decimalValidator(m_amount));
        m_amount->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        fields()->addWidget(m_amount);
    }
    // A received return asks for the physical condition. It starts on "quarantine" until the user
    // picks another value.
    if (m_kind == u"return_received") {
        m_condition = new GlassDropdownField;
        m_condition->setObjectName(u"conditionField"_s);
        m_condition->setDecoration({.label = u"État physique"_s});
        QList<GlassDropdownEntry> entries;
        for (const auto& [value, label] : deliveryReturnConditions())
            entries.append({.value = value, .text = label});
        m_condition->setEntries(entries);
        m_condition->setValue(u"quarantine"_s);
        fields()->addWidget(m_condition);
    }
    // The reason is added last so it sits below every other field. Signing it with a name goes
    // through the same confirm slot as the confirm button.
    fields()->addWidget(m_reason);
    connect(m_reason, &DeliveryActorConfirmationField::signedWithName, this, &DeliveryFormDialog::confirm);
}

DeliveryOperationDialog::~DeliveryOperationDialog() = default;

DeliveryFormOutcome DeliveryOperationDialog::check() const {
    // Only the fields that this kind created are copied into the draft. The others keep the
    // draft's defaults.
    DeliveryOperationDraft draft{.kind = m_kind, .initialData = m_initialData, .reason = m_reason->text()};
    if (m_amount)
        draft.amount = m_amount->text();
    if (m_product)
        draft.orderLineId = m_product->value().toString();
    if (m_condition)
        draft.condition = m_condition->value().toString();
    return confirmDeliveryOperation(draft, m_row);
}

DeliveryQuantityDialog::DeliveryQuantityDialog(Record row, QString status, const DeliveryActorNames& names,
                                               QWidget* parent)
    : DeliveryFormDialog(u"quantityDialog"_s, u"Quantités réellement livrées"_s,
                         u"Confirmer la déclaration"_s, parent)
    , m_row(std::move(row))
    , m_status(std::move(status))
    , m_proof(new DeliveryTextField({.label = u"Référence de preuve"_s}))
    , m_reason(new DeliveryActorConfirmationField(names.firstName, names.displayName)) {
    addExplanation(u"Nombre d’articles remis maintenant au client."_s);
    // `remaining` is read by the same index as `lines`. It must therefore hold at least as many
    // entries as there are lines. Each field starts filled with its line's remaining quantity.
    const Records lines = listOf(m_row, u"lines");
    const QStringList remaining = deliveryRemainingQuantityTexts(m_row);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        DeliveryTextField* field = quantityField(textOf(lines.at(i), u"label"),
                                                 deliveryRemainingQuantityHelp(lines.at(i)), remaining.at(i));
        m_quantities.append(field);
        fields()->addWidget(field);
    }
    m_proof->setObjectName(u"proofField"_s);
    // The proof reference is capped at 180 characters.
    m_proof->lineEdit()->setMaxLength(180);
    fields()->addWidget(m_proof);
    fields()->addWidget(m_reason);
    connect(m_reason, &DeliveryActorConfirmationField::signedWithName, this, &DeliveryFormDialog::confirm);
}

DeliveryQuantityDialog::~DeliveryQuantityDialog() = default;

// The quantities go in line order, followed by the proof reference and the reason.
DeliveryFormOutcome DeliveryQuantityDialog::check() const {
    return confirmDeliveryQuantities(m_row, m_status,
                                     {textsOf(m_quantities), m_proof->text(), m_reason->text()});
}

DeliveryConfirmationDialog::DeliveryConfirmationDialog(Record row, Record declaration,
                                                       const DeliveryActorNames& names, QWidget* parent)
    : DeliveryFormDialog(u"confirmationDialog"_s, u"Confirmer la livraison réelle"_s, u"Confirmer"_s, parent)
    , m_row(std::move(row))
    , m_declaration(std::move(declaration))
    , m_reason(new DeliveryActorConfirmationField(names.firstName, names.displayName)) {
    addExplanation(
        u"Saisissez le nombre d’articles réellement validés (1 = 1 article). La déclaration du livreur "
        u"et le paiement restent distincts."_s);
    // Each declared line gets an empty field with no helper text, so the manager types every
    // count.
    for (const DeliveryDeclaredLine& line : deliveryDeclaredLines(m_row, m_declaration)) {
        DeliveryTextField* field = quantityField(line.label, QString(), QString());
        m_quantities.append(field);
        fields()->addWidget(field);
    }
    fields()->addWidget(m_reason);
    connect(m_reason, &DeliveryActorConfirmationField::signedWithName, this, &DeliveryFormDialog::confirm);
}

DeliveryConfirmationDialog::~DeliveryConfirmationDialog() = default;

DeliveryFormOutcome DeliveryConfirmationDialog::check() const {
    return confirmDeliveryConfirmation(m_row, m_declaration, textsOf(m_quantities), m_reason->text());
}

DeliveryReassignDialog::DeliveryReassignDialog(RosterLoader loader, QString currentCourierId, QWidget* parent)
    : DeliveryFormDialog(u"reassignDialog"_s, u"Affecter un livreur"_s, u"Confirmer l’affectation"_s, parent)
    , m_currentCourierId(std::move(currentCourierId))
    , m_progress(new DeliveryProgressLine)
    , m_courier(new GlassDropdownField)
    , m_justification(new DeliveryTextField({.label = u"Justification"_s})) {
    addExplanation(u"Le nouveau livreur devra confirmer la prise physique. Les remises et retours antérieurs "
                   u"restent attribués à leur auteur."_s);
    m_progress->setObjectName(u"rosterProgress"_s);
    fields()->addWidget(m_progress);
    m_courier->setObjectName(u"courierField"_s);
    m_courier->setDecoration({.label = u"Livreur autorisé"_s});
    m_courier->setSearchable(true);
    fields()->addWidget(m_courier);
    m_justification->setObjectName(u"justificationField"_s);
    // The justification is capped at 500 characters.
    m_justification->lineEdit()->setMaxLength(500);
    fields()->addWidget(m_justification);
    // The dropdown and confirm button stay disabled until load() ends. The task that load()
    // returns is not kept, and the constructor does not wait for it.
    setLoading(true);
    load(std::move(loader));
}

DeliveryReassignDialog::~DeliveryReassignDialog() = default;

QCoro::Task<> DeliveryReassignDialog::load(RosterLoader loader) {
    // The pointer is checked after the wait, because the dialog may be destroyed while the roster
    // is read.
    QPointer self(this);
    std::optional<Records> roster;
    try {
        QCoro::Task<Records> read = loader();
        roster = co_await read;
    } catch (...) {
        // Any failure: the list stays empty, so nobody can be assigned blindly.
    }
    // The dialog may have been closed while the roster was on its way.
    if (!self || isFinished())
        co_return;
    // Each courier becomes an entry keyed by membership id and searched in lower case. The current
    // courier is listed but disabled.
    if (roster) {
        QList<GlassDropdownEntry> entries;
        for (const DeliveryRosterEntry& courier : deliveryRosterEntries(*roster))
            entries.append({.value = courier.membershipId,
                            .text = courier.label,
                            .searchLabel = courier.label.toLower(),
                            .enabled = courier.membershipId != m_currentCourierId});
        m_courier->setEntries(entries);
    } else {
        setError(u"La liste des livreurs est indisponible."_s);
    }
    // Controls are re-enabled after a failure too. check() then receives whatever the empty
    // dropdown holds.
    setLoading(false);
}

// The progress line, the dropdown and the confirm button switch together, and m_loading answers
// isLoading().
void DeliveryReassignDialog::setLoading(bool loading) {
    m_loading = loading;
    m_progress->setVisible(loading);
    m_courier->setEnabled(!loading);
    confirmButton()->setEnabled(!loading);
}

// The chosen membership id is passed as text, together with the justification.
DeliveryFormOutcome DeliveryReassignDialog::check() const {
    return confirmDeliveryReassignment(m_courier->value().toString(), m_justification->text());
}
