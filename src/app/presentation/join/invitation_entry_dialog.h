#pragma once

#include "presentation/shell/delivery_dialog.h"

#include <QString>

class DeliveryButton;
class DeliveryTextField;
class QLabel;

/** "Rejoindre une équipe Livreurs": one hidden input for the invitation link or code. "Continuer"
 *  ends with the token when the input reads as one, otherwise says "Lien ou code Trevando non valide."
 *  and stays open; "Annuler" ends without a token. At most 440 wide; object name
 *  "invitation-entry-dialog". */
class InvitationEntryDialog : public DeliveryDialogOf<QString> {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 440;

    static QString title();
    static QString invalidMessage();

    explicit InvitationEntryDialog(QWidget* parent = nullptr);
    ~InvitationEntryDialog() override;

    DeliveryTextField* field() const { return m_field; }
    QLabel* errorLabel() const { return m_error; }
    DeliveryButton* cancelButton() const { return m_cancel; }
    DeliveryButton* continueButton() const { return m_continue; }
    // The error shown, or empty.
    QString error() const;

    // What "Continuer" does.
    void confirm();

    QSize sizeHint() const override;

private:
    DeliveryTextField* m_field;
    QLabel* m_error;
    DeliveryButton* m_cancel;
    DeliveryButton* m_continue;
};
