#include "app/proxy_server.h"

#include "data/i_data_destination.h"
#include "data/i_data_source.h"
#include "type/network_message.h"

#include <QCoreApplication>
#include <QThread>

namespace app {

ProxyServer::ProxyServer(std::shared_ptr<data::IDataSource> source,
                         std::shared_ptr<data::IDataDestination> destination, QObject *parent,
                         unsigned long intervalMs)
    : QObject(parent), source(std::move(source)), destination(std::move(destination)),
      intervalMs(intervalMs)
{
}

void ProxyServer::start()
{
    QList<type::NetworkMessage> batch;
    for (;;) {
        if (source->read(batch))
            return;
        // An empty batch is written too: the destination decides what it means.
        destination->write(batch);
        batch.clear();
        QCoreApplication::processEvents();
        // processEvents alone never runs a deleteLater made outside event
        // delivery (a client dropped while sending): it would leak.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(intervalMs);
    }
}

} // namespace app
