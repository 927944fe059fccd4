// Exercises the invitation code and link parser on arbitrary text, alone and after valid
// prefixes so that the fragment decoding is reached. It documents no failure, so any
// exception crashes; whatever it accepts must be a well-formed token.
#include "domain/links/delivery_invitation_link.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString host = u"trevando.zennara.app"_s;

void check(bool condition) {
    if (!condition)
        std::abort();
}

void tryParse(const QString& text) {
    const std::optional<QString> token = DeliveryInvitationLink::parse(text, host);
    if (!token)
        return;
    check(DeliveryInvitationLink::isToken(*token));
    // The bare code and the canonical link give the same token back.
    check(DeliveryInvitationLink::parse(*token, host) == token);
    check(DeliveryInvitationLink::parse(u"https://"_s + host + u"/join#invite="_s + *token, host) == token);
    // A token is only ever taken from the text itself, never made up.
    check(text.contains(*token) || QUrl::fromPercentEncoding(text.toUtf8()).contains(*token));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    tryParse(text);
    tryParse(u"https://trevando.zennara.app/join#"_s + text);
    tryParse(u"https://trevando.zennara.app/join#invite="_s + text);
    return 0;
}
