#include "domain/signin/email_address.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool isDeliveryEmailAddress(const QString& text) {
    // Unicode properties make \s cover every blank the trimming removes (no-break space too),
    // so an address pasted with an inner U+00A0 is refused rather than sent on.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(u"[^\\s@]+@[^\\s@]+\\.[^\\s@]+"_s),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = text.trimmed();
    return trimmed.size() <= 254 && pattern.match(trimmed).hasMatch();
}
