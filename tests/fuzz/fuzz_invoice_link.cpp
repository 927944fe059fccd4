// Exercises the invoice link parser on arbitrary text, alone and after a valid prefix so that
// the query decoding and the reference checks are reached. Only FormatError with one of its
// two texts may escape; every accepted link must satisfy the documented invariants and read
// back unchanged when written out again.
#include "domain/links/delivery_invoice_link.h"
#include "domain/records/format_error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString host = u"trevando.zennara.app"_s;

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool isLowerUuid(const QString& text) {
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

void checkLink(const DeliveryInvoiceLink& link) {
    check(isLowerUuid(link.workspaceId()));
    check(link.storeId().has_value() == link.invoiceNumber().has_value());
    if (link.storeId()) {
        check(isLowerUuid(*link.storeId()));
        const QString& number = *link.invoiceNumber();
        check(!number.trimmed().isEmpty() && number.size() <= 80);
        for (const QChar c : number)
            check(c.unicode() > 0x1F && c.unicode() != 0x7F);
    }

    // Written out with full escaping, the link reads back as the same link.
    QString query = u"workspace_id="_s + link.workspaceId();
    if (link.storeId()) {
        query += u"&store_id="_s + *link.storeId() + u"&invoice_number="_s +
                 QString::fromLatin1(QUrl::toPercentEncoding(*link.invoiceNumber()));
    }
    const QUrl url(u"https://"_s + host + u"/?"_s + query, QUrl::StrictMode);
    check(DeliveryInvoiceLink::parse(url, host) == link);
}

void tryParse(const QString& text) {
    std::optional<DeliveryInvoiceLink> link;
    try {
        link = DeliveryInvoiceLink::parseText(text, host);
    } catch (const FormatError& error) {
        check(error.message() == DeliveryInvoiceLink::invalidLinkMessage() ||
              error.message() == DeliveryInvoiceLink::invalidReferenceMessage());
    }
    if (link)
        checkLink(*link);

    // A URL built leniently by some caller goes through the same rules.
    try {
        const DeliveryInvoiceLink lenient = DeliveryInvoiceLink::parse(QUrl(text, QUrl::TolerantMode), host);
        checkLink(lenient);
    } catch (const FormatError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    tryParse(text);
    tryParse(u"https://trevando.zennara.app/?"_s + text);
    tryParse(u"https://trevando.zennara.app/?workspace_id=0e6f1c2a-5b3d-4c8e-9f70-112233445566&"_s + text);
    return 0;
}
