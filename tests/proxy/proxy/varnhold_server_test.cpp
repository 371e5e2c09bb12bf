// The broadcast server and the catch-up service, driven over loopback by real
// WebSocket and TCP clients.

#include "message_capture.h"
#include "proxy/varnhold_server.h"
#include "state/state_manager.h"
#include "type/zarn_job.h"

#include <QDataStream>
#include <QIODevice>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QtEndian>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using proxy::VarnholdServer;
using type::NetworkMessage;

// Upper bound for every network wait, so a stuck test fails instead of hanging.
constexpr int kWaitMs = 10000;

// Builds a JobsRemoved message carrying ids. With an empty list, sendMessage drops it without
// giving it a serial.
NetworkMessage removedJobs(QList<QVariant> ids)
{
    NetworkMessage m;
    m.type = NetworkMessage::JobsRemoved;
    m.values = std::move(ids);
    return m;
}

// A message `bytes` long, roughly: one removed worker with a long name.
NetworkMessage bulkyMessage(int bytes)
{
    NetworkMessage m;
    m.type = NetworkMessage::WorkersRemoved;
    // QDataStream writes a QString as UTF-16, two bytes per character, so a request for 64*1024
    // bytes becomes 32768 characters.
    m.values = {QString(bytes / 2, QChar('w'))};
    return m;
}

// Comparing hex strings instead of byte arrays prints both frames readably when a check fails.
std::string hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

// A catch-up request is 16 bytes: the first and last wanted serials, each a 64-bit big-endian
// integer.
QByteArray request(quint64 first, quint64 last)
{
    QByteArray bytes(16, '\0');
    qToBigEndian(first, bytes.data());
    qToBigEndian(last, bytes.data() + 8);
    return bytes;
}

