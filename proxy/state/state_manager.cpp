/*
 * Keeps the proxy's state in one SQLite connection that is opened and closed around each
 * operation: every read or write calls open(), runs its statements with queries scoped to end
 * before close(), and returns. A mutex-guarded registry holds the single shared store and creates
 * it lazily, with either the default path or one set by resetInstance. The constructor creates
 * both tables, seeds row 0 and closes again. Serials cross into SQLite only through toStored and
 * fromStored.
 */
#include "state_manager.h"

#include "type/network_message.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QIODevice>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <utility>

namespace state {

namespace {

const QString kConnectionName = QStringLiteral("zarnState");
const QString kDriver = QStringLiteral("QSQLITE");
const QString kFileName = QStringLiteral("zarnState.sqlite");
// Returned by getSerial only when the query yields no row; the constructor's seed normally puts
// serial 0 in row 0, so a fresh file reads 0.
constexpr quint64 kSerialWhenMissing = 1001;

const QString kCreateSerialTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS last_message_serial (id INTEGER PRIMARY KEY ON CONFLICT REPLACE, "
    "serial INTEGER, last_job_update INTEGER, last_worker_update INTEGER)");
const QString kCreateChangesTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS changes (message INTEGER, type INTEGER, item TEXT, new_value TEXT, "
    "item_last_update INTEGER, time INTEGER)");
const QString kSeedCheck = QStringLiteral("SELECT serial FROM last_message_serial WHERE id = 0;");
const QString kSeed = QStringLiteral(
    "INSERT INTO last_message_serial (id, serial, last_job_update, last_worker_update) VALUES (0, 0, 0, 0);");
const QString kSetSerial = QStringLiteral(
    "INSERT INTO last_message_serial (id, serial, last_job_update, last_worker_update) VALUES (0, %1, %2, %3);");
const QString kGetSerial = QStringLiteral("SELECT serial FROM last_message_serial WHERE id = 0");
const QString kGetLastJobUpdate = QStringLiteral("SELECT last_job_update FROM last_message_serial WHERE id = 0");
const QString kGetLastWorkerUpdate =
    QStringLiteral("SELECT last_worker_update FROM last_message_serial WHERE id = 0");
// Key and value are bound: a key may hold quotes or any other text.
const QString kAddChange = QStringLiteral(
    "INSERT INTO changes (message, type, item, new_value, item_last_update, time) VALUES (%1, %2, ?, ?, %5, %6);");
const QString kGetChanges =
    QStringLiteral("SELECT message, type, item, new_value, item_last_update, time FROM changes;");

// SQLite integers are signed; keep the serial's bits.
qint64 toStored(quint64 serial) { return static_cast<qint64>(serial); }
// Reverses toStored bit for bit: 2^64-1 is written as -1, and -1 reads back as 2^64-1.
quint64 fromStored(const QVariant &value) { return static_cast<quint64>(value.toLongLong()); }

// Logs only when the query carries an error, so it can be called after every exec, successful or
// not.
void logFailure(const QSqlQuery &query, const QString &statement)
{
    const QSqlError error = query.lastError();
    if (error.isValid())
        qCritical() << "QUERY FAILED:" << statement << "\tWITH ERROR:" << error.text();
}

// First column of the first row, or an invalid QVariant when there is none.
QVariant firstValue(QSqlQuery &query)
{
    return query.next() ? query.value(0) : QVariant();
}

// The process-wide store. Constructing it registers Qt's connection table
// first, so at exit the store (and its removeDatabase) goes before the table.
struct Registry {
    Registry() { QSqlDatabase::contains(kConnectionName); }

    QMutex mutex;
    std::shared_ptr<StateManager> store;
    QString nextPath;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

std::shared_ptr<StateManager> StateManager::instance()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // The constructor is private, so the store is built with new inside a member function rather
    // than by std::make_shared; an empty nextPath, as at start-up, means defaultPath().
    if (!r.store)
        r.store.reset(new StateManager(r.nextPath.isEmpty() ? defaultPath() : r.nextPath));
    return r.store;
}

void StateManager::resetInstance(const QString &path)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // Drops only the registry's reference; the old store, and with it the connection, is destroyed
    // here only if no caller still holds a shared_ptr to it.
    r.store.reset();
    r.nextPath = path;
}

QString StateManager::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + kFileName;
}

