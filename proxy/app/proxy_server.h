#pragma once
// The proxy's main loop: read a batch from the source, hand it to the
// destination, let Qt deliver pending events, sleep, again. It runs on the
// main thread and is the only place where that thread processes events.

#include <QObject>

#include <memory>

namespace data {
class IDataSource;
class IDataDestination;
} // namespace data

namespace app {

// Pause after each pass of the loop; the period is one pass plus this.
inline constexpr unsigned long pollIntervalMs = 1000;

class ProxyServer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(ProxyServer)
public:
    ProxyServer(std::shared_ptr<data::IDataSource> source,
                std::shared_ptr<data::IDataDestination> destination, QObject *parent = nullptr,
                unsigned long intervalMs = pollIntervalMs);

    // Runs until the source reports that it is finished. Exceptions from the
    // source or destination pass through.
    void start();

private:
    std::shared_ptr<data::IDataSource> source;
    std::shared_ptr<data::IDataDestination> destination;
    unsigned long intervalMs;
};

} // namespace app
