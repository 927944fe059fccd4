/*
 * Shared helpers for addresses on the product's public host. publicWebHost gives the build-time
 * host. isPublicWebOrigin checks scheme, host, port and the absence of user information.
 * decodeQueryItems splits an encoded query or fragment into pairs and runs each name and value
 * through decodeComponent, which percent-decodes to bytes and then requires UTF-8.
 */
#include "domain/links/public_web_address.h"

#include "build_settings.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<QString> decodeComponent(QStringView encoded) {
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded.at(i);
        if (c == u'%') {
            // Two characters must follow '%': a trailing "%" or "%4" fails.
            if (i + 2 >= encoded.size())
                return std::nullopt;
            const int high = hexValue(encoded.at(i + 1));
            const int low = hexValue(encoded.at(i + 2));
            if (high < 0 || low < 0)
                return std::nullopt;
            // Escapes gather raw bytes first, so a multi-byte sequence such as "%C3%A9" is decoded
            // as one UTF-8 character at the end.
            bytes.append(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == u'+') {
            bytes.append(' ');
        } else if (c.unicode() < 0x80) {
            bytes.append(static_cast<char>(c.unicode()));
        } else {
            // A fully encoded component holds ASCII only; anything else was not encoded by a URL.
            return std::nullopt;
        }
    }
    // A leading byte-order mark is data here, not a marker to drop silently.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Bytes that are not valid UTF-8, such as a lone "%FF", refuse the whole component.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString publicWebHost() {
    return QStringLiteral(TREVANDO_PUBLIC_WEB_HOST);
}

bool isPublicWebOrigin(const QUrl& url, const QString& host) {
    if (!url.isValid() || url.scheme() != u"https"_s)
        return false;
    QUrl expected;
    // Passing the host through QUrl lower-cases it and turns an international name into its ASCII
    // form; an invalid host leaves it empty, and the test below then refuses every URL.
    expected.setHost(host, QUrl::StrictMode);
    const QString expectedHost = expected.host(QUrl::FullyEncoded);
    if (expectedHost.isEmpty() || url.host(QUrl::FullyEncoded) != expectedHost)
        return false;
    // port(443) gives 443 when no port is written, so "host" and "host:443" both pass.
    if (url.port(443) != 443)
        return false;
    // An empty "@" leaves no user name or password but still marks user information.
    return url.userInfo(QUrl::FullyEncoded).isEmpty() && !url.authority(QUrl::FullyEncoded).contains(u'@');
}

std::optional<QueryItems> decodeQueryItems(QStringView encoded) {
    QueryItems items;
    for (const QStringView piece : encoded.split(u'&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf(u'=');
        // Name and value split on the first "=", so "a=b=c" gives value "b=c"; with no "=", the
        // empty view decodes to an empty value.
        const std::optional<QString> name = decodeComponent(equals < 0 ? piece : piece.first(equals));
        const std::optional<QString> value =
            decodeComponent(equals < 0 ? QStringView() : piece.sliced(equals + 1));
        if (!name || !value)
            return std::nullopt;
        items.append({*name, *value});
    }
    return items;
}