StateManager::StateManager(const QString &path)
    : path_(path)
    , database_(std::make_unique<QSqlDatabase>())
{
    if (QSqlDatabase::isDriverAvailable(kDriver))
        *database_ = QSqlDatabase::addDatabase(kDriver, kConnectionName);
    database_->setDatabaseName(path_);
    // A file that cannot be opened is reported by the first operation's open().
    database_->open();
    {
        // The queries live in this block so they are destroyed before close() at the end of the
        // constructor.
        QSqlQuery create(*database_);
        if (!create.exec(kCreateSerialTable))
            logFailure(create, kCreateSerialTable);
        if (!create.exec(kCreateChangesTable))
            logFailure(create, kCreateChangesTable);

        QSqlQuery check(*database_);
        check.exec(kSeedCheck);
        // No row for id 0 means a new or emptied file; seeding it with zeros makes every later
        // write a replacement of that one row.
        if (!check.next()) {
            qInfo() << "Initialize serial/updates";
            QSqlQuery seed(*database_);
            seed.exec(kSeed);
        }
    }
    close();
}

StateManager::~StateManager()
{
    // The handle goes first, or Qt reports the connection as still in use.
    database_.reset();
    QSqlDatabase::removeDatabase(kConnectionName);
}

void StateManager::open()
{
    if (!database_->open())
        qFatal("Failed to open state database");
}

void StateManager::close()
{
    database_->close();
}

QVariant StateManager::readFirst(const QString &statement)
{
    open();
    QVariant value;
    {
        QSqlQuery query(*database_);
        query.exec(statement);
        logFailure(query, statement);
        value = firstValue(query);
    }
    close();
    return value;
}

quint64 StateManager::getSerial()
{
    const QVariant value = readFirst(kGetSerial);
    // An invalid value (no row, or a failed query whose error was just logged) gives
    // kSerialWhenMissing.
    return value.isValid() ? fromStored(value) : kSerialWhenMissing;
}

qint64 StateManager::getLastJobUpdate()
{
    // An invalid QVariant converts to 0, so a missing row reads as position 0.
    return readFirst(kGetLastJobUpdate).toLongLong();
}

qint64 StateManager::getLastWorkerUpdate()
{
    return readFirst(kGetLastWorkerUpdate).toLongLong();
}

void StateManager::setSerial(quint64 serial)
{
    open();
    // QString::arg fills %1, %2 and %3 in turn; with serial 7 and positions 100 and 200 the
    // statement inserts (0, 7, 100, 200), and the ON CONFLICT REPLACE key swaps it in for the old
    // row 0.
    const QString statement =
        kSetSerial.arg(toStored(serial)).arg(lastJobUpdate_).arg(lastWorkerUpdate_);
    {
        QSqlQuery query(*database_);
        query.exec(statement);
        logFailure(query, statement);
    }
    close();
}

void StateManager::setLastJobUpdate(qint64 value)
{
    lastJobUpdate_ = value;
}

void StateManager::setLastWorkerUpdate(qint64 value)
{
    lastWorkerUpdate_ = value;
}

void StateManager::addChange(const type::NetworkMessage &message)
{
    // One time stamp for the whole message, used for both item_last_update and time.
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    struct Row {
        QString statement;
        QString item;
        QString value;
    };
    QList<Row> rows;
    rows.reserve(message.elements.size());
    // QMap iterates in ascending key order.
    for (auto it = message.elements.cbegin(); it != message.elements.cend(); ++it) {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << it.value();
        }
        // arg replaces the lowest-numbered markers first, so serial goes to %1, type to %2 and now
        // to %5 and %6; the two ? markers are left for the bound key and value.
        const QString statement =
            kAddChange.arg(toStored(message.serial)).arg(message.type).arg(now).arg(now);
        // Base64 output is pure ASCII, so fromLatin1 holds it losslessly and getChanges can
        // reverse it with toLatin1.
        rows.append({statement, it.key(), QString::fromLatin1(qCompress(bytes, 9).toBase64())});
    }

    // All rows are built before the connection opens, so it stays open only for the inserts.
    open();
    for (const Row &row : std::as_const(rows)) {
        QSqlQuery query(*database_);
        // A failed prepare skips the insert; logFailure then reports the prepare error.
        if (query.prepare(row.statement)) {
            query.addBindValue(row.item);
            query.addBindValue(row.value);
            query.exec();
        }
        logFailure(query, row.statement);
    }
    close();
}

QList<Change> StateManager::getChanges()
{
    QList<Change> changes;
    open();
    {
        QSqlQuery query(*database_);
        query.exec(kGetChanges);
        logFailure(query, kGetChanges);
        while (query.next()) {
            Change change;
            change.message = fromStored(query.value(0));
            change.type = query.value(1).toInt();
            change.item = query.value(2).toString();
            // Reverses addChange: Base64 decoding, then qUncompress, leaving the element entry's
            // stream form.
            change.value = qUncompress(QByteArray::fromBase64(query.value(3).toString().toLatin1()));
            change.itemLastUpdate = query.value(4).toInt();
            change.time = query.value(5).toInt();
            changes.append(change);
        }
    }
    close();
    return changes;
}

} // namespace state
