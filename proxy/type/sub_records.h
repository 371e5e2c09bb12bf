#pragma once
// Sub-records of the proxy's job and worker records.
//
// Each has a QDataStream form (default stream settings: big-endian, the
// default version of the Qt we build with). Only the fields the clients need
// travel; the others stay in memory and read back empty or 0:
//   WorkInfo:     name host data result status (QString), timeStart
//                 timeComplete (QDateTime), id subId (qint32), isDone
//                 isComplete (bool, one byte each)
//   SubjobInfo:   host allocations status, timeStart timeComplete, id,
//                 isDone isComplete
//   CallbackInfo: ready triggers code language, id count
//   PackageEntry: name value, type (children never travel)
//   TodoTally:    its 15 counters as qint32, in declaration order

#include <QDateTime>
#include <QList>
#include <QString>

class QDataStream;

namespace type {

struct WorkInfo {
    QString name, address, macAddress, host, data, dependency, result, status, label;
    QDateTime timeStart, timeComplete, lastUpdate;
    qint32 id = 0, pid = 0, subId = 0, timeCumulative = 0;
    bool isDone = false, isComplete = false;
};

struct SubjobInfo {
    QString host, allocations, status, address, macAddress, data, result;
    QDateTime timeStart, timeComplete, lastUpdate;
    qint32 id = 0, pid = 0, seq = 0, count = 0, timeCumulative = 0, allocatedProcessors = 0;
    bool isDone = false, isComplete = false;
};

struct CallbackInfo {
    QString ready, triggers, code, language;
    qint32 id = 0, count = 0;
};

struct PackageEntry {
    QList<PackageEntry> children;
    QString name, value;
    qint32 type = 0;
};

// Per-status counters of a job. The data source fills the four sums from the
// eleven single counters (complete .. unknown).
struct TodoTally {
    qint32 assigned = 0, active = 0, done = 0, complete = 0, failed = 0, killed = 0,
           blocked = 0, waiting = 0, suspended = 0, pending = 0, running = 0, warning = 0,
           badlogin = 0, unknown = 0, total = 0;
};

QDataStream &operator<<(QDataStream &out, const WorkInfo &w);
QDataStream &operator>>(QDataStream &in, WorkInfo &w);
QDataStream &operator<<(QDataStream &out, const SubjobInfo &s);
QDataStream &operator>>(QDataStream &in, SubjobInfo &s);
QDataStream &operator<<(QDataStream &out, const CallbackInfo &c);
QDataStream &operator>>(QDataStream &in, CallbackInfo &c);
QDataStream &operator<<(QDataStream &out, const PackageEntry &p);
QDataStream &operator>>(QDataStream &in, PackageEntry &p);
QDataStream &operator<<(QDataStream &out, const TodoTally &t);
QDataStream &operator>>(QDataStream &in, TodoTally &t);

} // namespace type
