#include "data/shared_pending_mutation_store.h"

#include "data/preference_store.h"
#include "domain/orders/delivery_operations.h"
#include "domain/orders/delivery_pending_request.h"

#include <QJsonDocument>

using namespace Qt::StringLiterals;

SharedPendingMutationStore::SharedPendingMutationStore(std::shared_ptr<PreferenceStore> store,
                                                       const QString& userId)
    : m_store(std::move(store))
    , m_key(keyPrefix.toString() + userId) {}

std::optional<Record> SharedPendingMutationStore::load() {
    // Requests another user of this computer left behind are never theirs to resend from here.
    bool removed = false;
    const QStringList keys = m_store->keys();
    for (const QString& key : keys) {
        if (key.startsWith(keyPrefix) && key != m_key) {
            removed = m_store->remove(key) || removed;
        }
    }

    const std::optional<QString> text = m_store->text(m_key);
    std::optional<Record> request;
    if (text) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            removed = m_store->remove(m_key) || removed;
        } else {
            const Record record = document.object();
            if (isDeliveryMutationFunction(textOf(record, u"rpc")) && record.value(u"params").isObject() &&
                record.value(u"scope").isObject()) {
                request = record;
            }
        }
    }
    if (removed) {
        (void)m_store->sync();
    }
    return request;
}

bool SharedPendingMutationStore::save(const std::optional<Record>& request) {
    if (!request)
        return m_store->remove(m_key) && m_store->sync();
    const std::optional<QString> previous = m_store->text(m_key);
    const QString text = QString::fromUtf8(QJsonDocument(*request).toJson(QJsonDocument::Compact));
    if (!m_store->setText(m_key, text))
        return false;
    // The request is sent only once it would survive a crash: the flush must succeed too.
    if (m_store->sync())
        return true;
    // A request reported as not saved must not reach the disk with a later flush and come back as
    // pending: the key goes back to what it held.
    (void)(previous ? m_store->setText(m_key, *previous) : m_store->remove(m_key));
    return false;
}
