/*
 * Tests DeliveryMapDestination, a view over one delivery row. It picks which address record to use
 * and derives from it the street, city, country, label, search query, supplied coordinates and
 * courier texts. Rows come from JSON text through rowFromJson, which also fails the test when the
 * text does not parse. The tests run from choosing the record, through the text derivations and
 * the search query, to coordinate parsing and the courier fields.
 */
#include "domain/map/delivery_map_destination.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Lets gtest print QString values as quoted UTF-8 text in failure messages.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A parse error is reported with the offending text, but the (then empty) object is still
// returned, so the row's own expectations run and fail too.
Record rowFromJson(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

} // namespace

// The "destination" record is used when some field other than the country holds non-blank text or
// a number; a numeric latitude of 0 is enough. Blanks, nulls, empty text, lists and objects do not
// count. Otherwise the row's "address" record is used, or an empty record when it is not an
// object. So "1 rue A" wins over "2 rue B", while a destination of only blanks falls back to "2
// rue B".
TEST(DeliveryMapDestination, ChoosesTheDestinationOnlyWhenItCarriesAddressData) {
    struct Case {
        const char* name;
        const char* row;
        const char* expectedStreet;
    };
    const Case cases[] = {
        {"destination with a street",
         R"({"destination":{"line1":"1 rue A"},"address":{"street_line":"2 rue B"}})", "1 rue A"},
        {"destination with only a latitude",
         R"({"destination":{"latitude":0,"street_line":" "},"address":{"street_line":"2 rue B"}})", ""},
        {"destination with only numbers as district", R"({"destination":{"district":75011},"address":{}})",
         ""},
        {"destination of blanks and nulls",
         R"({"destination":{"line1":"  ","city":null,"latitude":""},"address":{"street_line":"2 rue B"}})",
         "2 rue B"},
        {"destination with only a country",
         R"({"destination":{"country_code":"FR"},"address":{"street_line":"2 rue B"}})", "2 rue B"},
        {"destination with objects only",
         R"({"destination":{"line1":{"x":1},"city":[1]},"address":{"street_line":"2 rue B"}})", "2 rue B"},
        {"destination not a record", R"({"destination":"1 rue A","address":{"street_line":"2 rue B"}})",
         "2 rue B"},
        {"destination null", R"({"destination":null,"address":{"street_line":"2 rue B"}})", "2 rue B"},
        {"address not a record", R"({"address":"2 rue B"})", ""},
        {"neither", R"({})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeliveryMapDestination(rowFromJson(c.row)).street(), QString::fromUtf8(c.expectedStreet))
            << c.name;

    // A bare number in district is enough to choose the destination over an address that has a
    // city.
    const Record row =
        rowFromJson(R"({"destination":{"district":75011,"extra":true},"address":{"city":"x"}})");
    // address() gives the whole chosen object, unknown keys such as "extra" included.
    EXPECT_EQ(DeliveryMapDestination(row).address(), row.value(u"destination").toObject());
    // An address that is a JSON list gives an empty record.
    EXPECT_TRUE(DeliveryMapDestination(rowFromJson(R"({"address":[]})")).address().isEmpty());
}

// The street is line1 when it holds non-blank text or a number, else street_line, trimmed. The
// city is trimmed. The country is trimmed and upper-cased, non-ASCII letters included. The label
// joins the non-empty street, district, city and country with ", ". Trace for "full": "12 rue de
// la Paix, 2e, Paris, FR". A boolean district reaches the label as "true"; lists and records give
// nothing.
TEST(DeliveryMapDestination, TextDerivations) {
    struct Case {
        const char* name;
        const char* address;
        const char* street;
        const char* city;
        const char* country;
        const char* label;
    };
    const Case cases[] = {
        {"full",
         R"({"street_line":" 12 rue de la Paix ","district":" 2e ","city":" Paris ","country_code":" fr "})",
         "12 rue de la Paix", "Paris", "FR", "12 rue de la Paix, 2e, Paris, FR"},
        {"line1 wins over street_line", R"({"line1":"Bât. B","street_line":"12 rue X","city":"Lyon"})",
         "Bât. B", "Lyon", "", "Bât. B, Lyon"},
        {"null line1 falls back", R"({"line1":null,"street_line":"12 rue X"})", "12 rue X", "", "",
         "12 rue X"},
        {"blank line1 falls back", R"({"line1":"  ","street_line":"12 rue X"})", "12 rue X", "", "",
         "12 rue X"},
        {"blank parts are dropped", R"({"street_line":"","district":"  ","city":"\t","country_code":"ci"})",
         "", "", "CI", "CI"},
        {"numbers in their text form", R"({"line1":12,"district":75011,"city":"Paris"})", "12", "Paris", "",
         "12, 75011, Paris"},
        {"booleans, lists and records", R"({"line1":{"a":1},"street_line":["x"],"district":true,"city":[]})",
         "", "", "", "true"},
        {"non-ASCII country upper-cased", R"({"country_code":"ci\u00e9"})", "", "", "CIÉ", "CIÉ"},
        {"empty", R"({})", "", "", "", ""},
    };
    for (const Case& c : cases) {
        // The row carries no destination, so the "address" record is the chosen one.
        const DeliveryMapDestination destination(
            rowFromJson((R"({"address":)" + std::string(c.address) + "}").c_str()));
        EXPECT_EQ(destination.street(), QString::fromUtf8(c.street)) << c.name;
        EXPECT_EQ(destination.city(), QString::fromUtf8(c.city)) << c.name;
        EXPECT_EQ(destination.country(), QString::fromUtf8(c.country)) << c.name;
        EXPECT_EQ(destination.label(), QString::fromUtf8(c.label)) << c.name;
    }
}

// The query here is the label with e-mail addresses and phone numbers cut out and only its two
// ends trimmed. A phone number is a run of at least nine digits, which may carry spaces, no-break
// spaces, dashes or a leading "+". So eight digits and a five-digit postcode stay, and nine go. A
// leading phone leaves its comma: ", 12 rue X, Paris, FR".
TEST(DeliveryMapDestination, SearchQueryDropsEmailAddressesAndPhoneNumbers) {
    struct Case {
        const char* name;
        const char* street;
        const char* query;
    };
    const Case cases[] = {
        {"nothing to remove", "12 rue de la Paix", "12 rue de la Paix, Paris, FR"},
        {"e-mail and phone inside", "12 rue X marie@example.fr +33 6 12 34 56 78",
         "12 rue X  , Paris, FR"}, // the blanks around removed parts stay; only the ends are trimmed
        {"leading phone", "0612345678, 12 rue X", ", 12 rue X, Paris, FR"},
        {"dashed phone", "tel 06-12-34-56-78 rue X", "tel  rue X, Paris, FR"},
        {"accented mailbox removed whole", "élodie.b@exemple.fr rue X", "rue X, Paris, FR"},
        {"phone with no-break spaces", "06\u00A012\u00A034\u00A056\u00A078 rue X", "rue X, Paris, FR"},
        {"eight digits stay", "BP 12345678 rue X", "BP 12345678 rue X, Paris, FR"},
        {"nine digits go", "BP 123456789 rue X", "BP  rue X, Paris, FR"},
        {"postcode stays", "75011 Paris", "75011 Paris, Paris, FR"},
    };
    for (const Case& c : cases) {
        Record address{{u"street_line"_s, QString::fromUtf8(c.street)},
                       {u"city"_s, u"Paris"_s},
                       {u"country_code"_s, u"fr"_s}};
        const DeliveryMapDestination destination(Record{{u"address"_s, address}});
        EXPECT_EQ(destination.searchQuery(), QString::fromUtf8(c.query)) << c.name;
    }
}

// Latitude and longitude may be JSON numbers or text. Text is trimmed and read with a full stop
// and an optional exponent. Bounds of ±90 and ±180 are included. Decimal commas, trailing letters,
// NaN, infinity, an overflowing exponent, booleans, lists, null and a missing key all give no
// point. A row holding one bad value gives no point at all.
TEST(DeliveryMapDestination, SuppliedPointTable) {
    struct Case {
        const char* name;
        QJsonValue latitude;
        QJsonValue longitude;
        std::optional<DeliveryMapPoint> point;
    };
    const Case cases[] = {
        {"numbers", 48.8566, 2.3522, DeliveryMapPoint{48.8566, 2.3522}},
        {"texts", u"5.3364"_s, u"-4.0267"_s, DeliveryMapPoint{5.3364, -4.0267}},
        {"texts with blanks", u" 5.5 "_s, u"\t-4\n"_s, DeliveryMapPoint{5.5, -4}},
        {"exponent", u"4.5e1"_s, u"-1E2"_s, DeliveryMapPoint{45, -100}},
        {"bounds included", -90, u"180"_s, DeliveryMapPoint{-90, 180}},
        {"other bounds included", 90, -180, DeliveryMapPoint{90, -180}},
        {"zero", 0, 0, DeliveryMapPoint{0, 0}},
        {"latitude 95", 95, 2, std::nullopt},
        {"latitude just above 90", 90.000001, 2, std::nullopt},
        {"longitude -180.5", 10, -180.5, std::nullopt},
        {"latitude missing", QJsonValue::Undefined, 2, std::nullopt},
        {"longitude null", 10, QJsonValue::Null, std::nullopt},
        {"empty text", u""_s, 2, std::nullopt},
        {"French decimal comma", u"48,85"_s, 2, std::nullopt},
        {"trailing garbage", u"48.85N"_s, 2, std::nullopt},
        {"not a number", u"NaN"_s, 2, std::nullopt},
        {"infinity", 10, u"inf"_s, std::nullopt},
        {"overflowing exponent", u"1e999"_s, 2, std::nullopt},
        {"boolean", true, 2, std::nullopt},
        {"list", QJsonArray{48.8}, 2, std::nullopt},
    };
    // Undefined marks a key to leave out, which keeps "missing" apart from a JSON null. line1
    // makes the destination the chosen record.
    for (const Case& c : cases) {
        Record address{{u"line1"_s, u"1 rue A"_s}};
        if (!c.latitude.isUndefined())
            address.insert(u"latitude"_s, c.latitude);
        if (!c.longitude.isUndefined())
            address.insert(u"longitude"_s, c.longitude);
        const DeliveryMapDestination destination(Record{{u"destination"_s, address}});
        EXPECT_EQ(destination.suppliedPoint(), c.point) << c.name;
    }

    // Coordinates are read from the chosen record only, not from the row's other address.
    const DeliveryMapDestination fromAddress(rowFromJson(
        R"({"destination":{"latitude":5,"longitude":6},"address":{"latitude":1,"longitude":2}})"));
    EXPECT_EQ(fromAddress.suppliedPoint(), (DeliveryMapPoint{5, 6}));
}

// Name and id are read separately as text. Either one missing or of another type gives "Non
// affectée" and "unassigned". Nothing ties the name to the id, so a reassigned row keeps the old
// name beside the new id.
TEST(DeliveryMapDestination, CourierAndCourierId) {
    struct Case {
        const char* name;
        const char* row;
        const char* courier;
        const char* courierId;
    };
    const Case cases[] = {
        {"assigned", R"({"courier_name":"Awa K.","courier_member_id":"m-1"})", "Awa K.", "m-1"},
        {"unassigned", R"({"courier_name":null,"courier_member_id":null})", "Non affectée", "unassigned"},
        {"keys absent", R"({})", "Non affectée", "unassigned"},
        {"reassigned, old name kept", R"({"courier_name":"Awa K.","courier_member_id":"m-2"})", "Awa K.",
         "m-2"},
        {"wrong types", R"({"courier_name":5,"courier_member_id":{"id":"m"}})", "Non affectée", "unassigned"},
    };
    for (const Case& c : cases) {
        const DeliveryMapDestination destination(rowFromJson(c.row));
        EXPECT_EQ(destination.courier(), QString::fromUtf8(c.courier)) << c.name;
        EXPECT_EQ(destination.courierId(), QString::fromUtf8(c.courierId)) << c.name;
    }
}
