/*
 * Drives DeliveryConfiguration::isPublicKey and DeliveryConfiguration::accept through tables of
 * keys and of HTTP answers. Fake three-part tokens are built from a JSON middle part so the role
 * claim can be varied freely. categoryOf folds both outcomes of accept into one string, either
 * "accepted" or the diagnostic category of the failure. That lets one table cover success and
 * every kind of refusal. The last test checks that some refusals are shared objects while others
 * are new ones, which matters to the identity-based logging in DeliveryStartupDiagnostics.
 */
#include "domain/startup/delivery_configuration.h"
#include "domain/startup/delivery_startup_diagnostics.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Uses the URL-safe alphabet and drops trailing '=' unless padded is set, so both unpadded and
// padded tokens can be produced.
QString base64Url(const QByteArray& bytes, bool padded = false) {
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded)
        options |= QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(bytes.toBase64(options));
}

// A three-part token with the given middle part; header and signature are never looked at.
QString token(const QString& middle) {
    // Only the middle part varies; the fixed outer parts make every result a three-part dotted
    // token.
    return u"eyJhbGciOiJIUzI1NiJ9."_s + middle + u".c2lnbmF0dXJl"_s;
}

// Wraps raw JSON bytes as the middle part of a token; padded selects whether trailing '=' are
// kept.
QString claims(const QByteArray& json, bool padded = false) {
    return token(base64Url(json, padded));
}

// The built-in backend address passed to accept; a configuration naming any other backend is
// refused.
const QString backendUrl = u"https://api.example.test"_s;
// The extra "iss" claim shows that claims other than the role do not stop a key from counting as
// public.
const QString anonToken = claims(R"({"role":"anon","iss":"x"})");

// A success maps to "accepted" and a failure to its diagnostic category, so a table can expect
// either with one string.
std::string categoryOf(const std::variant<DeliveryConfiguration, DeliveryStartupFailurePtr>& result) {
    if (std::holds_alternative<DeliveryConfiguration>(result))
        return "accepted";
    return DeliveryStartupDiagnostics::category(*std::get<DeliveryStartupFailurePtr>(result)).toStdString();
}

} // namespace

