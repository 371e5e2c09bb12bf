/*
 * Checks StateManager, the singleton that keeps the last sent serial, two poll times and a change
 * log in an SQLite file. Each test points the instance at a fresh file and routes Qt's log into
 * g_log so lines can be counted by type. Tests inspect the file through a separate connection in
 * runOnFile. The cases cover seeding and reopening, failing statements, how the serial row is
 * written, storage and decoding of the change log, and behaviour in child processes.
 */
#include "state/state_manager.h"
#include "type/network_message.h"
#include "type/zarn_job.h"
#include "type/zarn_worker.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>

// Readable failure output for rows read from the file.
inline void PrintTo(const QVariant &value, std::ostream *os)
{
    *os << value.typeName() << '(' << value.toString().toStdString() << ')';
}

using state::Change;
using state::StateManager;

namespace {

struct LogLine {
    QtMsgType type;
    QString text;
};

// Every Qt log line since the last clear, read by tests through countLogged.
QList<LogLine> g_log;

void captureLog(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    g_log.append({type, text});
    // A fatal message aborts right after this; death tests match it on stderr.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

// An empty part matches every line of that type, which is how tests count all warnings or all
// errors.
int countLogged(QtMsgType type, const QString &part)
{
    int n = 0;
    for (const LogLine &line : std::as_const(g_log))
        n += line.type == type && line.text.contains(part);
    return n;
}

// Runs `sql` on the file through a connection of its own; returns every row.
QList<QVariantList> runOnFile(const QString &path, const QString &sql)
{
    // A fixed connection name, distinct from the store's zarnState, so probing the file never
    // touches the store's own connection.
    const QString name = QStringLiteral("stateTestProbe");
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i));
            rows.append(row);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The plain QDataStream bytes of an entry, which is what getChanges should return for it.
QByteArray streamOf(const type::ElementEntry &entry)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << entry;
    return bytes;
}

// A job entry with every field set, so a round trip through the change log has something to lose.
type::ElementEntry jobEntry(qint32 id, const QString &name)
{
    auto job = std::make_shared<type::ZarnJob>();
    job->id = id;
    job->name = name;
    job->status = QStringLiteral("running");
    job->priority = 50;
    job->hosts = {QStringLiteral("node-01"), QStringLiteral("node-02")};
    type::ElementEntry entry;
    entry.kind = type::ElementEntry::Job;
    entry.row = {{0, id}, {3, name}};
    entry.element = job;
    return entry;
}

type::ElementEntry workerEntry(const QString &name)
{
    auto worker = std::make_shared<type::ZarnWorker>();
    worker->name = name;
    worker->state = QStringLiteral("idle");
    worker->cores = 8;
    type::ElementEntry entry;
    entry.kind = type::ElementEntry::Worker;
    entry.row = {{1, name}};
    entry.element = worker;
    return entry;
}

class StateStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("zarnState.sqlite"));
        StateManager::resetInstance(path_);
        g_log.clear();
        // Installed after resetInstance, so only lines from the test body onward are counted.
        previousHandler_ = qInstallMessageHandler(captureLog);
    }

    void TearDown() override
    {
        // The store is released before the handler is restored, so anything it logs on release is
        // still captured.
        StateManager::resetInstance();
        qInstallMessageHandler(previousHandler_);
        g_log.clear();
    }

    // The row with id 0 as (serial, last_job_update, last_worker_update).
    QList<QVariantList> serialRows() const
    {
        return runOnFile(path_, QStringLiteral(
            "SELECT id, serial, last_job_update, last_worker_update FROM last_message_serial"));
    }

    QTemporaryDir dir_;
    QString path_;
    QtMessageHandler previousHandler_ = nullptr;
};

// --- seeding and reopening ---

TEST_F(StateStoreTest, FreshFileIsSeededWithZeroRow)
{
    auto store = StateManager::instance();

    // A new file gets its zero row exactly once, with one info line and no critical lines.
    EXPECT_EQ(countLogged(QtInfoMsg, QStringLiteral("Initialize serial/updates")), 1);
    const QList<QVariantList> rows = serialRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QVariantList{0, 0, 0, 0}));
    EXPECT_EQ(store->getSerial(), 0u);
    EXPECT_EQ(store->getLastJobUpdate(), 0);
    EXPECT_EQ(store->getLastWorkerUpdate(), 0);
    EXPECT_TRUE(store->getChanges().isEmpty());
    EXPECT_EQ(countLogged(QtCriticalMsg, QString()), 0);
}

