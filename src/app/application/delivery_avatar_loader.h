#pragma once

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

class HttpClient;

/**
 * Courier pictures from the URLs the backend gives (untrusted). A URL is fetched only when it is https,
 * or http on the local backend's host in a build made for a local backend; without redirects, within a
 * time limit and a body cap, and decoded with an allocation limit into a small square picture. Each URL
 * is fetched once for the life of the loader: the picture, or the fact that it was refused or broken,
 * is kept in memory. A refused or broken picture is a null image, for which screens show the initial.
 */
class DeliveryAvatarLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maximumBytes = 2 * 1024 * 1024;
    static constexpr std::chrono::milliseconds timeLimit{std::chrono::seconds(10)};
    static constexpr int allocationLimitMiB = 32;
    static constexpr int pictureSize = 96; // device pixels of the kept square, enough for every avatar size
    static constexpr qsizetype cacheCapacity = 2000;

    // http: the program's HTTP client (must outlive the loader's requests; a request ends with an error
    // when it is gone). localHost: the host served over plain http too, none in production builds.
    DeliveryAvatarLoader(HttpClient* http, std::optional<QString> localHost, QObject* parent = nullptr);
    ~DeliveryAvatarLoader() override;

    // The picture of a URL once its fetch ended (null when refused or broken); none before.
    std::optional<QImage> picture(const QString& url) const;
    // Starts the fetch of a URL unless it is known or under way; `loaded` follows when it ends.
    void request(const QString& url);

    // Counters for measurements.
    qint64 bytesFetched() const { return m_bytes; }
    int fetches() const { return m_fetches; }

Q_SIGNALS:
    void loaded(const QString& url);

private:
    QCoro::Task<> fetch(QString url);
    void keep(const QString& url, QImage picture);

    QPointer<HttpClient> m_http;
    std::optional<QString> m_localHost;
    QHash<QString, QImage> m_pictures;
    QSet<QString> m_running;
    qint64 m_bytes = 0;
    int m_fetches = 0;
};

// The picture in the body of an answer, decoded with the loader's limits and cut to a centred square of
// `size` pixels; a null image when the data is not a picture or exceeds the limits.
QImage decodeDeliveryAvatar(const QByteArray& body, int size = DeliveryAvatarLoader::pictureSize);
