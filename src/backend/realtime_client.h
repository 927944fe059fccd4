#pragma once

#include "backend/realtime_channel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>

class QWebSocket;

struct RealtimeSettings {
    QUrl baseUrl; // the backend's base address; the service lives under /realtime/v1
    QString apiKey;
    std::chrono::milliseconds heartbeatInterval{std::chrono::seconds(25)};
    std::chrono::milliseconds joinTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    // Reconnection and rejoin wait base · 2^attempt, at most cap.
    std::chrono::milliseconds retryBase{std::chrono::seconds(1)};
    std::chrono::milliseconds retryCap{std::chrono::seconds(10)};
};

/**
 * Client of the backend's realtime service: Phoenix channels (serializer 1.0.0, JSON objects) over
 * one websocket shared by all channels. It connects when a channel subscribes, sends heartbeats,
 * reconnects after a loss with capped exponential backoff and rejoins every channel, pushes a new
 * access token to joined channels, and closes the socket when the last channel is removed.
 * Frames it does not understand are ignored.
 */
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(RealtimeSettings settings, QObject* parent = nullptr);
    ~RealtimeClient() override;

    // A new channel on topic "realtime:" + name. A channel of the same topic is removed first.
    RealtimeChannel* channel(const QString& name);
    // Leaves the channel and deletes it (later); nothing is reported for it any more. The socket
    // closes when no channel is left.
    void removeChannel(RealtimeChannel* channel);
    QList<RealtimeChannel*> channels() const;

    // The user's access token, sent with joins and pushed to joined channels; empty: none (the
    // service then uses the key).
    void setAccessToken(const QString& token);
    const QString& accessToken() const { return m_accessToken; }

    bool isConnected() const { return m_socketState == SocketState::open; }

    static std::chrono::milliseconds retryDelay(int attempt, std::chrono::milliseconds base,
                                                std::chrono::milliseconds cap);

private:
    friend class RealtimeChannel;
    enum class SocketState { disconnected, connecting, open };

    QUrl socketUrl() const;
    void startJoin(RealtimeChannel* channel);
    void ensureConnected();
    void closeIfIdle();
    void openSocket();
    void dropSocket(bool graceful);
    void onConnected();
    void onConnectionLost();
    void onMessage(const QString& text);
    void onHeartbeat();
    void onJoinTimeout(RealtimeChannel* channel);
    void handleReply(RealtimeChannel* channel, const QString& ref, const QJsonObject& payload);
    void dispatchChange(RealtimeChannel* channel, const QJsonObject& payload);
    void scheduleRejoin(RealtimeChannel* channel);
    void send(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref,
              const QString& joinRef = {});
    QString nextRef();
    RealtimeChannel* channelOf(const QString& topic) const;

    RealtimeSettings m_settings;
    QPointer<QWebSocket> m_socket;
    SocketState m_socketState = SocketState::disconnected;
    QList<RealtimeChannel*> m_channels;
    QString m_accessToken;
    quint64 m_ref = 0;
    QString m_pendingHeartbeat;
    int m_reconnectAttempts = 0;
    QTimer m_heartbeatTimer;
    QTimer m_connectTimer;
    QTimer m_reconnectTimer;
    QTimer m_idleTimer;
};
