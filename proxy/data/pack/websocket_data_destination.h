#pragma once
// Delivers change messages through the broadcast server, which it owns.

#include "data/i_data_destination.h"
#include "proxy/varnhold_server.h"

#include <memory>

namespace data::pack {

class WebSocketDataDestination : public IDataDestination {
public:
    // Creates the server, which starts listening at once.
    explicit WebSocketDataDestination(quint16 wsPort = proxy::webSocketPort,
                                      quint16 catchUpPort = proxy::catchUpPort);
    ~WebSocketDataDestination() override;

    // Sends every non-empty message, in list order.
    void write(QList<type::NetworkMessage> messages) override;

    proxy::VarnholdServer &server() { return *server_; }

private:
    std::unique_ptr<proxy::VarnholdServer> server_;
};

} // namespace data::pack
