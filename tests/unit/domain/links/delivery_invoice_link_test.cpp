/*
 * Tests the invoice link parser, which reads a workspace UUID, and optionally a store UUID with an
 * invoice number, from a link's query. Refusals throw FormatError with one of two French messages:
 * one for a link of the wrong shape, one for a bad reference. The table test compares messages
 * through outcomeOf, so each row states which check must fail. Later tests cover the values an
 * accepted link yields, a ready-made QUrl going through the same rules, and the default host from
 * the build setting.
 */
#include "build_settings.h"
#include "domain/links/delivery_invoice_link.h"
#include "domain/records/format_error.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

const QString host = u"links.example.test"_s;
// Written in capitals so the accepted-link test can show that ids come back lower-cased.
const QString ws = u"3F2B8C1E-9A4D-4E7F-B2C6-0D1E2F3A4B5C"_s;
// The accepted-link test passes this store id in capitals and expects it back in this lower-case
// form.
const QString store = u"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"_s;
// The smallest accepted link: the root path with only the workspace key.
const QString base = u"https://links.example.test/?workspace_id="_s + ws;

// accepted means no exception; the other two stand for the two FormatError messages that
// expectedText maps them to.
enum class Outcome { accepted, badLink, badReference };

struct LinkCase {
    const char* name;
    QString text;
    Outcome outcome;
};

// The message of the FormatError the text raises, or "accepted".
QString outcomeOf(const QString& text) {
    // An exception other than FormatError is not caught here, so gtest reports it as an error
    // rather than a message mismatch.
    try {
        DeliveryInvoiceLink::parseText(text, host);
        return u"accepted"_s;
    } catch (const FormatError& error) {
        return error.message();
    }
}

// Maps a row's outcome to the text outcomeOf returns, so a mismatch prints both messages side by
// side.
QString expectedText(Outcome outcome) {
    switch (outcome) {
    case Outcome::accepted:
        return u"accepted"_s;
    case Outcome::badLink:
        return u"Lien de facture invalide."_s;
    case Outcome::badReference:
        return u"Référence de facture invalide."_s;
    }
    // Reached only by a value outside the three enumerators; it keeps every path returning a
    // value.
    return {};
}

} // namespace

