/*
 * Validates an invoice link. It must be on the public web origin with path "/" and no fragment.
 * Its query must carry workspace_id, and may add store_id and invoice_number together, each at
 * most once, with no other names. Structural faults throw the invalid link message and bad values
 * throw the invalid reference message. Accepted UUIDs are kept in lower case and the invoice
 * number as written.
 */
#include "domain/links/delivery_invoice_link.h"

#include "domain/links/public_web_address.h"
#include "domain/records/format_error.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString workspaceKey = u"workspace_id"_s;
const QString storeKey = u"store_id"_s;
const QString invoiceKey = u"invoice_number"_s;

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// 8-4-4-4-12 hexadecimal digits in either case.
bool isUuidText(QStringView text) {
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text.at(i) != u'-' : !isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

bool isInvoiceNumber(const QString& text) {
    // Length counts UTF-16 code units. A number made only of blanks is refused; any other number
    // is kept untrimmed.
    if (text.size() > 80 || text.trimmed().isEmpty())
        return false;
    for (const QChar c : text) {
        // C0 control characters and DEL refuse the number; every other character is allowed.
        if (c.unicode() <= 0x1F || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

[[noreturn]] void failLink() {
    throw FormatError(DeliveryInvoiceLink::invalidLinkMessage());
}

[[noreturn]] void failReference() {
    throw FormatError(DeliveryInvoiceLink::invalidReferenceMessage());
}

} // namespace

DeliveryInvoiceLink::DeliveryInvoiceLink(QString workspaceId, std::optional<QString> storeId,
                                         std::optional<QString> invoiceNumber)
    : m_workspaceId(std::move(workspaceId))
    , m_storeId(std::move(storeId))
    , m_invoiceNumber(std::move(invoiceNumber)) {}

QString DeliveryInvoiceLink::invalidLinkMessage() {
    return u"Lien de facture invalide."_s;
}

QString DeliveryInvoiceLink::invalidReferenceMessage() {
    return u"Référence de facture invalide."_s;
}

DeliveryInvoiceLink DeliveryInvoiceLink::parse(const QUrl& url) {
    return parse(url, publicWebHost());
}

DeliveryInvoiceLink DeliveryInvoiceLink::parse(const QUrl& url, const QString& host) {
    if (!isPublicWebOrigin(url, host) || url.path(QUrl::FullyEncoded) != u"/"_s || !url.fragment().isEmpty())
        failLink();

    const std::optional<QueryItems> items = decodeQueryItems(url.query(QUrl::FullyEncoded));
    if (!items)
        failLink();
    std::array<std::optional<QString>, 3> values; // workspace, store, invoice number
    for (const auto& [name, value] : *items) {
        std::optional<QString>* slot = nullptr;
        if (name == workspaceKey)
            slot = &values[0];
        else if (name == storeKey)
            slot = &values[1];
        else if (name == invoiceKey)
            slot = &values[2];
        // An unknown name or a repeated one is a link error rather than a reference error:
        // "store_id=a&store_id=b" fails here.
        if (!slot || slot->has_value())
            failLink();
        *slot = value;
    }
    const auto& [workspaceId, storeId, invoiceNumber] = values;

    // A missing workspace_id becomes an empty string, fails the UUID test and so counts as a bad
    // reference.
    if (!isUuidText(workspaceId.value_or(QString())))
        failReference();
    // Store and invoice number come as a pair: either one alone fails.
    if (storeId.has_value() != invoiceNumber.has_value())
        failReference();
    // After the pair check, a present storeId means invoiceNumber is present too, so dereferencing
    // it here holds.
    if (storeId && (!isUuidText(*storeId) || !isInvoiceNumber(*invoiceNumber)))
        failReference();

    return DeliveryInvoiceLink(workspaceId->toLower(),
                               storeId ? std::optional(storeId->toLower()) : std::nullopt, invoiceNumber);
}

DeliveryInvoiceLink DeliveryInvoiceLink::parseText(const QString& text) {
    return parseText(text, publicWebHost());
}

DeliveryInvoiceLink DeliveryInvoiceLink::parseText(const QString& text, const QString& host) {
    const QUrl url(text, QUrl::StrictMode);
    // Text that StrictMode cannot parse is a link error before parse sees it.
    if (!url.isValid())
        failLink();
    return parse(url, host);
}
