/*
 * Owns the broadcast server for its whole lifetime and passes each non-empty message of a batch to
 * it, in order.
 */
#include "data/pack/websocket_data_destination.h"

namespace data::pack {

WebSocketDataDestination::WebSocketDataDestination(quint16 wsPort, quint16 catchUpPort)
    : server_(std::make_unique<proxy::VarnholdServer>(nullptr, wsPort, catchUpPort))
{
}

WebSocketDataDestination::~WebSocketDataDestination() = default;

void WebSocketDataDestination::write(QList<type::NetworkMessage> messages)
{
    // Skipping empty messages here as well means they never take a serial.
    for (const type::NetworkMessage &message : std::as_const(messages))
        if (!message.isEmpty())
            server_->sendMessage(message);
}

} // namespace data::pack
