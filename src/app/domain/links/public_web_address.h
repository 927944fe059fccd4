#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

// Helpers shared by the parsers of the addresses the product publishes on its own web host
// (invoice links, invitation links, release downloads).

// The host of the product's public web addresses, as configured when the project was built.
QString publicWebHost();

// True when the address is a valid "https" address on `host` (compared case-insensitively,
// international names in their ASCII form), on port 443 written or implied, and carries no
// user information (not even an empty "@" before the host).
bool isPublicWebOrigin(const QUrl& url, const QString& host);

using QueryItems = QList<std::pair<QString, QString>>;

// Decodes a fully encoded query string, or a fragment written like one, into its name/value
// pairs in order, the way web forms encode them: pairs split on "&", name and value on the
// first "=", "+" stands for a space, %XX escapes are decoded and the result must be UTF-8.
// Empty pieces ("a=1&&b=2", a trailing "&") are skipped; a piece without "=" has an empty
// value. Gives none for a malformed escape or bytes that are not UTF-8.
std::optional<QueryItems> decodeQueryItems(QStringView encoded);
