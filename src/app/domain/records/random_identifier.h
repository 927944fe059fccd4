#pragma once

#include <QString>

// A fresh RFC 4122 version-4 identifier from 16 bytes of the system's cryptographically secure
// generator, in lower-case hexadecimal grouped 8-4-4-4-12
// ("3f2b8c1e-9a4d-4e7f-b2c6-0d1e2f3a4b5c").
QString randomIdentifier();
