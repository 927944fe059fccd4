#pragma once

#include "domain/records/record.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class RealtimeChannel;
class RealtimeClient;

/**
 * Listens to the realtime change notices of the current shop and turns each one into a refresh request
 * (the controller's invalidate). Notices carry no data: the next refresh reads it. One channel at a time,
 * for the bound scope; every (re)subscription also asks for a refresh, to catch up on notices missed while
 * disconnected. Subscription failures are silent: the periodic check covers them.
 */
class DeliverySignals : public QObject {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void()>;

    DeliverySignals(RealtimeClient* realtime, ChangeCallback onChange, QObject* parent = nullptr);
    ~DeliverySignals() override;

    // Listens for the scope (none: listens to nothing). The same shop again keeps its channel.
    void bind(const std::optional<Record>& scope);
    // Stops listening and removes the channel from the realtime client.
    void close();

    // workspace_id ":" store_id of the bound scope, none when nothing is bound.
    const std::optional<QString>& boundKey() const { return m_key; }
    RealtimeChannel* channel() const;

private:
    QPointer<RealtimeClient> m_realtime;
    ChangeCallback m_onChange;
    QPointer<RealtimeChannel> m_channel;
    std::optional<QString> m_key;
};
