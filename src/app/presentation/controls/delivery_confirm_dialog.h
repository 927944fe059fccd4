#pragma once

#include "presentation/shell/delivery_dialog.h"

class DeliveryButton;
class QLabel;

/** A question with two answers: a title, a text, a text button that answers false and a filled
 *  button that answers true. Object names "confirmTitle", "confirmText", "cancelButton",
 *  "confirmButton". */
class DeliveryConfirmDialog : public DeliveryDialogOf<bool> {
    Q_OBJECT

public:
    DeliveryConfirmDialog(const QString& title, const QString& text, const QString& cancelText,
                          const QString& confirmText, QWidget* parent = nullptr);
    ~DeliveryConfirmDialog() override;

    QLabel* textLabel() const { return m_text; }
    DeliveryButton* cancelButton() const { return m_cancel; }
    DeliveryButton* confirmButton() const { return m_confirm; }

    QSize sizeHint() const override;

private:
    QLabel* m_text;
    DeliveryButton* m_cancel;
    DeliveryButton* m_confirm;
};
