#pragma once
// Whatever delivers change messages to clients.

#include <QList>

namespace type {
class NetworkMessage;
}

namespace data {

class IDataDestination {
public:
    virtual ~IDataDestination() = default;
    // Delivers the batch's messages in list order.
    virtual void write(QList<type::NetworkMessage> messages) = 0;
};

} // namespace data
