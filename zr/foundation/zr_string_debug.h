#pragma once
// Qt debug-stream output of a ZrString, for callers that use Qt.
//
// Header-only on purpose: the farm library itself does not link Qt. The text
// is decoded as UTF-8 and written without quotes, with the stream's usual
// spacing.

#include "foundation/zr_string.h"

#include <QDebug>
#include <QString>

inline QDebug operator<<(QDebug debug, const ZrString &text)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << QString::fromUtf8(text.c_str(), text.length());
    return debug;
}
