#pragma once
// The service's start-up and life, as main runs it. The options exist so
// tests can run it in a child process on their own paths and ports; their
// defaults are what main uses.

#include "app/log_handler.h"
#include "app/proxy_server.h"
#include "proxy/varnhold_server.h"

#include <QString>

#include <functional>
#include <memory>

namespace data {
class IDataSource;
}

namespace app {

struct RunOptions {
    QtMessageHandler messageHandler = proxyMessageHandler;
    QString statePath; // empty: "zarnState.sqlite" beside the executable
    quint16 webSocketPort = proxy::webSocketPort;
    quint16 catchUpPort = proxy::catchUpPort;
    unsigned long pollIntervalMs = app::pollIntervalMs;
    // Empty: a file source on an empty path, which reports nothing.
    std::function<std::shared_ptr<data::IDataSource>()> makeSource;
};

// Installs the log handler, creates the application, the source and the
// destination, and runs the loop. Returns 0 when the source finishes; an
// escaping std::exception is logged as "Runtime error: <what>, exiting..."
// and ends the process with exit code 2.
int run(int argc, char **argv, const RunOptions &options = {});

} // namespace app
