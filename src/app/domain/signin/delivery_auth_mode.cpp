/*
 * Maps each login mode to its enumerator's spelling, with one case per enumerator. A value cast
 * from outside the enumeration falls through to an empty string.
 */
#include "domain/signin/delivery_auth_mode.h"

using namespace Qt::StringLiterals;

QString deliveryAuthModeName(DeliveryAuthMode mode) {
    switch (mode) {
    case DeliveryAuthMode::password:
        return u"password"_s;
    case DeliveryAuthMode::emailOtp:
        return u"emailOtp"_s;
    case DeliveryAuthMode::signup:
        return u"signup"_s;
    case DeliveryAuthMode::recovery:
        return u"recovery"_s;
    case DeliveryAuthMode::emailCode:
        return u"emailCode"_s;
    case DeliveryAuthMode::signupCode:
        return u"signupCode"_s;
    case DeliveryAuthMode::recoveryCode:
        return u"recoveryCode"_s;
    }
    return {};
}
