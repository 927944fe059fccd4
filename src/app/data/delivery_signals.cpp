/*
 * Keeps at most one realtime channel, keyed by the scope's delivery key and subscribed to changes
 * of the ardisto trevando_signals table filtered to the scope's store. The change callback runs
 * for each notice and for each successful subscribe. bind swaps channels only when the key
 * changes; close, also run by the destructor, removes the current one.
 */
#include "data/delivery_signals.h"

#include "backend/realtime_client.h"
#include "domain/scope/delivery_scope_rules.h"

#include <utility>

using namespace Qt::StringLiterals;

DeliverySignals::DeliverySignals(RealtimeClient* realtime, ChangeCallback onChange, QObject* parent)
    : QObject(parent)
    , m_realtime(realtime)
    , m_onChange(std::move(onChange)) {}

DeliverySignals::~DeliverySignals() {
    close();
}

void DeliverySignals::bind(const std::optional<Record>& scope) {
    const std::optional<QString> key =
        scope ? std::optional<QString>(deliveryScopeKey(*scope)) : std::nullopt;
    // The same key, including none after none, keeps the current channel and subscription
    // untouched.
    if (key == m_key)
        return;
    close();
    m_key = key;
    // The key is recorded even without a realtime client, so binding the same scope again returns
    // early and does not retry.
    if (!scope || !m_realtime)
        return;

    RealtimeChannel* channel = m_realtime->channel(u"trevando:"_s + *key);
    m_channel = channel;
    PostgresChangesBinding binding;
    binding.event = u"*"_s;
    binding.schema = u"ardisto"_s;
    binding.table = u"trevando_signals"_s;
    binding.filter = u"store_id=eq."_s + textOf(*scope, u"store_id");
    channel->onPostgresChanges(
        std::move(binding),
        [this](const PostgresChange&) {
            if (m_onChange)
                m_onChange();
        },
        this);
    channel->subscribe(
        [this](ChannelStatus status, const QString&) {
            // Notices sent while the channel was not joined are lost: catch up with one refresh.
            if (status == ChannelStatus::subscribed && m_onChange)
                m_onChange();
        },
        this);
}

void DeliverySignals::close() {
    RealtimeChannel* channel = m_channel;
    m_channel = nullptr;
    m_key.reset();
    if (channel && m_realtime)
        m_realtime->removeChannel(channel);
}

RealtimeChannel* DeliverySignals::channel() const {
    return m_channel;
}
