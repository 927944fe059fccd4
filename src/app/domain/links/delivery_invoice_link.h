#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// A link to one invoice of one shop, or to a workspace alone, published on the product's web
// host: "https://<host>/?workspace_id=<uuid>&store_id=<uuid>&invoice_number=<text>".
class DeliveryInvoiceLink {
public:
    // Fixed texts of the format errors; they never reach the screen.
    static QString invalidLinkMessage();      // "Lien de facture invalide."
    static QString invalidReferenceMessage(); // "Référence de facture invalide."

    // Validates a link against the build's public web host, or against `host` (tests and
    // callers with their own setting). Throws FormatError with one of the two messages above.
    static DeliveryInvoiceLink parse(const QUrl& url);
    static DeliveryInvoiceLink parse(const QUrl& url, const QString& host);

    // The same for a link still in text form; text that is not a well-formed URL is an
    // invalid link.
    static DeliveryInvoiceLink parseText(const QString& text);
    static DeliveryInvoiceLink parseText(const QString& text, const QString& host);

    // The workspace id, a UUID in lower case.
    const QString& workspaceId() const { return m_workspaceId; }
    // The shop's UUID in lower case; present exactly when the invoice number is.
    const std::optional<QString>& storeId() const { return m_storeId; }
    // The invoice number as written in the link (1 to 80 characters, not trimmed).
    const std::optional<QString>& invoiceNumber() const { return m_invoiceNumber; }

    friend bool operator==(const DeliveryInvoiceLink&, const DeliveryInvoiceLink&) = default;

private:
    DeliveryInvoiceLink(QString workspaceId, std::optional<QString> storeId,
                        std::optional<QString> invoiceNumber);

    QString m_workspaceId;
    std::optional<QString> m_storeId;
    std::optional<QString> m_invoiceNumber;
};
