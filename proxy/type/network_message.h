#pragma once
// One change message of the proxy, and the entries of its element map.
//
// Stream forms (QDataStream, default settings; containers are a quint32 count
// then the items, maps in ascending key order, each entry key then value):
//   ElementEntry:   kind (qint32); row (count, then qint32 key + QVariant);
//                   then the job form if the element is a job, else the
//                   worker form if it is a worker, else nothing. The record
//                   follows the element's class, not `kind`: clients rely on
//                   that.
//   NetworkMessage: serial (quint64); type (qint32); elements (count, then
//                   QString key + ElementEntry); values (QList<QVariant>).
// The readers accept exactly what the writers produce; on short or malformed
// input they stop with the stream's status set and never read past the end.

#include "zarn_element.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

class QDataStream;

namespace type {

struct ElementEntry {
    enum Kind : qint32 { Job = 0, Worker = 2 };

    QMap<int, QVariant> row; // display column -> display value
    // Shared between messages that carry the same record.
    std::shared_ptr<ZarnElement> element;
    qint32 kind = Job;
};

class NetworkMessage {
public:
    enum Type : qint32 { JobsUpdated = 0, JobsRemoved = 1, WorkersUpdated = 2, WorkersRemoved = 3 };

    // True when there is nothing to tell: no elements and no values, whatever
    // the type and serial.
    bool isEmpty() const { return elements.isEmpty() && values.isEmpty(); }
    // Empties elements and values; keeps type and serial.
    void clear()
    {
        elements.clear();
        values.clear();
    }

    qint32 type = JobsUpdated;
    QMap<QString, ElementEntry> elements; // types 0 and 2
    QList<QVariant> values;              // types 1 (job ids, int) and 3 (worker names)
    quint64 serial = 0;                   // 0 until the broadcast server numbers it
};

QDataStream &operator<<(QDataStream &out, const ElementEntry &entry);
// Reads into the entry's element when it holds one; otherwise creates a job
// for kind 0, a worker for kind 2, and reads nothing after the row for any
// other kind.
QDataStream &operator>>(QDataStream &in, ElementEntry &entry);

QDataStream &operator<<(QDataStream &out, const NetworkMessage &message);
QDataStream &operator>>(QDataStream &in, NetworkMessage &message);

} // namespace type
