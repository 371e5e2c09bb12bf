/*
 * Gives the header's two process-wide QString constants their literal values.
 */
#include "static_definitions.h"

const QString proxyServerName = QStringLiteral("Varnhold");
const QString frameScrambleKey = QStringLiteral("#pW5");