TEST(DeliveryConfiguration, IsPublicKey) {
    struct Case {
        const char* name;
        QString key;
        bool expected;
    };
    // A publishable key needs the exact lower-case prefix and at least 25 characters in all: the
    // 15-character prefix plus ten more. A token needs exactly three parts whose middle decodes,
    // padded or not, to a UTF-8 JSON object with the string role "anon".
    const Case cases[] = {
        {"publishable, 25 characters", u"sb_publishable_0123456789"_s, true},
        {"publishable, 24 characters", u"sb_publishable_012345678"_s, false},
        {"publishable prefix only", u"sb_publishable_"_s, false},
        {"secret key", u"sb_secret_0123456789abcdefghij"_s, false},
        {"prefix in upper case", u"SB_PUBLISHABLE_0123456789"_s, false},
        {"anon token, unpadded", anonToken, true},
        {"anon token, padded", claims(R"({"role":"anon"})", true), true},
        {"service role token", claims(R"({"role":"service_role"})"), false},
        {"role not a string", claims(R"({"role":["anon"]})"), false},
        {"no role", claims(R"({"sub":"anon"})"), false},
        {"claims are an array", claims(R"(["anon"])"), false},
        {"claims are a string", claims(R"("anon")"), false},
        {"claims not JSON", claims("role=anon"), false},
        {"claims not UTF-8", claims("{\"role\":\"anon\xff\"}"), false},
        {"middle part not base64url", token(u"eyJyb2xlIjoiYW5vbiJ9!"_s), false},
        {"middle part with an impossible length", token(u"eyJyb2xlIjoiYW5vbiJ9a"_s), false},
        {"empty middle part", token(QString()), false},
        {"two parts", u"eyJhbGciOiJIUzI1NiJ9."_s + base64Url(R"({"role":"anon"})"), false},
        {"four parts", anonToken + u".x"_s, false},
        {"short prefixed three-part key", u"sb_publishable_x.e30.y"_s, false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeliveryConfiguration::isPublicKey(c.key), c.expected) << c.name;
}

TEST(DeliveryConfiguration, AcceptsOnlyItsOwnBackendWithAPublicKey) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        const char* expected;
    };
    // Spliced into the raw JSON bodies below as the value of the anon key entry.
    const QByteArray anon = anonToken.toUtf8();
    // The rows follow the order in which accept's checks show up. Any status other than 200 gives
    // runtime_http, even with a valid body. A body that is not one JSON value gives
    // runtime_format. Valid JSON of the wrong shape gives initialization_other. A well-formed
    // configuration with a wrong URL or key gives runtime_invalid.
    const Case cases[] = {
        {"publishable key", 200,
         R"({"config":{"SUPABASE_URL":"https://api.example.test","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
         "accepted"},
        {"one trailing slash", 200,
         R"({"config":{"SUPABASE_URL":"https://api.example.test/","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
         "accepted"},
        {"anon key when the publishable key is null", 200,
         R"({"config":{"SUPABASE_URL":"https://api.example.test","SUPABASE_PUBLISHABLE_KEY":null,"SUPABASE_ANON_KEY":")" +
             anon + R"("}})",
         "accepted"},
        {"anon key when the publishable key is absent, other keys ignored", 200,
         R"({"v":2,"config":{"X":1,"SUPABASE_URL":"https://api.example.test","SUPABASE_ANON_KEY":")" + anon +
             R"("}})",
         "accepted"},
        {"publishable key wins over an anon key", 200,
         R"({"config":{"SUPABASE_URL":"https://api.example.test","SUPABASE_PUBLISHABLE_KEY":"sb_secret_0123456789abcdef","SUPABASE_ANON_KEY":")" +
             anon + R"("}})",
         "runtime_invalid"},
        {"two trailing slashes", 200,
         R"({"config":{"SUPABASE_URL":"https://api.example.test//","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
         "runtime_invalid"},
        {"host in another case", 200,
         R"({"config":{"SUPABASE_URL":"https://API.example.test","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
         "runtime_invalid"},
        {"another backend", 200,
         R"({"config":{"SUPABASE_URL":"https://other.example.test","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
         "runtime_invalid"},
        {"no URL", 200, R"({"config":{"SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
         "runtime_invalid"},
        {"no key", 200, R"({"config":{"SUPABASE_URL":"https://api.example.test"}})", "runtime_invalid"},
        {"publishable key of 24 characters", 200,
         R"({"config":{"SUPABASE_URL":"https://api.example.test","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_012345678"}})",
         "runtime_invalid"},
        {"service role token", 200,
         R"({"config":{"SUPABASE_URL":"https://api.example.test","SUPABASE_ANON_KEY":")" +
             claims(R"({"role":"service_role"})").toUtf8() + R"("}})",
         "runtime_invalid"},
        {"status 204", 204, "", "runtime_http"},
        {"status 500 with a valid body", 500,
         R"({"config":{"SUPABASE_URL":"https://api.example.test","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
         "runtime_http"},
        {"redirect", 302, "", "runtime_http"},
        {"not JSON", 200, "<html>oops</html>", "runtime_format"},
        {"empty body", 200, "", "runtime_format"},
        {"truncated JSON", 200, R"({"config":{"SUPABASE_URL":)", "runtime_format"},
        {"two values", 200, "{} {}", "runtime_format"},
        {"array", 200, R"([{"config":{}}])", "initialization_other"},
        {"number", 200, "42", "initialization_other"},
        {"config missing", 200, R"({"SUPABASE_URL":"https://api.example.test"})", "initialization_other"},
        {"config not an object", 200, R"({"config":"x"})", "initialization_other"},
        {"URL not a string", 200,
         R"({"config":{"SUPABASE_URL":7,"SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
         "initialization_other"},
        {"key not a string", 200,
         R"({"config":{"SUPABASE_URL":"https://api.example.test","SUPABASE_PUBLISHABLE_KEY":true}})",
         "initialization_other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(categoryOf(DeliveryConfiguration::accept(c.status, c.body, backendUrl)), c.expected)
            << c.name;
}

TEST(DeliveryConfiguration, AcceptedConfigurationCarriesTheBuiltInUrlAndTheKey) {
    // The URL in the body has a trailing slash, yet the accepted configuration carries backendUrl
    // exactly as built in.
    const auto result = DeliveryConfiguration::accept(
        200,
        R"({"config":{"SUPABASE_URL":"https://api.example.test/","SUPABASE_PUBLISHABLE_KEY":"sb_publishable_0123456789"}})",
        backendUrl);
    ASSERT_TRUE(std::holds_alternative<DeliveryConfiguration>(result));
    EXPECT_EQ(std::get<DeliveryConfiguration>(result).url, backendUrl);
    EXPECT_EQ(std::get<DeliveryConfiguration>(result).key, u"sb_publishable_0123456789");
}

// Failures are compared as pointers. The invalid-configuration refusal and the HTTP refusal are
// each one shared object, the latter for any non-200 status such as 503 and 404 alike.
TEST(DeliveryConfiguration, RefusalsAreFixedValues) {
    const QByteArray other =
        R"({"config":{"SUPABASE_URL":"https://other.test","SUPABASE_PUBLISHABLE_KEY":null}})";
    EXPECT_EQ(std::get<DeliveryStartupFailurePtr>(DeliveryConfiguration::accept(200, other, backendUrl)),
              std::get<DeliveryStartupFailurePtr>(DeliveryConfiguration::accept(200, other, backendUrl)));
    EXPECT_EQ(std::get<DeliveryStartupFailurePtr>(DeliveryConfiguration::accept(503, {}, backendUrl)),
              std::get<DeliveryStartupFailurePtr>(DeliveryConfiguration::accept(404, {}, backendUrl)));
    // A body that is not JSON is a new failure each time.
    EXPECT_NE(std::get<DeliveryStartupFailurePtr>(DeliveryConfiguration::accept(200, "x", backendUrl)),
              std::get<DeliveryStartupFailurePtr>(DeliveryConfiguration::accept(200, "x", backendUrl)));
}
