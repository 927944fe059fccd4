#pragma once

#include <QString>

// The address test of the login and invitation forms: the trimmed text has one "@" with
// non-blank text before it, a dot somewhere after it with text on both sides, no whitespace,
// and at most 254 characters (the longest address SMTP carries).
bool isDeliveryEmailAddress(const QString& text);
