#pragma once
// The broadcast server and its message history.
//
// Every message handed to sendMessage takes the next serial, goes out at
// once as one binary WebSocket frame to every connected client, is kept in
// the history under its serial (the last `historyWindow` serials), and its
// serial is saved in the state store so numbering continues after a restart.
// Clients only listen. A catch-up service on its own thread answers requests
// for past serials from the same history.
//
// Frame (QDataStream, default settings, big-endian):
//   serial (quint64), type (qint32), then
//   types 1 and 3: values (QList<QVariant>);
//   types 0 and 2: keys (QList<QString>, ascending), then one element entry
//                  per key in that order (the keys are not repeated).
// Catch-up request (client to server, 16 bytes): first, last (quint64 each,
// big-endian). Reply: QList<type::NetworkMessage> (quint32 count, then each
// message's stream form) in ascending serial order; first > last or first >
// nextSerial get no reply, last is clamped to nextSerial.
//
// Threads: the WebSocket side lives on the constructing (main) thread and is
// served when that thread processes events. The catch-up server, its sockets
// and handlers live on a pool thread. `historyLock` guards the history and
// nextSerial between the two.

#include "type/network_message.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QFuture>
#include <QObject>
#include <QSemaphore>
#include <QSslError> // moc needs the slot argument's full type

#include <atomic>
#include <future>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace proxy {

inline constexpr quint16 webSocketPort = 50555;
inline constexpr quint16 catchUpPort = 50556;
// How many serials back the history reaches.
inline constexpr quint64 historyWindow = 3600;
// Off: nothing in the service turns frame scrambling on.
inline constexpr bool scrambleFrames = false;
// A client whose unsent frames exceed this is not reading; it is dropped and
// can reconnect and catch up.
inline constexpr qint64 maxClientBacklog = 64 * 1024 * 1024;
// Clients send nothing we read; cap what one may make us buffer.
inline constexpr quint64 maxIncomingFromClient = 64 * 1024;

// The WebSocket frame of a numbered message.
QByteArray buildFrame(const type::NetworkMessage &message);
// Byte i XORed with key character (i mod key length); a character whose code
// is 256 or more counts as 0. An empty key leaves the frame as it is.
QByteArray scrambleFrame(const QByteArray &frame, const QString &key);

class VarnholdServer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY(VarnholdServer)
public:
    // Starts listening at once (WebSocket on `wsPort`, catch-up on
    // `catchUpPort`); port 0 picks a free one. Failing to listen is logged
    // and the server runs on without that service.
    explicit VarnholdServer(QObject *parent = nullptr, quint16 wsPort = webSocketPort,
                            quint16 catchUpPort = proxy::catchUpPort);
    // Stops the catch-up service (on its own thread) and waits for it, then
    // closes the WebSocket server and deletes the client sockets.
    ~VarnholdServer() override;

    // Numbers, broadcasts and stores one message. Empty messages and unknown
    // types take no serial. Main thread only.
    void sendMessage(const type::NetworkMessage &message);
    // Keeps the numbered message in the history, saves its serial, evicts
    // what left the window.
    void storeMessage(const type::NetworkMessage &message);

    // Bound ports, 0 when listening failed. The catch-up port waits until the
    // service has tried to listen.
    quint16 webSocketServerPort() const;
    quint16 catchUpServerPort() const;
    // Bound on a client's unsent bytes; maxClientBacklog unless changed.
    void setClientBacklogLimit(qint64 bytes) { backlogLimit = bytes; }

public slots:
    void addClientOnConnect();
    void removeClientOnDisconnect();
    void onSslErrors(const QList<QSslError> &errors);

private:
    void runCatchUpServer(quint16 port);
    void onCatchUpConnection(QTcpServer *catchUpServer);
    void onCatchUpRequest(QTcpSocket *socket);
    void answerCatchUpRequest(QTcpSocket *socket, quint64 first, quint64 last);

    QWebSocketServer *server = nullptr; // owned (child of this)
    QList<QWebSocket *> clients;        // owned, in order of connection
    QMap<quint64, type::NetworkMessage> history; // guarded by historyLock
    quint64 nextSerial = 0;                      // guarded by historyLock
    mutable QMutex historyLock;
    qint64 backlogLimit = maxClientBacklog;

    std::atomic<bool> stopping{false};
    QSemaphore wakeCatchUp;             // released to end the catch-up wait early
    std::promise<quint16> catchUpBound; // set once the service tried to listen
    std::shared_future<quint16> catchUpPortFuture;
    QFuture<void> catchUpTask;
};

} // namespace proxy