TEST_F(StateStoreTest, InstanceIsSharedUntilReset)
{
    auto first = StateManager::instance();
    EXPECT_EQ(StateManager::instance(), first);
    // While an instance lives, the store holds a Qt connection named zarnState.
    EXPECT_TRUE(QSqlDatabase::contains(QStringLiteral("zarnState")));

    // The test's own pointer is dropped first. Then resetInstance can remove the connection
    // without a still-in-use warning.
    first.reset();
    StateManager::resetInstance(path_);

    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("zarnState")));
    EXPECT_EQ(countLogged(QtWarningMsg, QString()), 0) << "e.g. connection still in use";
}

TEST_F(StateStoreTest, ReopeningAnExistingFileKeepsItsRow)
{
    {
        auto store = StateManager::instance();
        store->setLastJobUpdate(7);
        store->setLastWorkerUpdate(9);
        store->setSerial(42);
    }
    // Points the singleton at the same file again, as a new run would.
    StateManager::resetInstance(path_);
    g_log.clear();

    auto store = StateManager::instance();

    // The existing row is read, not seeded again.
    EXPECT_EQ(countLogged(QtInfoMsg, QStringLiteral("Initialize serial/updates")), 0);
    EXPECT_EQ(countLogged(QtWarningMsg, QString()), 0);
    EXPECT_EQ(store->getSerial(), 42u);
    EXPECT_EQ(store->getLastJobUpdate(), 7);
    EXPECT_EQ(store->getLastWorkerUpdate(), 9);

    // The in-memory times start at 0 again, not at the stored ones.
    store->setSerial(43);
    EXPECT_EQ(serialRows(), (QList<QVariantList>{{0, 43, 0, 0}}));
}

TEST_F(StateStoreTest, DefaultPathIsBesideTheExecutable)
{
    EXPECT_EQ(StateManager::defaultPath(), QCoreApplication::applicationDirPath() + "/zarnState.sqlite");
}

// --- failing statements ---

TEST_F(StateStoreTest, MissingSerialTableReadsAsNoRowAndIsLogged)
{
    auto store = StateManager::instance();
    runOnFile(path_, QStringLiteral("DROP TABLE last_message_serial"));
    g_log.clear();

    // With the table gone, the query fails and getSerial falls back to 1001. Each failure logs the
    // statement, then the database error on a line of its own.
    EXPECT_EQ(store->getSerial(), 1001u);
    EXPECT_EQ(countLogged(QtCriticalMsg, QStringLiteral("QUERY FAILED: \"SELECT serial FROM last_message_serial WHERE id = 0\"")), 1);
    EXPECT_EQ(countLogged(QtCriticalMsg, QStringLiteral("\tWITH ERROR: \"")), 1);
    EXPECT_EQ(countLogged(QtCriticalMsg, QStringLiteral("last_message_serial")), 1);

    EXPECT_EQ(store->getLastJobUpdate(), 0);
    EXPECT_EQ(store->getLastWorkerUpdate(), 0);
    store->setSerial(5);
    // Four failures in all: the three getters and the write from setSerial. The write's statement
    // text carries the values themselves.
    EXPECT_EQ(countLogged(QtCriticalMsg, QStringLiteral("QUERY FAILED:")), 4);
    EXPECT_EQ(countLogged(QtCriticalMsg, QStringLiteral("VALUES (0, 5, 0, 0);")), 1);
}

