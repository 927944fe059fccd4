#pragma once

#include "domain/orders/delivery_card_content.h"

#include <QWidget>

class QLabel;

/** The recipient and address block of an order card: name, phone (selectable), address line and
 *  delivery instructions, each only when the row has it; hidden when the row has neither a recipient
 *  nor an address. Backend texts, shown as plain text. */
class DeliveryRecipient : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryRecipient(QWidget* parent = nullptr);
    ~DeliveryRecipient() override;

    void setLines(const DeliveryRecipientLines& lines);
    QLabel* nameLabel() const { return m_name; }
    QLabel* phoneLabel() const { return m_phone; }
    QLabel* addressLabel() const { return m_address; }
    QLabel* instructionsLabel() const { return m_instructions; }

private:
    DeliveryRecipientLines m_lines;
    QLabel* m_name;
    QLabel* m_phone;
    QLabel* m_address;
    QLabel* m_instructions;
};
