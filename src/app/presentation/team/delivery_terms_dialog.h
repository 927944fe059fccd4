#pragma once

#include "domain/records/record.h"
#include "presentation/shell/delivery_dialog.h"

#include <QCoroTask>
#include <QPointer>

class DeliveryButton;
class DeliveryTextField;
class DeliveryWorkspace;
class GlassDropdownField;
class QLabel;

/** "Configurer la zone de livraison": a zone name, a country code, a city and a delivery mode, sent as
 *  they are (trimmed, country in upper case) for the backend to judge. Closes with the new terms' id;
 *  a refusal shows "Vérifiez les champs et vos droits." until it closes and keeps what was typed.
 *  Object name "deliveryTermsDialog". */
class DeliveryTermsDialog : public DeliveryDialogOf<QString> {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 440;

    DeliveryTermsDialog(DeliveryWorkspace* workspace, Record scope, QWidget* parent = nullptr);
    ~DeliveryTermsDialog() override;

    DeliveryTextField* zoneField() const { return m_zone; }
    DeliveryTextField* countryField() const { return m_country; }
    DeliveryTextField* cityField() const { return m_city; }
    GlassDropdownField* modeField() const { return m_mode; }
    QString service() const { return m_service; }
    void setService(const QString& service);
    DeliveryButton* cancelButton() const { return m_cancel; }
    DeliveryButton* createButton() const { return m_create; }
    QString error() const { return m_error; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> create();

    QSize sizeHint() const override;

private:
    void render();

    QPointer<DeliveryWorkspace> m_workspace;
    Record m_scope;
    QString m_service;
    QString m_error;
    bool m_busy = false;
    DeliveryTextField* m_zone;
    DeliveryTextField* m_country;
    DeliveryTextField* m_city;
    GlassDropdownField* m_mode;
    QLabel* m_errorLabel;
    DeliveryButton* m_cancel;
    DeliveryButton* m_create;
};
