#pragma once
// Whatever produces change messages for the proxy.

#include <QList>

namespace type {
class NetworkMessage;
}

namespace data {

class IDataSource {
public:
    virtual ~IDataSource() = default;
    // Appends the next batch to `messages`, in sending order. Returns true when
    // the source is finished and no batch will come again.
    virtual bool read(QList<type::NetworkMessage> &messages) = 0;
};

} // namespace data
