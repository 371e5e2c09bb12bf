#pragma once
// Process-wide constants of the application framework that exist before
// main runs.

#include <QString>

// Name the WebSocket server announces.
extern const QString proxyServerName;
// Key of the optional XOR scrambling of outgoing WebSocket frames.
extern const QString frameScrambleKey;
