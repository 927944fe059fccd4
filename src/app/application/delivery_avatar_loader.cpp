/*
 * Fetches courier pictures once per URL. `request` skips URLs that are known or under way, applies
 * the URL rule, and either records a null picture at once or starts `fetch`. `fetch` ends by
 * removing the URL from the running set and passing the decoded or null image to `keep`. `keep`
 * stores it and emits `loaded`, so `picture` returns a value from then on.
 */
#include "application/delivery_avatar_loader.h"

#include "backend/http_client.h"
#include "domain/balance/delivery_balance.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>
#include <exception>

DeliveryAvatarLoader::DeliveryAvatarLoader(HttpClient* http, std::optional<QString> localHost,
                                           QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_localHost(std::move(localHost)) {}

DeliveryAvatarLoader::~DeliveryAvatarLoader() = default;

std::optional<QImage> DeliveryAvatarLoader::picture(const QString& url) const {
    const auto found = m_pictures.constFind(url);
    if (found == m_pictures.constEnd())
        return std::nullopt;
    return *found;
}

void DeliveryAvatarLoader::request(const QString& url) {
    // Many rows requesting the same URL cause a single fetch.
    if (m_pictures.contains(url) || m_running.contains(url))
        return;
    std::optional<QUrl> local;
    if (m_localHost) {
        QUrl host;
        host.setScheme(QStringLiteral("http"));
        host.setHost(*m_localHost);
        local = host;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    // The local host is allowed on any port: the local backend may listen on any free port.
    const bool allowed = deliveryAvatarUrlAllowed(parsed, std::nullopt) ||
                         (local && parsed.scheme() == u"http" &&
                          deliveryAvatarUrlAllowed(parsed.adjusted(QUrl::RemovePort), local));
    // A refused URL, or a missing client, is still kept as a null image: it is not retried and
    // `loaded` still fires.
    if (!allowed || !m_http) {
        keep(url, QImage());
        return;
    }
    m_running.insert(url);
    fetch(url); // ends with keep(); never throws
}

QCoro::Task<> DeliveryAvatarLoader::fetch(QString url) {
    QPointer<DeliveryAvatarLoader> self(this);
    QImage picture;
    try {
        HttpClient* http = m_http;
        // Counted before the request, so failed fetches are counted too.
        ++m_fetches;
        const QUrl target(url);
        HttpResponse response = co_await http->get(target, timeLimit, maximumBytes);
        if (!self)
            co_return;
        m_bytes += response.body.size();
        if (response.isSuccess())
            picture = decodeDeliveryAvatar(response.body);
    } catch (...) {
        // Refused, too large, too slow or unreachable: the initial stays.
    }
    if (!self)
        co_return;
    m_running.remove(url);
    keep(url, std::move(picture));
}

void DeliveryAvatarLoader::keep(const QString& url, QImage picture) {
    // The whole cache is emptied when full, so after 2000 URLs the earlier pictures are fetched
    // again on their next request.
    if (m_pictures.size() >= cacheCapacity)
        m_pictures.clear();
    m_pictures.insert(url, std::move(picture));
    Q_EMIT loaded(url);
}

QImage decodeDeliveryAvatar(const QByteArray& body, int size) {
    QByteArray data = body;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(DeliveryAvatarLoader::allocationLimitMiB);
    reader.setDecideFormatFromContent(true);
    // Only the header is read here: empty or invalid sizes, and any side above 8192, are refused
    // before pixels are decoded.
    const QSize natural = reader.size();
    if (!natural.isValid() || natural.isEmpty() || natural.width() > 8192 || natural.height() > 8192)
        return {};
    // Decode straight to a small size when the format can: big pictures never reach memory whole.
    const QSize scaled = natural.scaled(size, size, Qt::KeepAspectRatioByExpanding);
    // Expanding makes the smaller side equal `size`. For example, 400×200 with 96 gives 192×96,
    // which is set on the reader because 400 > 192.
    if (natural.width() > scaled.width())
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // This second scale covers formats that ignore the reader's scaled size. The centred crop of a
    // 192×96 image takes x = 48, y = 0.
    image = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int x = (image.width() - size) / 2;
    const int y = (image.height() - size) / 2;
    return image.copy(x, y, size, size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
