/*
 * Broadcasts change messages to WebSocket clients and answers requests for past serials over plain
 * TCP. sendMessage, on the owning thread, numbers each message, sends one shared frame to every
 * connected client, then keeps it in a bounded history and saves its serial. The catch-up service
 * pumps its own events on a pool thread and reads that history and nextSerial under historyLock.
 * The destructor stops that thread before it deletes the clients and the WebSocket server.
 */
#include "proxy/varnhold_server.h"

#include "L1/util/static_definitions.h"
#include "state/state_manager.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QSslError>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThreadPool>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

namespace proxy {

namespace {

constexpr int catchUpPollMs = 100;
// A request is two big-endian 64-bit serials: the first and the last wanted.
constexpr qint64 catchUpRequestSize = 16;

// Accepts types whose value lies from JobsUpdated to WorkersRemoved inclusive; sendMessage drops
// any other before it takes a serial.
bool isKnownType(qint32 type)
{
    return type >= type::NetworkMessage::JobsUpdated && type <= type::NetworkMessage::WorkersRemoved;
}

} // namespace

// The frame is a QDataStream of serial and type, then the values list for the two removal types,
// or for any other type the element keys followed by each entry in the elements' iteration order.
QByteArray buildFrame(const type::NetworkMessage &message)
{
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << message.serial << message.type;
    if (message.type == type::NetworkMessage::JobsRemoved
        || message.type == type::NetworkMessage::WorkersRemoved) {
        out << message.values;
    } else {
        out << message.elements.keys();
        for (const type::ElementEntry &entry : message.elements)
            out << entry;
    }
    return frame;
}

// Each byte is XORed with the key character at its position modulo the key length, so with a
// three-character key byte 4 uses character 1; a character of 256 or above leaves its byte
// unchanged. Scrambling twice with the same key restores the frame.
QByteArray scrambleFrame(const QByteArray &frame, const QString &key)
{
    if (key.isEmpty())
        return frame;
    QByteArray scrambled = frame;
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        const char16_t code = key.at(i % key.size()).unicode();
        scrambled[i] = char(scrambled[i] ^ (code < 256 ? code : 0));
    }
    return scrambled;
}

// The shared future lets catchUpServerPort be read any number of times, from any thread.
VarnholdServer::VarnholdServer(QObject *parent, quint16 wsPort, quint16 catchUpPort)
    : QObject(parent), catchUpPortFuture(catchUpBound.get_future().share())
{
    // Continues after the last serial the state store recorded, so serials keep rising across
    // restarts.
    nextSerial = state::StateManager::instance()->getSerial() + 1;
    qDebug() << "First serial will be" << nextSerial;

    qDebug() << "Creating non-SSL server";
    server = new QWebSocketServer(proxyServerName, QWebSocketServer::NonSecureMode, this);

    qDebug() << "Starting WebSocket server at port" << wsPort;
    if (server->listen(QHostAddress::Any, wsPort)) {
        qDebug() << "\tStarted";
        connect(server, &QWebSocketServer::newConnection, this, &VarnholdServer::addClientOnConnect);
        connect(server, &QWebSocketServer::sslErrors, this, &VarnholdServer::onSslErrors);
    } else {
        qCritical() << "WebSocket server could not listen on port" << wsPort << ":"
                    << server->errorString();
    }

    // The catch-up service holds one global pool thread for the server's whole life, until the
    // destructor stops it.
    catchUpTask = QtConcurrent::run(QThreadPool::globalInstance(),
                                    [this, catchUpPort] { runCatchUpServer(catchUpPort); });
}

VarnholdServer::~VarnholdServer()
{
    // The released semaphore ends the catch-up loop's wait at once, and waiting for the task keeps
    // that thread from touching the history or nextSerial while this object is torn down.
    stopping = true;
    wakeCatchUp.release();
    catchUpTask.waitForFinished();

    server->close();
    // Their disconnected signals must not reach removeClientOnDisconnect now.
    const QList<QWebSocket *> sockets = std::exchange(clients, {});
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        delete socket;
    }
    delete server;
}

quint16 VarnholdServer::webSocketServerPort() const
{
    return server->isListening() ? server->serverPort() : 0;
}

quint16 VarnholdServer::catchUpServerPort() const
{
    // Blocks until the catch-up thread has bound its port or failed to; 0 means it failed.
    return catchUpPortFuture.get();
}

void VarnholdServer::addClientOnConnect()
{
    QWebSocket *socket = server->nextPendingConnection();
    if (!socket)
        return;
    qDebug() << "Client connected" << socket->peerAddress();
    socket->setMaxAllowedIncomingFrameSize(maxIncomingFromClient);
    socket->setMaxAllowedIncomingMessageSize(maxIncomingFromClient);
    connect(socket, &QWebSocket::disconnected, this, &VarnholdServer::removeClientOnDisconnect);
    clients.append(socket);
}

void VarnholdServer::removeClientOnDisconnect()
{
    qDebug() << "Client disconnected";
    auto *socket = qobject_cast<QWebSocket *>(sender());
    if (!socket)
        return;
    clients.removeAll(socket);
    socket->deleteLater();
}

void VarnholdServer::onSslErrors(const QList<QSslError> &errors)
{
    qCritical() << "ERROR: SSL errors occurred";
    for (const QSslError &error : errors)
        qCritical() << "\t" << error.errorString();
}

