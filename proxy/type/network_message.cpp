/*
 * Streams ElementEntry and NetworkMessage: the writers use Qt's own container operators, while the
 * readers go through the bounded stream readers, so a bad count cannot force large allocations.
 */
#include "network_message.h"

#include "stream_util.h"
#include "zarn_job.h"
#include "zarn_worker.h"

#include <QDataStream>

namespace type {

QDataStream &operator<<(QDataStream &out, const ElementEntry &entry)
{
    out << entry.kind << entry.row;
    // With no element, the entry ends after its row.
    if (!entry.element)
        return out;
    if (const ZarnJob *job = entry.element->asJob())
        return out << *job;
    if (const ZarnWorker *worker = entry.element->asWorker())
        return out << *worker;
    return out;
}

QDataStream &operator>>(QDataStream &in, ElementEntry &entry)
{
    in >> entry.kind;
    stream::readMap(in, entry.row);
    // Nothing is allocated once the row has failed to read.
    if (in.status() != QDataStream::Ok)
        return in;
    // An existing element is filled as whatever class it is, regardless of kind.
    if (!entry.element) {
        if (entry.kind == ElementEntry::Job)
            entry.element = std::make_shared<ZarnJob>();
        else if (entry.kind == ElementEntry::Worker)
            entry.element = std::make_shared<ZarnWorker>();
        else
            return in;
    }
    if (ZarnJob *job = entry.element->asJob())
        return in >> *job;
    if (ZarnWorker *worker = entry.element->asWorker())
        return in >> *worker;
    return in;
}

QDataStream &operator<<(QDataStream &out, const NetworkMessage &message)
{
    return out << message.serial << message.type << message.elements << message.values;
}

QDataStream &operator>>(QDataStream &in, NetworkMessage &message)
{
    in >> message.serial >> message.type;
    // The element map and the value list are read with the bounded readers, each clearing its
    // container on failure.
    stream::readMap(in, message.elements);
    return stream::readList(in, message.values);
}

} // namespace type
