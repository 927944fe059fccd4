/*
 * Recognises a courier invitation token, either pasted bare or carried as the only "invite" item
 * in the fragment of an https "/join" link on the public web host.
 */
#include "domain/links/delivery_invitation_link.h"

#include "domain/links/public_web_address.h"

#include <QUrl>

using namespace Qt::StringLiterals;

bool DeliveryInvitationLink::isToken(QStringView text) {
    // Upper-case hex digits fail, so a token typed in capitals is refused rather than folded.
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

std::optional<QString> DeliveryInvitationLink::parse(const QString& text) {
    return parse(text, publicWebHost());
}

std::optional<QString> DeliveryInvitationLink::parse(const QString& text, const QString& host) {
    const QString trimmed = text.trimmed();
    // A bare token returns before any URL parsing.
    if (isToken(trimmed))
        return trimmed;

    const QUrl url(trimmed, QUrl::StrictMode);
    // A "?" with nothing after it still makes a query part, and refuses the link.
    if (!isPublicWebOrigin(url, host) || url.path(QUrl::FullyEncoded) != u"/join"_s || url.hasQuery())
        return std::nullopt;

    // The token sits in the fragment, decoded like a query; a second item, another name or an
    // invalid token refuses the link.
    const std::optional<QueryItems> items = decodeQueryItems(url.fragment(QUrl::FullyEncoded));
    if (!items || items->size() != 1 || items->first().first != u"invite"_s ||
        !isToken(items->first().second))
        return std::nullopt;
    return items->first().second;
}