// WebSocket client that records every binary frame in arrival order. connected stays false when
// the handshake does not finish within kWaitMs.
class WsClient {
public:
    explicit WsClient(quint16 port)
    {
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray &frame) { frames.append(frame); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        connected = QTest::qWaitFor(
            [this] { return socket.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }
    bool waitForFrames(int n)
    {
        // Runs the event loop, so both the server and this socket make progress, until n frames
        // have arrived in total, not n more.
        return QTest::qWaitFor([&] { return frames.size() >= n; }, kWaitMs);
    }

    QWebSocket socket;
    QList<QByteArray> frames;
    bool connected = false;
};

// Plain TCP client for the catch-up port. Requests go out as raw bytes, and replies are decoded
// with QDataStream.
class CatchUpClient {
public:
    explicit CatchUpClient(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = socket.waitForConnected(kWaitMs);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // The next complete reply; nothing when none arrives in time.
    std::optional<QList<NetworkMessage>> reply()
    {
        std::optional<QList<NetworkMessage>> result;
        (void)QTest::qWaitFor(
            [&] {
                QDataStream in(&socket);
                // A reply may arrive in several TCP segments. The transaction rolls the stream
                // back while the list is incomplete, so the next poll retries from the start
                // instead of losing the bytes already read.
                in.startTransaction();
                QList<NetworkMessage> messages;
                in >> messages;
                if (!in.commitTransaction())
                    return false;
                result = messages;
                return true;
            },
            kWaitMs);
        return result;
    }
    static QList<quint64> serials(const QList<NetworkMessage> &messages)
    {
        QList<quint64> out;
        for (const auto &m : messages)
            out.append(m.serial);
        return out;
    }

    QTcpSocket socket;
    bool connected = false;
};

// Each test gets its own state file, so stored serials never leak between tests.
class VarnholdServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        state::StateManager::resetInstance(dir.filePath("state.sqlite"));
    }
    void TearDown() override
    {
        // The server is destroyed first, while the state store it writes serials to still exists.
        server.reset();
        state::StateManager::resetInstance();
    }
    // Stores `serial` as the last sent one, as a previous run would have.
    void storeSerial(quint64 serial) { state::StateManager::instance()->setSerial(serial); }
    VarnholdServer &start()
    {
        // Port 0 lets the system pick free ports. Tests read the real ones back from
        // webSocketServerPort and catchUpServerPort.
        server = std::make_unique<VarnholdServer>(nullptr, 0, 0);
        return *server;
    }
    // Returns the serial of the frame that m produced, read from the frame's leading quint64, or 0
    // on timeout. Numbering starts at 1, so 0 never comes from a real send.
    quint64 sendNumbered(const NetworkMessage &m, WsClient &client)
    {
        const int before = client.frames.size();
        server->sendMessage(m);
        if (!client.waitForFrames(before + 1))
            return 0;
        QDataStream in(client.frames.last());
        quint64 serial = 0;
        in >> serial;
        return serial;
    }

    QTemporaryDir dir;
    std::unique_ptr<VarnholdServer> server;
};

// Pins the exact wire layout of the three frame kinds against fixed bytes, so any change to field
// order, widths or key sorting shows up here.
TEST(FrameFormat, GoldenBytes)
{
    NetworkMessage removed = removedJobs({42, QString("x")});
    removed.serial = 0x0102030405060708ULL;

    NetworkMessage updated;
    updated.serial = 1;
    updated.type = NetworkMessage::JobsUpdated;
    type::ElementEntry rowOnly;
    rowOnly.row = {{1, 5}};
    updated.elements.insert("b", rowOnly);
    updated.elements.insert("a", type::ElementEntry{{}, nullptr, 2});
    updated.values = {99}; // not part of a type 0 frame

    NetworkMessage valuesOnly;
    valuesOnly.serial = 2;
    valuesOnly.type = NetworkMessage::WorkersUpdated;
    valuesOnly.values = {1};

    const struct {
        const char *what;
        NetworkMessage message;
        const char *expected;
    } cases[] = {
        {"type 1: serial, type, values", removed,
         "01 02 03 04 05 06 07 08  00 00 00 01  00 00 00 02"
         "  00 00 00 02 00 00 00 00 2a  00 00 00 0a 00 00 00 00 02 00 78"},
        {"type 0: sorted keys, then entries without keys", updated,
         "00 00 00 00 00 00 00 01  00 00 00 00  00 00 00 02  00 00 00 02 00 61  00 00 00 02 00 62"
         "  00 00 00 02 00 00 00 00"
         "  00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 00 05"},
        {"type 2 with only values: empty key list", valuesOnly,
         "00 00 00 00 00 00 00 02  00 00 00 02  00 00 00 00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hex(proxy::buildFrame(c.message)), hex(QByteArray::fromHex(c.expected))) << c.what;
}

TEST(FrameFormat, JobEntryFollowsItsKey)
{
    NetworkMessage m;
    m.serial = 3;
    auto job = std::make_shared<type::ZarnJob>();
    job->id = 7;
    job->name = "shot";
    m.elements.insert("7", type::ElementEntry{{{0, QString("shot")}}, job, 0});

    QByteArray expected;
    QDataStream out(&expected, QIODevice::WriteOnly);
    // The expected bytes are built with the same stream operators. This checks the order of
    // serial, type, key list and entry without restating the entry's own encoding.
    out << quint64(3) << qint32(0) << QStringList{"7"} << m.elements["7"];
    EXPECT_EQ(hex(proxy::buildFrame(m)), hex(expected));
}

TEST(FrameFormat, Scrambling)
{
    const QByteArray frame = QByteArray::fromHex("00 01 02 03 04 ff");
    const struct {
        const char *what;
        QString key;
        const char *expected;
    } cases[] = {
        {"key repeats over the frame", QStringLiteral("#pW5"), "23 71 55 36 27 8f"},
        {"empty key leaves the frame", QString(), "00 01 02 03 04 ff"},
        {"wide characters count as 0", QStringLiteral("\u0101A"), "00 40 02 42 04 be"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hex(proxy::scrambleFrame(frame, c.key)), hex(QByteArray::fromHex(c.expected)))
            << c.what;
        // Scrambling twice with the same key restores the original frame, so one function both
        // scrambles and unscrambles.
        EXPECT_EQ(proxy::scrambleFrame(proxy::scrambleFrame(frame, c.key), c.key), frame) << c.what;
    }
}

TEST_F(VarnholdServerTest, EmptyAndUnknownMessagesTakeNoSerial)
{
    start();
    WsClient client(server->webSocketServerPort());
    ASSERT_TRUE(client.connected);

    NetworkMessage unknownType = removedJobs({1});
    // Type 4 lies outside the message types used here. Together with the empty message and the
    // removal with no ids, it must be dropped before numbering.
    unknownType.type = 4;
    server->sendMessage(NetworkMessage());
    server->sendMessage(removedJobs({}));
    server->sendMessage(unknownType);

    // The three messages above took no serial, so the first real one gets 1 and is the only frame
    // the client received.
    EXPECT_EQ(sendNumbered(removedJobs({5}), client), 1u);
    EXPECT_EQ(client.frames.size(), 1);
    EXPECT_EQ(state::StateManager::instance()->getSerial(), 1u);
}

TEST_F(VarnholdServerTest, WithoutClientsMessagesAreStillNumberedAndStored)
{
    // With 41 already stored, the next two messages get 42 and 43. Both land in the history the
    // catch-up port serves, even though no WebSocket client is connected.
    storeSerial(41);
    start();
    server->sendMessage(removedJobs({1}));
    server->sendMessage(removedJobs({2}));
    EXPECT_EQ(state::StateManager::instance()->getSerial(), 43u);

    CatchUpClient catchUp(server->catchUpServerPort());
    ASSERT_TRUE(catchUp.connected);
    catchUp.send(request(42, 43));
    const auto reply = catchUp.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(CatchUpClient::serials(*reply), (QList<quint64>{42, 43}));
    EXPECT_EQ(reply->last().values, (QList<QVariant>{2}));
}

TEST_F(VarnholdServerTest, HistoryKeepsTheLastWindowOfSerials)
{
    storeSerial(6000);
    start();
    // Puts messages into history with chosen serials through storeMessage, bypassing the numbering
    // done by sendMessage.
    const auto stored = [&](QList<quint64> serials) {
        for (quint64 s : serials) {
            NetworkMessage m = removedJobs({int(s)});
            m.serial = s;
            server->storeMessage(m);
        }
    };
    const auto held = [&] {
        CatchUpClient catchUp(server->catchUpServerPort());
        // A range of 0 to 6000 covers everything stored, so the reply lists exactly what the
        // history still holds.
        catchUp.send(request(0, 6000));
        return CatchUpClient::serials(catchUp.reply().value_or(QList<NetworkMessage>{}));
    };

    stored({0, 1, 1399, 1400, 3599});
    EXPECT_EQ(held(), (QList<quint64>{0, 1, 1399, 1400, 3599}));
    // Storing 5000 trims the window. 1400 is 3600 below it and stays, while 1399 is 3601 below and
    // goes, as do 0 and 1.
    stored({5000});
    EXPECT_EQ(held(), (QList<quint64>{1400, 3599, 5000}));
}

TEST_F(VarnholdServerTest, EveryClientGetsTheSameFrameAndGoneClientsAreSkipped)
{
    start();
    WsClient first(server->webSocketServerPort());
    WsClient second(server->webSocketServerPort());
    ASSERT_TRUE(first.connected && second.connected);

    NetworkMessage m = removedJobs({7, 8});
    server->sendMessage(m);
    ASSERT_TRUE(first.waitForFrames(1) && second.waitForFrames(1));
    // The frame was sent with serial 1, so the expected bytes are built from m with that serial
    // set.
    m.serial = 1;
    EXPECT_EQ(first.frames[0], proxy::buildFrame(m));
    EXPECT_EQ(second.frames[0], first.frames[0]);

    second.socket.close();
    // Gives the server time to see the close before the next send, so the second socket is no
    // longer a target.
    QTest::qWait(100);
    EXPECT_EQ(sendNumbered(removedJobs({9}), first), 2u);
    EXPECT_EQ(second.frames.size(), 1);
}

TEST_F(VarnholdServerTest, RestartContinuesFromTheStoredSerial)
{
    start();
    server->sendMessage(removedJobs({1}));
    server->sendMessage(removedJobs({2}));
    // Destroying the server leaves serial 2 in the state file. The new server reads it and numbers
    // on from there.
    server.reset();

    start();
    WsClient client(server->webSocketServerPort());
    ASSERT_TRUE(client.connected);
    EXPECT_EQ(sendNumbered(removedJobs({3}), client), 3u);
}

TEST_F(VarnholdServerTest, ClientThatStopsReadingIsDropped)
{
    start();
    // With a 1 MiB limit, a client holding more than that in unsent bytes counts as not reading.
    server->setClientBacklogLimit(1024 * 1024);

    // A raw client: completes the handshake, then never reads again.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // A small receive buffer makes the kernel's buffers fill after fewer messages.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->webSocketServerPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // A minimal upgrade request. Once the server accepts it, nothing more is ever read from fd, so
    // the server's frames back up.
    const QByteArray handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                 "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                 "Sec-WebSocket-Version: 13\r\n\r\n";
    ASSERT_EQ(::write(fd, handshake.constData(), handshake.size()), handshake.size());

    // A second, normal client that keeps reading throughout.
    WsClient reader(server->webSocketServerPort());
    ASSERT_TRUE(reader.connected);
    QTest::qWait(200);

    MessageCapture log;
    int sent = 0;
    // Past the kernel's socket buffers, the unsent bytes pile up in the server.
    for (; sent < 1000 && log.count("is not reading") == 0; ++sent) {
        // Each message is about 64 KiB. The loop stops at the first drop log line or after 1000
        // messages, and sent counts what the reader should receive.
        server->sendMessage(bulkyMessage(64 * 1024));
        QTest::qWait(10);
    }
    // The drop was logged exactly once by the time the loop stopped.
    EXPECT_EQ(log.count("is not reading"), 1);
    ::close(fd);

    // The others go on receiving.
    EXPECT_TRUE(reader.waitForFrames(sent));
}

TEST_F(VarnholdServerTest, ConstructAndDestroyRepeatedly)
{
    // Each round builds a server, connects one client of each kind, sends once, and destroys the
    // server while both clients are still connected.
    for (int i = 0; i < 20; ++i) {
        start();
        CatchUpClient catchUp(server->catchUpServerPort());
        WsClient client(server->webSocketServerPort());
        ASSERT_TRUE(catchUp.connected && client.connected) << i;
        server->sendMessage(removedJobs({i}));
        server.reset();
    }
}

TEST_F(VarnholdServerTest, PortsInUseAreLoggedAndTheRestRuns)
{
    start();
    MessageCapture log;
    // Asking for the ports the first server holds makes both listens fail. The second server is
    // still constructed, reports port 0 for each, and logs each failure once.
    VarnholdServer second(nullptr, server->webSocketServerPort(), server->catchUpServerPort());
    EXPECT_EQ(second.webSocketServerPort(), 0);
    EXPECT_EQ(second.catchUpServerPort(), 0);
    EXPECT_EQ(log.count("WebSocket server could not listen"), 1);
    EXPECT_EQ(log.count("Could not set up catch up server"), 1);
}

// Catch-up service ---------------------------------------------------------

class CatchUpTest : public VarnholdServerTest {
protected:
    // History 1..9, nextSerial 10.
    void SetUp() override
    {
        VarnholdServerTest::SetUp();
        start();
        for (int i = 1; i <= 9; ++i)
            server->sendMessage(removedJobs({i}));
    }
};

TEST_F(CatchUpTest, Ranges)
{
    // invalidSerialLines is how many single-serial complaints a case should log. The first three
    // cases get no reply at all.
    const struct {
        const char *what;
        quint64 first, last;
        std::optional<QList<quint64>> serials; // nothing: no reply
        int invalidSerialLines;
    } cases[] = {
        {"first after last", 5, 3, std::nullopt, 0},
        {"first after nextSerial", 11, 20, std::nullopt, 0},
        {"huge first (negative as signed)", ~quint64(0) - 1, ~quint64(0), std::nullopt, 0},
        {"last clamped to nextSerial", 4, 100, QList<quint64>{4, 5, 6, 7, 8, 9}, 1},
        {"first at nextSerial", 10, 10, QList<quint64>{}, 1},
        {"whole history", 1, 9, QList<quint64>{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {"serial 0 was never sent", 0, 2, QList<quint64>{1, 2}, 1},
    };
    CatchUpClient client(server->catchUpServerPort());
    ASSERT_TRUE(client.connected);
    for (const auto &c : cases) {
        MessageCapture log;
        // A valid request behind it shows whether the first one was answered.
        client.send(request(c.first, c.last) + request(9, 9));
        auto reply = client.reply();
        ASSERT_TRUE(reply) << c.what;
        // When the first request is answered, its reply comes before the one for serial 9, so
        // there are two replies to read.
        if (c.serials) {
            EXPECT_EQ(CatchUpClient::serials(*reply), *c.serials) << c.what;
            reply = client.reply();
            ASSERT_TRUE(reply) << c.what;
        }
        EXPECT_EQ(CatchUpClient::serials(*reply), QList<quint64>{9}) << c.what;
        // Clamping to nextSerial, asking for nextSerial itself, or asking for serial 0 each logs
        // one line, since none of those serials is in history.
        EXPECT_EQ(log.count("Client requested an invalid serial"), c.invalidSerialLines) << c.what;
    }
}

TEST_F(CatchUpTest, EmptyReplyIsACountOfZero)
{
    CatchUpClient client(server->catchUpServerPort());
    client.send(request(10, 10));
    // The reply for an empty range is only the list's 32-bit count. The short wait afterwards
    // shows that no further bytes follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.socket.bytesAvailable() >= 4; }, kWaitMs));
    QTest::qWait(50);
    EXPECT_EQ(hex(client.socket.readAll()), "00 00 00 00");
}

TEST_F(CatchUpTest, RequestInTwoHalves)
{
    CatchUpClient client(server->catchUpServerPort());
    const QByteArray whole = request(3, 4);
    // Half a request gets no answer. The server keeps the first 8 bytes until the other 8 arrive.
    client.send(whole.left(8));
    QTest::qWait(300);
    EXPECT_EQ(client.socket.bytesAvailable(), 0);
    client.send(whole.mid(8));
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(CatchUpClient::serials(*reply), (QList<quint64>{3, 4}));
}

TEST_F(CatchUpTest, TwoClientsEachGetTheirOwnReply)
{
    CatchUpClient a(server->catchUpServerPort());
    CatchUpClient b(server->catchUpServerPort());
    // Both clients leave a request unfinished at different offsets, so a shared or mixed-up buffer
    // would produce wrong ranges.
    a.send(request(1, 1).left(10));
    b.send(request(2, 3).left(5));
    QTest::qWait(150);
    a.send(request(1, 1).mid(10));
    b.send(request(2, 3).mid(5));
    const auto replyA = a.reply();
    const auto replyB = b.reply();
    ASSERT_TRUE(replyA && replyB);
    EXPECT_EQ(CatchUpClient::serials(*replyA), QList<quint64>{1});
    EXPECT_EQ(CatchUpClient::serials(*replyB), (QList<quint64>{2, 3}));
    // The values show that the reply holds the messages themselves, not just their serials: serial
    // 2 was the removal of id 2.
    EXPECT_EQ(replyB->first().values, QList<QVariant>{2});
}

TEST_F(CatchUpTest, HugeRangeBelowTheHistoryIsOneLogLine)
{
    // A restart: serials before it are not in this run's history.
    server.reset();
    // With 5,000,000 stored as sent, the one message after the restart gets 5,000,001. A range
    // starting at 0 then covers millions of serials this run never held.
    storeSerial(5'000'000);
    start();
    server->sendMessage(removedJobs({1}));

    MessageCapture log;
    CatchUpClient client(server->catchUpServerPort());
    client.send(request(0, ~quint64(0)));
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(CatchUpClient::serials(*reply), QList<quint64>{5'000'001});
    // All serials below the history share one summary line rather than one line each.
    EXPECT_EQ(log.count("Client requested invalid serials"), 1);
    // Only nextSerial itself, inside the window, is named alone.
    EXPECT_EQ(log.count("Client requested an invalid serial"), 1);
}

} // namespace
