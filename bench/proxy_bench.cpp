// Throughput of the broadcast server: fan-out of one message to many loopback
// WebSocket clients, and the catch-up reply for a full history window.
//
// Everything runs against a real VarnholdServer on 127.0.0.1 (ports picked by
// the system) with the state store in a temporary directory, so the SQLite
// write that every sendMessage makes is part of the figures.
//
// Clients and the WebSocket server share the main thread; waits pump its
// events in a tight loop rather than through QTest::qWaitFor, whose 10 ms
// sleeps would swamp sub-millisecond deliveries.

#include "proxy/varnhold_server.h"
#include "state/state_manager.h"
#include "type/network_message.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QIODevice>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using proxy::VarnholdServer;
using type::NetworkMessage;

constexpr int kWaitMs = 20000;
constexpr qsizetype kMessageBytes = 2048;
// Opening more at once overflows the listen backlog and stalls on SYN retries.
constexpr int kConnectBatch = 50;

// Runs the main thread's events until `done` holds; false on timeout.
bool pumpUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return true;
}

// A removed-workers message whose frame is just over kMessageBytes: worker
// names are what such messages carry in bulk.
NetworkMessage workersRemoved()
{
    NetworkMessage m;
    m.type = NetworkMessage::WorkersRemoved;
    for (int i = 0; proxy::buildFrame(m).size() < kMessageBytes; ++i)
        m.values.append(QStringLiteral("render-node-%1.farm.local").arg(i, 4, 10, QChar('0')));
    return m;
}

// The history as the server numbers it: `count` copies from `firstSerial` on.
QList<NetworkMessage> numberedMessages(quint64 firstSerial, int count)
{
    const NetworkMessage m = workersRemoved();
    QList<NetworkMessage> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        messages.append(m);
        messages.last().serial = firstSerial + quint64(i);
    }
    return messages;
}

QByteArray serialised(const QList<NetworkMessage> &messages)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << messages;
    return bytes;
}

// The server and its connected clients are kept between runs of one argument:
// connecting 1000 clients takes longer than the measurement itself.
struct FanOutRig {
    explicit FanOutRig(int clientCount) : clientCount(clientCount)
    {
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1").arg(server.webSocketServerPort()));
        for (int opened = 0; opened < clientCount && error.isEmpty(); opened += kConnectBatch) {
            const int batchEnd = std::min(opened + kConnectBatch, clientCount);
            for (int i = opened; i < batchEnd; ++i) {
                auto socket = std::make_unique<QWebSocket>();
                QObject::connect(socket.get(), &QWebSocket::binaryMessageReceived,
                                 [this](const QByteArray &) { ++received; });
                socket->open(url);
                sockets.push_back(std::move(socket));
            }
            const bool connected = pumpUntil([&] {
                for (int i = opened; i < batchEnd; ++i)
                    if (sockets[i]->state() != QAbstractSocket::ConnectedState)
                        return false;
                return true;
            });
            if (!connected)
                error = QStringLiteral("clients did not connect");
        }
        // The server registers a client as its handshake completes; one
        // delivered message proves every client is on its list.
        if (error.isEmpty() && !sendAndWait())
            error = QStringLiteral("warm-up message did not reach every client");
    }

    bool sendAndWait()
    {
        const qint64 target = received + clientCount;
        server.sendMessage(message);
        return pumpUntil([&] { return received >= target; });
    }

    const int clientCount;
    const NetworkMessage message = workersRemoved();
    const qsizetype frameBytes = proxy::buildFrame(message).size();
    VarnholdServer server{nullptr, 0, 0};
    std::vector<std::unique_ptr<QWebSocket>> sockets; // destroyed before the server
    qint64 received = 0;
    QString error;
};

// A server whose history holds a full window, and one catch-up connection.
struct CatchUpRig {
    CatchUpRig()
    {
        // No clients: sendMessage only numbers, stores and saves the serial.
        // storeMessage alone would not move the serial that bounds replies.
        for (const NetworkMessage &m : std::as_const(sent))
            server.sendMessage(m);

        client.connectToHost(QHostAddress::LocalHost, server.catchUpServerPort());
        if (!client.waitForConnected(kWaitMs)) {
            error = QStringLiteral("catch-up connection failed");
            return;
        }
        QByteArray reply;
        if (!fetchReply(&reply) || reply != expectedReply)
            error = QStringLiteral("catch-up reply differs from the history sent");
    }

    // Asks for the whole window and reads the reply's expected byte count;
    // `firstByteNs` gets the time from request to the reply's first byte.
    bool fetchReply(QByteArray *reply, qint64 *firstByteNs = nullptr)
    {
        QElapsedTimer timer;
        timer.start();
        QByteArray request(16, '\0');
        qToBigEndian(firstSerial, request.data());
        qToBigEndian(firstSerial + quint64(proxy::historyWindow) - 1, request.data() + 8);
        client.write(request);
        client.flush();

        reply->resize(expectedReply.size());
        qint64 got = 0;
        while (got < reply->size()) {
            if (client.bytesAvailable() == 0 && !client.waitForReadyRead(kWaitMs))
                return false;
            if (got == 0 && firstByteNs)
                *firstByteNs = timer.nsecsElapsed();
            got += client.read(reply->data() + got, reply->size() - got);
        }
        return true;
    }