TEST(DeliveryInvoiceLink, ShapeAndReferenceTable) {
    // Ends with "invoice_number=", so rows append the invoice text, and full on its own carries an
    // empty invoice.
    const QString full = base + u"&store_id="_s + store + u"&invoice_number="_s;
    // Shape rows: scheme and host are compared without regard to case, but the host must match
    // exactly, with no suffix, subdomain or trailing dot. The port must be the default or 443,
    // with no user information. The path must be exactly "/", and only an empty fragment is
    // allowed. Query rows: only the three known keys, each at most once, matched case-sensitively
    // after percent-decoding. Empty pieces are skipped, and every escape must decode to valid
    // UTF-8.
    const LinkCase cases[] = {
        // Where the link points.
        {"workspace only", base, Outcome::accepted},
        {"explicit port 443", u"https://links.example.test:443/?workspace_id="_s + ws, Outcome::accepted},
        {"host in capitals", u"https://LINKS.Example.TEST/?workspace_id="_s + ws, Outcome::accepted},
        {"scheme in capitals", u"HTTPS://links.example.test/?workspace_id="_s + ws, Outcome::accepted},
        {"http", u"http://links.example.test/?workspace_id="_s + ws, Outcome::badLink},
        {"other scheme", u"trevando://links.example.test/?workspace_id="_s + ws, Outcome::badLink},
        {"no scheme", u"//links.example.test/?workspace_id="_s + ws, Outcome::badLink},
        {"other host", u"https://evil.example.test/?workspace_id="_s + ws, Outcome::badLink},
        {"host as suffix", u"https://links.example.test.evil.test/?workspace_id="_s + ws, Outcome::badLink},
        {"subdomain of host", u"https://a.links.example.test/?workspace_id="_s + ws, Outcome::badLink},
        {"host with trailing dot", u"https://links.example.test./?workspace_id="_s + ws, Outcome::badLink},
        {"port 8443", u"https://links.example.test:8443/?workspace_id="_s + ws, Outcome::badLink},
        {"port 80", u"https://links.example.test:80/?workspace_id="_s + ws, Outcome::badLink},
        {"user information", u"https://me@links.example.test/?workspace_id="_s + ws, Outcome::badLink},
        {"user and password", u"https://me:pw@links.example.test/?workspace_id="_s + ws, Outcome::badLink},
        {"empty user information", u"https://@links.example.test/?workspace_id="_s + ws, Outcome::badLink},
        {"host hidden behind user information", u"https://links.example.test@evil.test/?workspace_id="_s + ws,
         Outcome::badLink},
        {"path /x", u"https://links.example.test/x?workspace_id="_s + ws, Outcome::badLink},
        {"extra path segment", u"https://links.example.test//?workspace_id="_s + ws, Outcome::badLink},
        {"dot segment", u"https://links.example.test/./?workspace_id="_s + ws, Outcome::badLink},
        {"encoded slash", u"https://links.example.test/%2F?workspace_id="_s + ws, Outcome::badLink},
        {"no path", u"https://links.example.test?workspace_id="_s + ws, Outcome::badLink},
        {"fragment", base + u"#x"_s, Outcome::badLink},
        {"empty fragment", base + u"#"_s, Outcome::accepted},
        {"not a URL", u"https://links.example.test:99999/"_s, Outcome::badLink},
        {"raw space", base + u"&store_id= "_s, Outcome::badLink},
        {"raw control character", base + QChar(0x01), Outcome::badLink},
        {"empty text", QString(), Outcome::badLink},

        // Query keys.
        {"unknown key", base + u"&utm_source=mail"_s, Outcome::badLink},
        {"unknown empty key", base + u"&=x"_s, Outcome::badLink},
        {"workspace twice", base + u"&workspace_id="_s + ws, Outcome::badLink},
        {"workspace twice, second empty", base + u"&workspace_id"_s, Outcome::badLink},
        {"store twice", full + u"F1&store_id="_s + store, Outcome::badLink},
        {"key in capitals", u"https://links.example.test/?WORKSPACE_ID="_s + ws, Outcome::badLink},
        {"percent-encoded key", u"https://links.example.test/?workspace%5Fid="_s + ws, Outcome::accepted},
        {"empty pieces are ignored", base + u"&&"_s, Outcome::accepted},
        {"malformed escape", base + u"&invoice_number=%E&store_id="_s + store, Outcome::badLink},
        {"escape that is not UTF-8", full + u"%FF"_s, Outcome::badLink},
        {"truncated UTF-8 sequence", full + u"%C3"_s, Outcome::badLink},
        {"overlong UTF-8 sequence", full + u"%C0%AF"_s, Outcome::badLink},

        // References.
        {"no query", u"https://links.example.test/"_s, Outcome::badReference},
        {"empty query", u"https://links.example.test/?"_s, Outcome::badReference},
        {"workspace without value", u"https://links.example.test/?workspace_id"_s, Outcome::badReference},
        {"workspace not a UUID", u"https://links.example.test/?workspace_id=42"_s, Outcome::badReference},
        {"workspace with braces", u"https://links.example.test/?workspace_id=%7B"_s + ws + u"%7D"_s,
         Outcome::badReference},
        {"workspace without dashes",
         u"https://links.example.test/?workspace_id="_s + QString(ws).remove(u'-'), Outcome::badReference},
        {"workspace with non-hex letter",
         u"https://links.example.test/?workspace_id="_s + QString(ws).replace(0, 1, u'G'),
         Outcome::badReference},
        {"workspace with encoded trailing space", base + u"%20"_s, Outcome::badReference},
        {"store without invoice", base + u"&store_id="_s + store, Outcome::badReference},
        {"invoice without store", base + u"&invoice_number=F1"_s, Outcome::badReference},
        {"store not a UUID", base + u"&store_id=shop&invoice_number=F1"_s, Outcome::badReference},
        {"store and invoice", full + u"FA-2024-001"_s, Outcome::accepted},
        {"keys in any order",
         u"https://links.example.test/?invoice_number=F1&store_id="_s + store + u"&workspace_id="_s + ws,
         Outcome::accepted},
        {"invoice of 80 characters", full + QString(80, u'9'), Outcome::accepted},
        {"invoice of 81 characters", full + QString(81, u'9'), Outcome::badReference},
        {"invoice of 80 encoded multi-byte characters", full + u"%C3%A9"_s.repeated(80), Outcome::accepted},
        {"invoice of 81 encoded multi-byte characters", full + u"%C3%A9"_s.repeated(81),
         Outcome::badReference},
        {"invoice empty", full, Outcome::badReference},
        {"invoice of spaces", full + u"%20%20%20"_s, Outcome::badReference},
        {"invoice of plus signs (spaces)", full + u"+++"_s, Outcome::badReference},
        {"invoice holding a tab", full + u"F%091"_s, Outcome::badReference},
        {"invoice holding NUL", full + u"F%001"_s, Outcome::badReference},
        {"invoice holding DEL", full + u"F%7F1"_s, Outcome::badReference},
        {"invoice holding a newline", full + u"F1%0A"_s, Outcome::badReference},
        {"invoice holding U+0080", full + u"F%C2%801"_s, Outcome::accepted},
        {"very long invoice", full + QString(100000, u'x'), Outcome::badReference},
        {"very long unknown key", base + u"&"_s + QString(100000, u'k') + u"=1"_s, Outcome::badLink},
    };
    // Reference rows: the workspace must be a dashed hex UUID without braces, and store and
    // invoice come together. The invoice must be 1 to 80 characters after decoding, not all
    // blanks, and free of C0 controls and DEL, though U+0080 passes. Shape errors win: "raw space"
    // would otherwise be a bad store reference, yet it reports a bad link.
    for (const LinkCase& c : cases)
        EXPECT_EQ(outcomeOf(c.text), expectedText(c.outcome)) << c.name;
}

