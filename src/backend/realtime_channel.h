#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class RealtimeClient;

enum class ChannelStatus { subscribed, timedOut, closed, channelError };

// What a channel listens to: row changes of one table.
struct PostgresChangesBinding {
    QString event = QStringLiteral("*"); // "*", "INSERT", "UPDATE" or "DELETE"
    QString schema = QStringLiteral("public");
    QString table;
    QString filter; // "<column>=<op>.<value>", e.g. "store_id=eq.42"; empty for none
};

// One row change as the realtime service reports it.
struct PostgresChange {
    QString schema;
    QString table;
    QString eventType; // "INSERT", "UPDATE" or "DELETE"
    QString commitTimestamp;
    QJsonObject newRecord;
    QJsonObject oldRecord;
    QJsonValue errors;
};

/**
 * One topic of the realtime connection. Created by RealtimeClient::channel(), which owns it;
 * register listeners, then subscribe(). The status callback hears "subscribed" after every
 * successful (re)join, "timedOut" and "channelError" when a join fails or the connection is lost
 * (the client then rejoins by itself), and "closed" when the service closes the channel.
 * Nothing is reported any more once the channel has been removed.
 */
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const PostgresChange&)>;
    using StatusCallback = std::function<void(ChannelStatus, const QString& message)>;

    const QString& topic() const { return m_topic; }

    // Listens to changes matching the binding. `context`, when given, must still exist for the
    // callback to run. Only before subscribe().
    RealtimeChannel& onPostgresChanges(PostgresChangesBinding binding, ChangeCallback callback,
                                       QObject* context = nullptr);
    // Joins the topic (at once if connected, else after connecting). A second call is ignored.
    void subscribe(StatusCallback callback = {}, QObject* context = nullptr);

    bool isJoined() const { return m_state == State::joined; }

Q_SIGNALS:
    void statusChanged(ChannelStatus status, const QString& message);

private:
    friend class RealtimeClient;
    enum class State { idle, joining, joined, errored, closed, removed };

    struct Listener {
        PostgresChangesBinding binding;
        ChangeCallback callback;
        QPointer<QObject> context;
        bool hasContext = false;
        qint64 serverId = -1;
    };

    RealtimeChannel(QString topic, RealtimeClient* client);
    void report(ChannelStatus status, const QString& message);
    // True while the channel wants to be joined (and so must be rejoined after a loss).
    bool wantsJoin() const {
        return m_state == State::joining || m_state == State::joined || m_state == State::errored;
    }

    QString m_topic;
    RealtimeClient* m_client;
    QList<Listener> m_listeners;
    StatusCallback m_statusCallback;
    QPointer<QObject> m_statusContext;
    bool m_hasStatusContext = false;
    State m_state = State::idle;
    QString m_joinRef;
    QString m_joinToken; // the access token the current join carried
    int m_rejoinAttempts = 0;
    QTimer m_joinTimer;
    QTimer m_rejoinTimer;
};
