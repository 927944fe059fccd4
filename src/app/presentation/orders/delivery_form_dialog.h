#pragma once

#include "domain/orders/delivery_operation_forms.h"
#include "presentation/shell/delivery_dialog.h"

#include <QWidget>

class DeliveryButton;
class DeliveryChip;
class DeliveryTextField;
class QLabel;
class QScrollArea;
class QVBoxLayout;

/**
 * The frame shared by the order operation dialogs: a title, fields that scroll when the window is short,
 * one message under them (the latest replacing the previous), then "Annuler" and the confirm button.
 * Confirming runs the dialog's own check; a refusal keeps everything typed.
 */
class DeliveryFormDialog : public DeliveryDialogOf<DeliveryOperationInput> {
    Q_OBJECT

public:
    static constexpr int maximumContentWidth = 440;

    DeliveryFormDialog(const QString& objectName, const QString& title, const QString& confirmText,
                       QWidget* parent = nullptr);
    ~DeliveryFormDialog() override;

    QLabel* titleLabel() const { return m_title; }
    QLabel* errorLabel() const { return m_error; }
    DeliveryButton* cancelButton() const { return m_cancel; }
    DeliveryButton* confirmButton() const { return m_confirm; }
    QString error() const;

    // Runs the check and closes with its input, or shows its message.
    void confirm();

    QSize sizeHint() const override;

protected:
    // Where the fields go, in order, above the message.
    QVBoxLayout* fields() const { return m_fields; }
    void addExplanation(const QString& text);
    void setError(const QString& error);
    virtual DeliveryFormOutcome check() const = 0;

private:
    QLabel* m_title;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_fields;
    QLabel* m_error;
    DeliveryButton* m_cancel;
    DeliveryButton* m_confirm;
};

/**
 * The reason of an operation: when the user's names are known, "Confirmer avec mon nom ou écrire un
 * commentaire :" and a chip with the first name that signs with the display name and confirms at once;
 * always the field "Confirmation ou commentaire" (500 characters, with a counter).
 */
class DeliveryActorConfirmationField : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumLength = 500;

    DeliveryActorConfirmationField(const QString& firstName, const QString& displayName,
                                   QWidget* parent = nullptr);
    ~DeliveryActorConfirmationField() override;

    QString text() const;
    DeliveryTextField* field() const { return m_field; }
    DeliveryChip* nameChip() const { return m_chip; } // null without names

Q_SIGNALS:
    // The chip was pressed: the display name is in the field; the dialog confirms now.
    void signedWithName();

private:
    void syncCounter();

    QString m_displayName;
    DeliveryTextField* m_field;
    DeliveryChip* m_chip = nullptr;
};