// Ids come back lower-cased; the invoice number is decoded but keeps its case and its outer
// spaces.
TEST(DeliveryInvoiceLink, AcceptedLinkKeepsLowerCaseIdsAndTheInvoiceNumberUnchanged) {
    const DeliveryInvoiceLink workspaceOnly = DeliveryInvoiceLink::parseText(base, host);
    EXPECT_EQ(workspaceOnly.workspaceId(), ws.toLower());
    EXPECT_FALSE(workspaceOnly.storeId().has_value());
    EXPECT_FALSE(workspaceOnly.invoiceNumber().has_value());

    const DeliveryInvoiceLink full = DeliveryInvoiceLink::parseText(
        base + u"&store_id=AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE&invoice_number=+Fa%2B12%26%C3%A9+"_s, host);
    EXPECT_EQ(full.workspaceId(), ws.toLower());
    // The store id was given in capitals; it comes back in lower case.
    EXPECT_EQ(full.storeId(), store);
    // "+" is a space, %2B a plus sign, %26 an ampersand; nothing is trimmed or re-cased.
    EXPECT_EQ(full.invoiceNumber(), u" Fa+12&é "_s);
}

TEST(DeliveryInvoiceLink, ParsedUrlIsCheckedAsGiven) {
    // A caller that built the URL leniently still gets the same rules: the escape Qt made of
    // the stray "%" decodes back to text, and the reference check judges it.
    const QUrl lenient(base + u"&store_id="_s + store + u"&invoice_number=100%"_s, QUrl::TolerantMode);
    EXPECT_EQ(DeliveryInvoiceLink::parse(lenient, host).invoiceNumber(), u"100%"_s);

    // An empty QUrl is refused with FormatError.
    EXPECT_THROW(DeliveryInvoiceLink::parse(QUrl(), host), FormatError);
}

// Without a host, parseText uses TREVANDO_PUBLIC_WEB_HOST. The refusal of base holds only while
// that setting names a host other than the test one.
TEST(DeliveryInvoiceLink, DefaultHostIsTheBuildSetting) {
    const QString configured = QStringLiteral(TREVANDO_PUBLIC_WEB_HOST);
    const QString link = u"https://"_s + configured + u"/?workspace_id="_s + ws;
    EXPECT_EQ(DeliveryInvoiceLink::parseText(link).workspaceId(), ws.toLower());
    EXPECT_THROW(DeliveryInvoiceLink::parseText(base), FormatError);
}
