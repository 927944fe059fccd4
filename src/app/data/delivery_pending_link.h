#pragma once

#include "domain/links/delivery_invoice_link.h"

#include <QString>
#include <functional>
#include <optional>

class PreferenceStore;

/**
 * Reads the invoice link that arrived before anyone was signed in. It is kept in the preference
 * store under "trevando.link.pending.v1" as {"route": <link as URL text>, "at": <ms since epoch>}
 * and is good for ten minutes. Every read consumes the record, also when it is absent, expired,
 * dated in the future or invalid; nothing about it is ever reported.
 */
class DeliveryPendingLink {
public:
    static QString key(); // "trevando.link.pending.v1"
    static constexpr qint64 lifetimeMs = 600'000;

    using Clock = std::function<qint64()>; // ms since the Unix epoch

    // `store` may be null (no usable store: take() gives none). `host` is the product's public web
    // host the link must be on (the build's when empty).
    explicit DeliveryPendingLink(PreferenceStore* store, Clock clock = {}, QString host = {});

    // The stored link when it is valid and 0 to 10 minutes old; the record is removed in every case.
    std::optional<DeliveryInvoiceLink> take() const;

private:
    PreferenceStore* m_store;
    Clock m_clock;
    QString m_host;
};
