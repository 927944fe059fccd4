#pragma once

#include "presentation/orders/delivery_form_dialog.h"

#include <QCoroTask>
#include <functional>

class DeliveryProgressLine;
class GlassDropdownField;

// The names the "confirm with my name" chip signs with, from the scope.
struct DeliveryActorNames {
    QString firstName;
    QString displayName;
};
DeliveryActorNames deliveryActorNames(const std::optional<Record>& scope);

// The generic operation dialog: title and explanation of the kind, the amount or quantity of money and
// return operations, the product of a declared return, the condition of a received one, and the reason.
class DeliveryOperationDialog : public DeliveryFormDialog {
    Q_OBJECT

public:
    DeliveryOperationDialog(QString kind, Record initialData, Record row, const DeliveryActorNames& names,
                            QWidget* parent = nullptr);
    ~DeliveryOperationDialog() override;

    DeliveryTextField* amountField() const { return m_amount; }        // money and returns only
    GlassDropdownField* productField() const { return m_product; }     // declared returns only
    GlassDropdownField* conditionField() const { return m_condition; } // received returns only
    DeliveryActorConfirmationField* reasonField() const { return m_reason; }

protected:
    DeliveryFormOutcome check() const override;

private:
    QString m_kind;
    Record m_initialData;
    Record m_row;
    DeliveryTextField* m_amount = nullptr;
    GlassDropdownField* m_product = nullptr;
    GlassDropdownField* m_condition = nullptr;
    DeliveryActorConfirmationField* m_reason;
};

// "Quantités réellement livrées": what the courier hands over now, line by line, with a proof reference.
class DeliveryQuantityDialog : public DeliveryFormDialog {
    Q_OBJECT

public:
    DeliveryQuantityDialog(Record row, QString status, const DeliveryActorNames& names,
                           QWidget* parent = nullptr);
    ~DeliveryQuantityDialog() override;

    QList<DeliveryTextField*> quantityFields() const { return m_quantities; }
    DeliveryTextField* proofField() const { return m_proof; }
    DeliveryActorConfirmationField* reasonField() const { return m_reason; }

protected:
    DeliveryFormOutcome check() const override;

private:
    Record m_row;
    QString m_status;
    QList<DeliveryTextField*> m_quantities;
    DeliveryTextField* m_proof;
    DeliveryActorConfirmationField* m_reason;
};

// "Confirmer la livraison réelle": what a manager confirms of a courier's declared delivery.
class DeliveryConfirmationDialog : public DeliveryFormDialog {
    Q_OBJECT

public:
    DeliveryConfirmationDialog(Record row, Record declaration, const DeliveryActorNames& names,
                               QWidget* parent = nullptr);
    ~DeliveryConfirmationDialog() override;

    QList<DeliveryTextField*> quantityFields() const { return m_quantities; }
    DeliveryActorConfirmationField* reasonField() const { return m_reason; }

protected:
    DeliveryFormOutcome check() const override;

private:
    Record m_row;
    Record m_declaration;
    QList<DeliveryTextField*> m_quantities;
    DeliveryActorConfirmationField* m_reason;
};

// "Affecter un livreur": the shop's couriers, read when the dialog opens; the order's current courier is
// listed but cannot be chosen again (that would take the goods back from him on paper only).
class DeliveryReassignDialog : public DeliveryFormDialog {
    Q_OBJECT

public:
    using RosterLoader = std::function<QCoro::Task<Records>()>;

    DeliveryReassignDialog(RosterLoader loader, QString currentCourierId, QWidget* parent = nullptr);
    ~DeliveryReassignDialog() override;

    bool isLoading() const { return m_loading; }
    GlassDropdownField* courierField() const { return m_courier; }
    DeliveryTextField* justificationField() const { return m_justification; }
    DeliveryProgressLine* progress() const { return m_progress; }

protected:
    DeliveryFormOutcome check() const override;

private:
    QCoro::Task<> load(RosterLoader loader);
    void setLoading(bool loading);

    QString m_currentCourierId;
    bool m_loading = true;
    DeliveryProgressLine* m_progress;
    GlassDropdownField* m_courier;
    DeliveryTextField* m_justification;
};
