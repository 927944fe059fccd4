#pragma once

#include "gateway_context.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebSocket>
#include <map>
#include <memory>

class RealtimeService;

// One websocket speaking the Phoenix channel protocol (frame versions 1.0.0 objects and 2.0.0 arrays).
// Channels subscribe to inserts into ardisto.trevando_signals filtered by store; a notice reaches a channel
// only when its user has a scope on that store, checked in the database as that user.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    RealtimeClient(QWebSocket* socket, GatewayContext& context, RealtimeService& service, bool arrayFrames,
                   QObject* parent = nullptr);
    ~RealtimeClient() override;

    // A row inserted into the signals table: {id, workspace_id, store_id, topic, created_at}.
    void deliverSignal(const QJsonObject& record);
    // Ends every channel with phx_error: notices may have been missed, the client joins again.
    void failChannels();
    bool holdsUser(const QString& userId) const;
    QHostAddress peer() const { return m_peer; }

Q_SIGNALS:
    void finished();

private:
    struct Binding {
        qint64 id = 0;
        QJsonObject echo; // the client's own keys, answered verbatim
        QString event;
        QString store;
    };
    struct Channel {
        QString topic;
        QString name;
        QString joinRef;
        QList<Binding> bindings;
        QByteArray claims;
        QString userId;
        qint64 expiresAt = 0;
        quint64 generation = 0;
        QHash<QString, qint64> authorizedUntil;     // store -> ms since epoch
        QHash<QString, QList<QJsonObject>> waiting; // notices held while their store is checked
        QSet<QString> checking;
        std::unique_ptr<QTimer> expiry;
    };

    void onText(const QString& text);
    void send(const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref,
              const QJsonValue& joinRef = {});
    void reply(const QString& topic, const QJsonValue& ref, const QJsonValue& joinRef, bool ok,
               const QJsonObject& response);
    QCoro::Task<> join(QString topic, QJsonObject payload, QJsonValue ref, QJsonValue joinRef);
    void updateToken(Channel& channel, const QJsonObject& payload);
    void leave(const QString& topic, const QJsonValue& ref, const QJsonValue& joinRef);
    // Takes the topic by value: callers pass the channel's own member, which the close destroys.
    void closeChannel(QString topic, const QString& reason);
    void armExpiry(Channel& channel);
    int occupiedPlaces() const;
    void authorized(const QString& topic, quint64 generation, const QString& store,
                    std::optional<bool> allowed);
    void push(Channel& channel, const QJsonObject& record);
    QCoro::Task<std::optional<bool>> mayRead(QByteArray claims, QString store);

    // The user a token stands for, or the reason it is refused.
    std::variant<Caller, QString> tokenCaller(const QString& token) const;

    QWebSocket* m_socket;
    GatewayContext& m_context;
    RealtimeService& m_service;
    QHostAddress m_peer;
    bool m_arrayFrames;
    std::map<QString, std::unique_ptr<Channel>> m_channels;
    QHash<QString, int> m_joining; // joins awaiting the database, by topic: they hold a channel's place
    quint64 m_nextGeneration = 1;
    QTimer m_idle;
};