TEST_F(StateStoreTest, MissingChangesTableLogsEachInsert)
{
    auto store = StateManager::instance();
    runOnFile(path_, QStringLiteral("DROP TABLE changes"));
    g_log.clear();

    type::NetworkMessage message;
    message.elements.insert(QStringLiteral("1"), jobEntry(1, QStringLiteral("a")));
    message.elements.insert(QStringLiteral("2"), jobEntry(2, QStringLiteral("b")));
    store->addChange(message);
    // Each element gets its own INSERT, so two elements give two failures and the second is not
    // skipped after the first fails.
    EXPECT_EQ(countLogged(QtCriticalMsg, QStringLiteral("QUERY FAILED: \"INSERT INTO changes")), 2);

    EXPECT_TRUE(store->getChanges().isEmpty());
    EXPECT_EQ(countLogged(QtCriticalMsg, QStringLiteral("QUERY FAILED: \"SELECT message")), 1);
}

// --- serial and poll positions ---

TEST_F(StateStoreTest, SecondSetSerialReplacesTheRow)
{
    auto store = StateManager::instance();
    store->setSerial(10);
    store->setSerial(11);

    // The row with id 0 is replaced, not duplicated.
    EXPECT_EQ(serialRows(), (QList<QVariantList>{{0, 11, 0, 0}}));
    EXPECT_EQ(store->getSerial(), 11u);
}

TEST_F(StateStoreTest, UpdateTimesReachTheFileOnlyWithSetSerial)
{
    auto store = StateManager::instance();
    store->setSerial(5);
    EXPECT_EQ(serialRows(), (QList<QVariantList>{{0, 5, 0, 0}}));

    store->setLastJobUpdate(1700000000);
    store->setLastWorkerUpdate(-3);
    // The setters only change memory. The getters read the file, which still holds 0 until
    // setSerial writes all three values together.
    EXPECT_EQ(store->getLastJobUpdate(), 0);
    EXPECT_EQ(store->getLastWorkerUpdate(), 0);

    store->setSerial(6);
    EXPECT_EQ(serialRows(), (QList<QVariantList>{{0, 6, 1700000000, -3}}));
    EXPECT_EQ(store->getLastJobUpdate(), 1700000000);
    EXPECT_EQ(store->getLastWorkerUpdate(), -3);
}

TEST_F(StateStoreTest, SerialRoundTripsOverTheWholeUnsignedRange)
{
    constexpr quint64 top = std::numeric_limits<quint64>::max();
    constexpr quint64 signedTop = std::numeric_limits<qint64>::max();
    // Values around the signed 64-bit limit check that the top bit survives storage. 2^53 + 1,
    // which a double cannot hold exactly, would change if stored as REAL.
    const quint64 cases[] = {0, 1, 1001, signedTop - 1, signedTop, signedTop + 1, signedTop + 2,
                             top - 1, top, (quint64(1) << 53) + 1};
    auto store = StateManager::instance();
    for (quint64 serial : cases) {
        SCOPED_TRACE(serial);
        store->setSerial(serial);
        EXPECT_EQ(store->getSerial(), serial);
        // Kept as an exact integer, never as a REAL.
        EXPECT_EQ(runOnFile(path_, QStringLiteral("SELECT typeof(serial) FROM last_message_serial")),
                  (QList<QVariantList>{{QStringLiteral("integer")}}));
    }
    EXPECT_EQ(countLogged(QtCriticalMsg, QString()), 0);
}

// --- change log ---

