/*
 * Tests ProxyServer's main loop with a scripted source and a recording destination. These cases
 * show that start() keeps reading a batch into an empty list and writing it to the destination
 * until the source's read returns true. It stops by propagating the exception if read throws. The
 * loop also deletes deferred-deleted objects between passes. The two further constructor arguments
 * are null and 0 throughout.
 */
#include "app/proxy_server.h"
#include "data/i_data_destination.h"
#include "data/i_data_source.h"
#include "type/network_message.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

type::NetworkMessage removedJobs(quint64 tag)
{
    type::NetworkMessage m;
    m.type = type::NetworkMessage::JobsRemoved;
    // The tag is kept as the first value so a test can follow the order of messages through the
    // loop.
    m.values = {QVariant(int(tag))};
    return m;
}

// Hands out scripted batches, then reports it is finished (or throws).
class ScriptedSource : public data::IDataSource {
public:
    QList<QList<type::NetworkMessage>> batches;
    bool throwAtEnd = false;
    int reads = 0;

    // Returns false with the next batch while batches remain. Then it returns true for finished,
    // or throws if throwAtEnd is set.
    bool read(QList<type::NetworkMessage> &messages) override
    {
        ++reads;
        if (batches.isEmpty()) {
            if (throwAtEnd)
                throw std::runtime_error("source broke");
            return true;
        }
        messages.append(batches.takeFirst());
        return false;
    }
};

class RecordingDestination : public data::IDataDestination {
public:
    QList<QList<type::NetworkMessage>> writes;
    void write(QList<type::NetworkMessage> messages) override { writes.append(messages); }
};

struct Loop {
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    std::shared_ptr<RecordingDestination> destination = std::make_shared<RecordingDestination>();
    void run() { app::ProxyServer(source, destination, nullptr, 0).start(); }
};

TEST(ProxyServerLoop, SourceFinishedAtOnceNeverWrites)
{
    Loop loop;
    loop.run();
    // A source that is finished on the first read causes one read and no write: the finished
    // result is checked before anything is written.
    EXPECT_EQ(loop.source->reads, 1);
    EXPECT_TRUE(loop.destination->writes.isEmpty());
}

TEST(ProxyServerLoop, EmptyBatchesStillReachTheDestination)
{
    Loop loop;
    loop.source->batches = {{}, {}, {}};
    loop.run();
    // Three empty batches give three writes, so an empty batch is still forwarded.
    ASSERT_EQ(loop.destination->writes.size(), 3);
    for (const auto &batch : loop.destination->writes)
        EXPECT_TRUE(batch.isEmpty());
}

TEST(ProxyServerLoop, MessagesArriveInOrderOneBatchPerPass)
{
    Loop loop;
    loop.source->batches = {{removedJobs(1), removedJobs(2)}, {removedJobs(3)}};
    loop.run();
    ASSERT_EQ(loop.destination->writes.size(), 2);
    QList<int> seen;
    for (const auto &batch : loop.destination->writes)
        for (const auto &m : batch)
            seen.append(m.values.first().toInt());
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    // Each pass starts from an empty list: batches do not accumulate.
    EXPECT_EQ(loop.destination->writes[1].size(), 1);
}

TEST(ProxyServerLoop, SourceExceptionLeavesTheLoop)
{
    Loop loop;
    loop.source->batches = {{removedJobs(1)}};
    loop.source->throwAtEnd = true;
    EXPECT_THROW(loop.run(), std::runtime_error);
    // The batch read before the throw was already written, and the exception leaves start().
    EXPECT_EQ(loop.destination->writes.size(), 1);
}

// A destination that drops an object while writing, as the broadcast server
// drops a client that stopped reading.
class DroppingDestination : public data::IDataDestination {
public:
    // A parentless object whose QPointer turns null once it is deleted.
    QPointer<QObject> dropped = new QObject;
    bool goneByNextWrite = false;
    int writes = 0;
    void write(QList<type::NetworkMessage>) override
    {
        if (writes++ == 0)
            dropped->deleteLater();
        else
            goneByNextWrite = dropped.isNull();
    }
};

TEST(ProxyServerLoop, ObjectsDroppedDuringWriteAreDeletedByTheNextPass)
{
    auto source = std::make_shared<ScriptedSource>();
    // Two empty batches give exactly two writes, the first dropping the object and the second
    // checking it.
    source->batches = {{}, {}};
    auto destination = std::make_shared<DroppingDestination>();
    app::ProxyServer(source, destination, nullptr, 0).start();
    EXPECT_TRUE(destination->goneByNextWrite);
}

} // namespace
