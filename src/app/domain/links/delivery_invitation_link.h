#pragma once

#include <QString>
#include <optional>

// An invitation to join a shop's courier team, pasted either as its bare token or as the
// personal link "https://<host>/join#invite=<token>".
class DeliveryInvitationLink {
public:
    // The token of a bare code or of a link on the build's public web host (or on `host`);
    // none for anything else. Surrounding blanks are ignored.
    static std::optional<QString> parse(const QString& text);
    static std::optional<QString> parse(const QString& text, const QString& host);

    // Exactly 64 lower-case hexadecimal digits.
    static bool isToken(QStringView text);
};
