#pragma once

#include "domain/signin/delivery_password_help.h"
#include "presentation/shell/delivery_dialog.h"

class DeliveryButton;

/** The question asked after a refused password: the help's title and text, "Annuler" (ends with
 *  false) and "OK" (ends with true). */
class DeliveryPasswordHelpDialog : public DeliveryDialogOf<bool> {
    Q_OBJECT

public:
    explicit DeliveryPasswordHelpDialog(DeliveryPasswordHelp help, QWidget* parent = nullptr);
    ~DeliveryPasswordHelpDialog() override;

    DeliveryPasswordHelp help() const { return m_help; }
    DeliveryButton* cancelButton() const { return m_cancel; }
    DeliveryButton* okButton() const { return m_ok; }

    QSize sizeHint() const override;

private:
    DeliveryPasswordHelp m_help;
    DeliveryButton* m_cancel;
    DeliveryButton* m_ok;
};
