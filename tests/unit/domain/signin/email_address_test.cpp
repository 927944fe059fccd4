/*
 * Checks isDeliveryEmailAddress against one table of accepted and refused texts. The cases cover
 * trimming of outer blanks, including no-break spaces, and a 254-character limit that applies
 * after trimming. They also cover exactly one at sign followed by a domain holding an inner dot,
 * and the refusal of any whitespace or lone surrogate inside the address.
 */
#include "domain/signin/email_address.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// An address that matches the pattern and has exactly `length` characters.
QString addressOfLength(qsizetype length) {
    const QString domain = u"@example.fr"_s;
    // The local part fills whatever the 11-character domain leaves, so 254 gives 243 letters 'a'
    // plus "@example.fr"; lengths below 12 would leave no local part.
    return QString(length - domain.size(), u'a') + domain;
}

// One row of the table; name is streamed with a failing expectation so the broken row can be
// identified.
struct EmailCase {
    const char* name;
    QString text;
    bool accepted;
};

} // namespace

TEST(EmailAddress, Table) {
    // The "254 characters with blanks around" row shows that the length is counted after trimming,
    // since the untrimmed text has 258 characters.
    const EmailCase cases[] = {
        {"plain", u"marie.dupont@example.fr"_s, true},
        {"spaces around are trimmed", u"  marie@example.fr \t\n"_s, true},
        {"no-break spaces around are trimmed", u"\u00A0marie@example.fr\u00A0"_s, true},
        {"plus and subdomains", u"a+b@mail.example.co.uk"_s, true},
        {"non-ASCII letters", u"élodie@exemple.fr"_s, true},
        {"254 characters", addressOfLength(254), true},
        {"255 characters", addressOfLength(255), false},
        {"254 characters with blanks around", u"  "_s + addressOfLength(254) + u"  "_s, true},
        {"empty", QString(), false},
        {"blank", u"   "_s, false},
        {"no at sign", u"marie.example.fr"_s, false},
        {"nothing before at", u"@example.fr"_s, false},
        {"two at signs", u"marie@dupont@example.fr"_s, false},
        {"no dot after at", u"marie@localhost"_s, false},
        {"dot right after at", u"marie@.fr"_s, false},
        {"dot last", u"marie@example."_s, false},
        {"inner space", u"marie dupont@example.fr"_s, false},
        {"inner tab", u"marie@exa\tmple.fr"_s, false},
        {"inner newline", u"marie@example.fr\nx@y.z"_s, false},
        {"inner no-break space", u"marie\u00A0dupont@example.fr"_s, false},
        {"lone surrogate", u"marie"_s + QChar(0xD800) + u"@example.fr"_s, false},
    };
    // Each row is checked on its own, so one failing row does not hide the others.
    for (const EmailCase& c : cases)
        EXPECT_EQ(isDeliveryEmailAddress(c.text), c.accepted) << c.name;
}
