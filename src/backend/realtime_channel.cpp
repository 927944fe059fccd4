/*
 * Holds one topic's listeners and status callback, and hands all join work to the owning
 * RealtimeClient. Its two single-shot timers call back into that client, and report() delivers
 * each status to the signal and the callback unless the channel has been removed.
 */
#include "backend/realtime_channel.h"

#include "backend/realtime_client.h"

RealtimeChannel::RealtimeChannel(QString topic, RealtimeClient* client)
    : QObject(client)
    , m_topic(std::move(topic))
    , m_client(client) {
    m_joinTimer.setSingleShot(true);
    m_rejoinTimer.setSingleShot(true);
    connect(&m_joinTimer, &QTimer::timeout, this, [this] { m_client->onJoinTimeout(this); });
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        // The rejoin goes ahead only if the channel is still errored when the timer fires.
        if (m_state == State::errored) {
            m_client->startJoin(this);
        }
    });
}

RealtimeChannel& RealtimeChannel::onPostgresChanges(PostgresChangesBinding binding, ChangeCallback callback,
                                                    QObject* context) {
    // Listeners added after subscribe() are dropped, because the join has already sent its list of
    // bindings.
    if (m_state == State::idle) {
        m_listeners.append(
            Listener{std::move(binding), std::move(callback), context, context != nullptr, -1});
    }
    return *this;
}

void RealtimeChannel::subscribe(StatusCallback callback, QObject* context) {
    if (m_state != State::idle) {
        return;
    }
    m_statusCallback = std::move(callback);
    m_statusContext = context;
    m_hasStatusContext = context != nullptr;
    m_client->startJoin(this);
}

void RealtimeChannel::report(ChannelStatus status, const QString& message) {
    if (m_state == State::removed) {
        return;
    }
    // Receivers of the signal may remove this channel, so the pointer and the state are checked
    // again before the callback runs.
    QPointer self(this);
    Q_EMIT statusChanged(status, message);
    if (self && m_state != State::removed && m_statusCallback && (!m_hasStatusContext || m_statusContext)) {
        // A copy: the callback may remove this channel.
        const StatusCallback callback = m_statusCallback;
        callback(status, message);
    }
}