void VarnholdServer::sendMessage(const type::NetworkMessage &message)
{
    // A rejected message takes no serial, so it leaves no hole in the numbering.
    if (message.isEmpty() || !isKnownType(message.type))
        return;

    type::NetworkMessage numbered = message;
    {
        QMutexLocker lock(&historyLock);
        numbered.serial = nextSerial++;
    }

    // Every client gets the same bytes: build them once.
    QByteArray frame = buildFrame(numbered);
    if (scrambleFrames)
        frame = scrambleFrame(frame, frameScrambleKey);

    // A dropped client leaves `clients` from inside the loop: walk a copy.
    const QList<QWebSocket *> receivers = clients;
    for (QWebSocket *socket : receivers) {
        if (!socket || !socket->isValid() || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // A client whose unsent bytes plus this frame would pass backlogLimit is cut off rather
        // than letting its queue keep growing; it misses this serial and every later one.
        if (socket->bytesToWrite() + frame.size() > backlogLimit) {
            qWarning() << "Client" << socket->peerAddress() << "is not reading:"
                       << socket->bytesToWrite() << "bytes unsent; disconnecting it";
            socket->abort();
            continue;
        }
        socket->sendBinaryMessage(frame);
        socket->flush();
    }

    storeMessage(numbered);
}

void VarnholdServer::storeMessage(const type::NetworkMessage &message)
{
    {
        QMutexLocker lock(&historyLock);
        history.insert(message.serial, message);
        // Keeps the keys from serial - historyWindow up to serial: were the window 1000, storing
        // 1500 would drop everything below 500. The guard stops the unsigned subtraction wrapping
        // for small serials.
        if (message.serial >= historyWindow) {
            const quint64 oldest = message.serial - historyWindow;
            while (!history.isEmpty() && history.firstKey() < oldest)
                history.erase(history.begin());
        }
    }
    state::StateManager::instance()->setSerial(message.serial);
}

void VarnholdServer::runCatchUpServer(quint16 port)
{
    QTcpServer catchUpServer;
    if (!catchUpServer.listen(QHostAddress::Any, port)) {
        qDebug() << "Could not set up catch up server" << catchUpServer.errorString();
        // The promise is fulfilled even on failure, with 0, so catchUpServerPort does not block
        // forever.
        catchUpBound.set_value(0);
        return;
    }
    qDebug() << "Catch up listening on port" << catchUpServer.serverPort();
    // Direct: the handlers run here, on the service's thread.
    connect(&catchUpServer, &QTcpServer::newConnection, &catchUpServer,
            [this, &catchUpServer] { onCatchUpConnection(&catchUpServer); }, Qt::DirectConnection);
    catchUpBound.set_value(catchUpServer.serverPort());

    while (!stopping) {
        QCoreApplication::processEvents();
        wakeCatchUp.tryAcquire(1, catchUpPollMs);
    }
    // The server and its remaining sockets (its children) go here, on their
    // own thread.
}

void VarnholdServer::onCatchUpConnection(QTcpServer *catchUpServer)
{
    QTcpSocket *socket = catchUpServer->nextPendingConnection();
    if (!socket)
        return;
    qDebug() << "Got catch up request from" << socket->peerAddress();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The lambda holds its socket: sender() is not usable across threads.
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onCatchUpRequest(socket); },
            Qt::DirectConnection);
}

void VarnholdServer::onCatchUpRequest(QTcpSocket *socket)
{
    // The socket's own buffer keeps a partial request until the rest arrives;
    // every complete request is answered, in order.
    while (socket->bytesAvailable() >= catchUpRequestSize) {
        const QByteArray request = socket->read(catchUpRequestSize);
        const quint64 first = qFromBigEndian<quint64>(request.constData());
        const quint64 last = qFromBigEndian<quint64>(request.constData() + 8);
        answerCatchUpRequest(socket, first, last);
    }
}

void VarnholdServer::answerCatchUpRequest(QTcpSocket *socket, quint64 first, quint64 last)
{
    QList<type::NetworkMessage> reply;
    QList<quint64> missing; // inside the history window
    quint64 windowStart = 0;
    {
        QMutexLocker lock(&historyLock);
        // An inverted range, or one that starts past nextSerial, gets no reply at all, not even an
        // empty list.
        if (first > last || first > nextSerial)
            return;
        last = qMin(last, nextSerial);
        // With an empty history windowStart is nextSerial, so every requested serial below it is
        // logged as older than the history.
        windowStart = history.isEmpty() ? nextSerial : history.firstKey();
        // Walk only what the history can hold: a huge range costs no more
        // than the window.
        quint64 expected = qMax(first, windowStart);
        // Example: history 10, 11 and 13, nextSerial 14, request 8 to 15. last becomes 14 and
        // expected starts at 10; the reply holds 10, 11 and 13, missing gets 12 and, from the tail
        // loop, 14, and 8 to 9 are logged as older than the history.
        for (auto it = history.lowerBound(first); it != history.end() && it.key() <= last; ++it) {
            for (; expected < it.key(); ++expected)
                missing.append(expected);
            reply.append(it.value());
            expected = it.key() + 1;
        }
        for (; expected <= last; ++expected) {
            missing.append(expected);
            // Stopping at last keeps expected from wrapping past the top of quint64 when last is
            // its largest value.
            if (expected == last)
                break;
        }
    }

    qDebug() << "Client needs messages" << first << "to" << last;
    if (first < windowStart) {
        const quint64 belowEnd = qMin(last, windowStart - 1);
        if (belowEnd == first)
            qDebug() << "Client requested an invalid serial" << first;
        else
            qDebug() << "Client requested invalid serials" << first << "to" << belowEnd
                     << "(older than the history)";
    }
    for (quint64 serial : std::as_const(missing))
        qDebug() << "Client requested an invalid serial" << serial;

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The reply is the QDataStream form of the list, its count first; a range with nothing in
        // the history still gets an empty list.
        out << reply;
    }
    socket->write(bytes);
    socket->flush();
}

} // namespace proxy