    const quint64 firstSerial = state::StateManager::instance()->getSerial() + 1;
    const QList<NetworkMessage> sent = numberedMessages(firstSerial, int(proxy::historyWindow));
    const QByteArray expectedReply = serialised(sent);
    VarnholdServer server{nullptr, 0, 0};
    QTcpSocket client; // destroyed before the server
    QString error;
};

// At most one rig lives at a time, so idle clients do not load other runs.
struct Rigs {
    std::unique_ptr<FanOutRig> fanOut;
    std::unique_ptr<CatchUpRig> catchUp;

    FanOutRig &fanOutWith(int clientCount)
    {
        if (!fanOut || fanOut->clientCount != clientCount) {
            clear();
            fanOut = std::make_unique<FanOutRig>(clientCount);
        }
        return *fanOut;
    }
    CatchUpRig &catchUpRig()
    {
        if (!catchUp) {
            clear();
            catchUp = std::make_unique<CatchUpRig>();
        }
        return *catchUp;
    }
    void clear()
    {
        fanOut.reset();
        catchUp.reset();
        // Let the closed sockets' deferred deletions run.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

Rigs rigs;
rlim_t openFileLimit = 0;

void BM_Broadcast(benchmark::State &state)
{
    const int clientCount = int(state.range(0));
    // Each client is two descriptors here (its end and the server's).
    if (rlim_t(2 * clientCount + 64) > openFileLimit) {
        state.SkipWithError("open file limit too low for this many clients");
        return;
    }
    FanOutRig &rig = rigs.fanOutWith(clientCount);
    if (!rig.error.isEmpty()) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    for (auto _ : state) {
        if (!rig.sendAndWait()) {
            state.SkipWithError("a client did not receive the message");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * rig.frameBytes * clientCount);
    state.counters["frame_bytes"] = double(rig.frameBytes);
    state.counters["deliveries"] =
        benchmark::Counter(double(state.iterations()) * clientCount, benchmark::Counter::kIsRate);
}
// 0 clients: numbering, history and the SQLite write alone.
BENCHMARK(BM_Broadcast)->Arg(0)->Arg(1)->Arg(100)->Arg(1000)->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_BuildFrame(benchmark::State &state)
{
    NetworkMessage m = workersRemoved();
    m.serial = 1002;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray frame = proxy::buildFrame(m);
        benchmark::DoNotOptimize(frame.constData());
        bytes = frame.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_BuildFrame);

// Request to last byte read. The service polls every 100 ms, so this holds
// the poll wait as well as the work.
void BM_CatchUpReply(benchmark::State &state)
{
    CatchUpRig &rig = rigs.catchUpRig();
    if (!rig.error.isEmpty()) {
        state.SkipWithError(qPrintable(rig.error));
        return;
    }
    QByteArray reply;
    qint64 waitNs = 0;
    for (auto _ : state) {
        qint64 firstByteNs = 0;
        if (!rig.fetchReply(&reply, &firstByteNs)) {
            state.SkipWithError("catch-up reply did not arrive");
            return;
        }
        waitNs += firstByteNs;
    }
    state.SetItemsProcessed(state.iterations() * rig.sent.size());
    state.SetBytesProcessed(state.iterations() * rig.expectedReply.size());
    state.counters["reply_bytes"] = double(rig.expectedReply.size());
    state.counters["messages"] = double(rig.sent.size());
    // Mean time to the first byte: mostly the service's poll wait.
    state.counters["first_byte_ms"] = benchmark::Counter(
        double(waitNs) / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CatchUpReply)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reply's serialisation alone: what the service does once it looks.
void BM_CatchUpSerialise(benchmark::State &state)
{
    const QList<NetworkMessage> messages = numberedMessages(1002, int(proxy::historyWindow));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray reply = serialised(messages);
        benchmark::DoNotOptimize(reply.constData());
        bytes = reply.size();
    }
    state.SetItemsProcessed(state.iterations() * messages.size());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["reply_bytes"] = double(bytes);
}
BENCHMARK(BM_CatchUpSerialise)->Unit(benchmark::kMillisecond);

// 1000 clients need some 2000 descriptors; take all the hard limit allows.
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    openFileLimit = limit.rlim_cur;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The server logs every connection and request at debug level.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    raiseOpenFileLimit();

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary directory\n");
        return 1;
    }
    state::StateManager::resetInstance(dir.filePath(QStringLiteral("state.sqlite")));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    rigs.clear();
    state::StateManager::resetInstance();
    return 0;
}
