#pragma once
// The proxy's persistent state: the last broadcast serial and the farm data
// source's two poll positions, in the SQLite file "zarnState.sqlite" beside
// the executable (connection "zarnState", driver "QSQLITE").
//
// File layout (created when missing):
//   last_message_serial (id INTEGER PRIMARY KEY ON CONFLICT REPLACE, serial,
//                        last_job_update, last_worker_update INTEGER)
//     One row, id 0; every write is a plain INSERT that replaces it.
//   changes (message INTEGER, type INTEGER, item TEXT, new_value TEXT,
//            item_last_update INTEGER, time INTEGER)
//     One row per element of a message; item is the element key, new_value
//     is Base64 of qCompress(level 9) of the element entry's stream form.
//   Serials (serial, message) are quint64 kept as the signed 64-bit integer
//   with the same bits: SQLite has no unsigned type, and a decimal above
//   2^63-1 would be stored as a lossy REAL. Values above 2^63-1 therefore
//   read as negative in other SQLite tools.
//
// The connection is open only while one operation runs. A file that cannot
// be opened ends the process (qFatal "Failed to open state database"); a
// failing statement is logged at critical level and otherwise ignored, so a
// read then answers as if there were no row.
//
// Single-threaded: use it from the main thread only.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QSqlDatabase;

namespace type {
class NetworkMessage;
}

namespace state {

// One row of the changes table.
struct Change {
    quint64 message = 0;   // the message serial
    int type = 0;          // the message type
    QString item;          // the element key
    QByteArray value;      // the element entry's stream form, decompressed
    int itemLastUpdate = 0;
    int time = 0;          // seconds since the Unix epoch
};

class StateManager : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StateManager)

public:
    // Creates the process-wide store on first use.
    static std::shared_ptr<StateManager> instance();
    // Test seam: drops the process-wide store (closing its connection); the
    // next instance() uses `path`, or defaultPath() when `path` is empty.
    // REQUIRES: no other reference to the current store is held, since the
    // next store registers the same connection name.
    static void resetInstance(const QString &path = QString());
    // QCoreApplication::applicationDirPath() + "/zarnState.sqlite".
    static QString defaultPath();

    ~StateManager() override;

    // Stored serial of row 0; 1001 when there is no row (or the read fails).
    quint64 getSerial();
    // Stored poll positions of row 0; 0 when there is no row.
    qint64 getLastJobUpdate();
    qint64 getLastWorkerUpdate();

    // Writes row 0: `serial` and the two in-memory poll positions.
    void setSerial(quint64 serial);
    // In memory only; they reach the file with the next setSerial.
    void setLastJobUpdate(qint64 value);
    void setLastWorkerUpdate(qint64 value);

    // One changes row per element, in ascending key order, all with the
    // same time stamp (now).
    void addChange(const type::NetworkMessage &message);
    // Every changes row, in row order.
    QList<Change> getChanges();

    // Opens the database or ends the process.
    void open();

private:
    explicit StateManager(const QString &path);

    void close();
    // First column of the first row of `statement`, or invalid when none.
    QVariant readFirst(const QString &statement);

    QString path_;
    // Owned; deleted before the connection is removed, so Qt sees no live
    // handle when "zarnState" goes.
    std::unique_ptr<QSqlDatabase> database_;
    qint64 lastJobUpdate_ = 0;
    qint64 lastWorkerUpdate_ = 0;
};

} // namespace state
