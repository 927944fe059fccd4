/*
 * Tests the parser that takes a 64-digit invitation code out of a bare code or an invitation link.
 * A table test runs each row through parse with a fixed host. It checks whether the row is
 * accepted and that any accepted result equals the same token. A second test checks that, with no
 * host given, the build setting decides.
 */
#include "build_settings.h"
#include "domain/links/delivery_invitation_link.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The second default-host check expects this host to be refused, so it holds only while the build
// setting names a different host.
const QString host = u"links.example.test"_s;
// Sixty-four lower-case hex digits; the table refuses 63 and 65 digits and capitals.
const QString token = u"0123456789abcdef"_s.repeated(4);
const QString inviteLink = u"https://links.example.test/join#invite="_s + token;

// One table row: a label streamed into failures, the input text, and whether parse must return a
// value.
struct InvitationCase {
    const char* name;
    QString text;
    bool accepted;
};

} // namespace

// Blanks around a code or a link are trimmed, but nothing inside is tolerated. Links need https,
// this exact host, the default port or 443, no user information and the path exactly "/join".
// There must be no query, even an empty one, and the fragment's only parameter must be "invite".
// That name may be percent-encoded, and one empty trailing piece after "&" is ignored. Extra
// parameters, encoded or plus-sign spaces, broken escapes and control characters are refused.
TEST(DeliveryInvitationLink, Table) {
    const InvitationCase cases[] = {
        // Bare codes.
        {"bare code", token, true},
        {"bare code with blanks around", u" \t"_s + token + u"\n "_s, true},
        {"bare code in capitals", token.toUpper(), false},
        {"bare code of 63 digits", token.left(63), false},
        {"bare code of 65 digits", token + u"0"_s, false},
        {"bare code with inner space", token.left(32) + u" "_s + token.mid(32), false},
        {"bare code with a non-hex letter", token.left(63) + u"g"_s, false},
        {"empty", QString(), false},
        {"blank", u"   "_s, false},

        // Links.
        {"link", inviteLink, true},
        {"link with blanks around", u"  "_s + inviteLink + u"\n"_s, true},
        {"inviteLink with port 443", u"https://links.example.test:443/join#invite="_s + token, true},
        {"inviteLink with encoded parameter name", u"https://links.example.test/join#%69nvite="_s + token,
         true},
        {"inviteLink with a trailing ampersand", inviteLink + u"&"_s, true},
        {"http inviteLink", u"http://links.example.test/join#invite="_s + token, false},
        {"other host", u"https://evil.example.test/join#invite="_s + token, false},
        {"other port", u"https://links.example.test:8443/join#invite="_s + token, false},
        {"user information", u"https://me@links.example.test/join#invite="_s + token, false},
        {"empty user information", u"https://@links.example.test/join#invite="_s + token, false},
        {"other path", u"https://links.example.test/joinx#invite="_s + token, false},
        {"trailing slash", u"https://links.example.test/join/#invite="_s + token, false},
        {"extra path segment", u"https://links.example.test/join/x#invite="_s + token, false},
        {"path in capitals", u"https://links.example.test/JOIN#invite="_s + token, false},
        {"query part", u"https://links.example.test/join?a=1#invite="_s + token, false},
        {"empty query part", u"https://links.example.test/join?#invite="_s + token, false},
        {"token in the query", u"https://links.example.test/join?invite="_s + token, false},
        {"no fragment", u"https://links.example.test/join"_s, false},
        {"second fragment parameter", inviteLink + u"&x=1"_s, false},
        {"second invite value", inviteLink + u"&invite="_s + token, false},
        {"other parameter name", u"https://links.example.test/join#code="_s + token, false},
        {"token in capitals", u"https://links.example.test/join#invite="_s + token.toUpper(), false},
        {"token with encoded trailing space", inviteLink + u"%20"_s, false},
        {"token with a plus (space)", inviteLink + u"+"_s, false},
        {"malformed escape", inviteLink + u"%"_s, false},
        {"escape that is not UTF-8", inviteLink + u"&x=%FF"_s, false},
        {"raw control character", inviteLink + QChar(0x07), false},
        {"very long fragment", inviteLink + QString(200000, u'a'), false},
        {"code inside other text", u"code: "_s + token, false},
    };
    // Accepted input must give exactly the token, so a parser that kept trailing text or changed
    // case fails here even when acceptance matches.
    for (const InvitationCase& c : cases) {
        const std::optional<QString> parsed = DeliveryInvitationLink::parse(c.text, host);
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.name;
        if (parsed) {
            EXPECT_EQ(*parsed, token) << c.name;
        }
    }
}

// Without a host argument, parse compares against TREVANDO_PUBLIC_WEB_HOST. A link on that host is
// accepted, the test host is then refused, and a bare code needs no host at all.
TEST(DeliveryInvitationLink, DefaultHostIsTheBuildSetting) {
    const QString configured = QStringLiteral(TREVANDO_PUBLIC_WEB_HOST);
    EXPECT_EQ(DeliveryInvitationLink::parse(u"https://"_s + configured + u"/join#invite="_s + token), token);
    EXPECT_EQ(DeliveryInvitationLink::parse(inviteLink), std::nullopt);
    EXPECT_EQ(DeliveryInvitationLink::parse(token), token);
}