TEST_F(StateStoreTest, AddChangeStoresOneRowPerElementAndReadsBack)
{
    // Keys with a single quote, SQL-like text, non-ASCII letters and double quotes check that each
    // key reaches the file unchanged.
    const QString quoteKey = QStringLiteral("it's");
    const QString dropKey = QStringLiteral("'); DROP TABLE changes; --");
    const QString workerKey = QStringLiteral("n\u00f6de \"01\"");
    type::NetworkMessage message;
    // A serial with the top bit set checks that Change.message keeps the whole unsigned value.
    message.serial = (quint64(1) << 63) + 7;
    message.type = type::NetworkMessage::WorkersUpdated;
    message.elements.insert(quoteKey, jobEntry(17, QStringLiteral("shot 'a'")));
    message.elements.insert(dropKey, jobEntry(18, QString()));
    message.elements.insert(workerKey, workerEntry(workerKey));
    // Rows are expected back in the order the message lists its keys.
    const QStringList keysInOrder = message.elements.keys();

    auto store = StateManager::instance();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    store->addChange(message);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(countLogged(QtCriticalMsg, QString()), 0);

    // The file: keys as plain text, values as Base64 of the level-9 compressed stream.
    const QList<QVariantList> raw = runOnFile(path_, QStringLiteral("SELECT item, new_value FROM changes"));
    ASSERT_EQ(raw.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(raw[i][0].toString(), keysInOrder[i]);
        const QByteArray stream = streamOf(message.elements.value(keysInOrder[i]));
        EXPECT_EQ(raw[i][1].toString(), QString::fromLatin1(qCompress(stream, 9).toBase64()));
    }

    const QList<Change> changes = store->getChanges();
    ASSERT_EQ(changes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Change &change = changes[i];
        SCOPED_TRACE(change.item.toStdString());
        EXPECT_EQ(change.item, keysInOrder[i]);
        EXPECT_EQ(change.message, message.serial);
        EXPECT_EQ(change.type, message.type);
        EXPECT_EQ(change.time, changes[0].time);
        // All rows from one addChange share one timestamp inside the before/after window, and a
        // fresh row's item update time equals its change time.
        EXPECT_EQ(change.itemLastUpdate, change.time);
        EXPECT_GE(change.time, before);
        EXPECT_LE(change.time, after);

        const type::ElementEntry &sent = message.elements[change.item];
        // getChanges hands back the uncompressed stream, byte for byte what streamOf writes.
        EXPECT_EQ(change.value, streamOf(sent));
        type::ElementEntry decoded;
        QDataStream in(change.value);
        in >> decoded;
        ASSERT_EQ(in.status(), QDataStream::Ok);
        // The whole value decodes with nothing left over.
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(decoded.kind, sent.kind);
        EXPECT_EQ(decoded.row, sent.row);
        ASSERT_TRUE(decoded.element);
        EXPECT_EQ(decoded.element->key(), sent.element->key());
        if (const type::ZarnJob *job = sent.element->asJob()) {
            const type::ZarnJob *back = decoded.element->asJob();
            ASSERT_TRUE(back);
            EXPECT_EQ(back->name, job->name);
            EXPECT_EQ(back->status, job->status);
            EXPECT_EQ(back->priority, job->priority);
            EXPECT_EQ(back->hosts, job->hosts);
        } else {
            const type::ZarnWorker *worker = sent.element->asWorker();
            const type::ZarnWorker *back = decoded.element->asWorker();
            ASSERT_TRUE(back);
            EXPECT_EQ(back->name, worker->name);
            EXPECT_EQ(back->state, worker->state);
            EXPECT_EQ(back->cores, worker->cores);
        }
    }

    // A second message appends after the first one's rows.
    type::NetworkMessage next;
    next.serial = 3;
    next.elements.insert(QStringLiteral("5"), jobEntry(5, QStringLiteral("e")));
    store->addChange(next);
    const QList<Change> all = store->getChanges();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[3].message, 3u);
    EXPECT_EQ(all[3].item, QStringLiteral("5"));
}

TEST_F(StateStoreTest, AddChangeWithoutElementsStoresNothing)
{
    // A removal carries its ids in values and has no elements, so nothing is written and nothing
    // is logged.
    type::NetworkMessage message;
    message.type = type::NetworkMessage::JobsRemoved;
    message.values = {1, 2};
    auto store = StateManager::instance();
    store->addChange(message);
    EXPECT_TRUE(store->getChanges().isEmpty());
    EXPECT_EQ(countLogged(QtCriticalMsg, QString()), 0);
}

// --- process-wide behaviour, in child processes ---

TEST_F(StateStoreTest, UnopenableFileEndsTheProcessOnFirstOperation)
{
    // The parent directory does not exist, so SQLite cannot create the file.
    StateManager::resetInstance(dir_.filePath(QStringLiteral("missing/zarnState.sqlite")));
    // Construction survives; the first operation's open does not.
    auto store = StateManager::instance();
    // captureLog prints the fatal message to stderr, where the death test matches it.
    EXPECT_DEATH(store->getSerial(), "Failed to open state database");
}

TEST_F(StateStoreTest, ExitWithALiveStoreIsClean)
{
    // Static destruction must release the store while Qt's connection table still exists.
    EXPECT_EXIT(
        {
            StateManager::instance()->setSerial(1);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
