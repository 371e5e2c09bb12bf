/*
 * Runs the service once: messages go to the chosen handler, the state store may be pointed
 * elsewhere, and the loop hands the source's batches to a WebSocket destination until the source
 * reports it is finished.
 */
#include "app/run.h"

#include "data/pack/file_data_source.h"
#include "data/pack/websocket_data_destination.h"
#include "state/state_manager.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstdlib>
#include <exception>

namespace app {

int run(int argc, char **argv, const RunOptions &options)
{
    try {
        // Installed before the application exists, so messages from its construction already reach
        // the log.
        qInstallMessageHandler(options.messageHandler);

        QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Zarn! Varnhold"));
        QCoreApplication::setApplicationVersion(QStringLiteral("7.5-2b"));
        if (!options.statePath.isEmpty())
            state::StateManager::resetInstance(options.statePath);

        std::shared_ptr<data::IDataSource> source =
            options.makeSource ? options.makeSource()
                               : std::make_shared<data::pack::FileDataSource>(QString());
        auto destination = std::make_shared<data::pack::WebSocketDataDestination>(
            options.webSocketPort, options.catchUpPort);

        ProxyServer(source, destination, nullptr, options.pollIntervalMs).start();
        return 0;
    } catch (const std::exception &e) {
        qCritical().noquote().nospace() << "Runtime error: " << e.what() << ", exiting...";
        // By the time this runs, unwinding has already destroyed the application and the server.
        std::exit(2);
    }
}

} // namespace app
