/*
 * Writes and reads the QDataStream forms of the job and worker sub-records. Each reader takes the
 * same fields in the same order as its writer, so a field added to one side must be added to the
 * other at the same position. Fields left out of the stream keep their default values when read.
 */
#include "sub_records.h"

#include <QDataStream>

namespace type {

QDataStream &operator<<(QDataStream &out, const WorkInfo &w)
{
    // Only eleven of WorkInfo's fields travel; address, pid, lastUpdate and the rest stay in
    // memory.
    return out << w.name << w.host << w.data << w.result << w.status << w.timeStart
               << w.timeComplete << w.id << w.subId << w.isDone << w.isComplete;
}

QDataStream &operator>>(QDataStream &in, WorkInfo &w)
{
    return in >> w.name >> w.host >> w.data >> w.result >> w.status >> w.timeStart
              >> w.timeComplete >> w.id >> w.subId >> w.isDone >> w.isComplete;
}

QDataStream &operator<<(QDataStream &out, const SubjobInfo &s)
{
    return out << s.host << s.allocations << s.status << s.timeStart << s.timeComplete << s.id
               << s.isDone << s.isComplete;
}

QDataStream &operator>>(QDataStream &in, SubjobInfo &s)
{
    return in >> s.host >> s.allocations >> s.status >> s.timeStart >> s.timeComplete >> s.id
              >> s.isDone >> s.isComplete;
}

QDataStream &operator<<(QDataStream &out, const CallbackInfo &c)
{
    return out << c.ready << c.triggers << c.code << c.language << c.id << c.count;
}

QDataStream &operator>>(QDataStream &in, CallbackInfo &c)
{
    return in >> c.ready >> c.triggers >> c.code >> c.language >> c.id >> c.count;
}

QDataStream &operator<<(QDataStream &out, const PackageEntry &p)
{
    // children is not written, so an entry that is read back has no children.
    return out << p.name << p.value << p.type;
}

QDataStream &operator>>(QDataStream &in, PackageEntry &p)
{
    return in >> p.name >> p.value >> p.type;
}

namespace {
// The counters in stream order; one table serves the writer and the reader.
template <typename Tally, typename Fn>
void forEachCounter(Tally &t, Fn fn)
{
    // The initializer list fixes the stream order; reordering it changes the wire form for the
    // writer and the reader together.
    for (auto *c : {&t.assigned, &t.active, &t.done, &t.complete, &t.failed, &t.killed,
                    &t.blocked, &t.waiting, &t.suspended, &t.pending, &t.running, &t.warning,
                    &t.badlogin, &t.unknown, &t.total})
        fn(*c);
}
} // namespace

QDataStream &operator<<(QDataStream &out, const TodoTally &t)
{
    forEachCounter(t, [&](const qint32 &c) { out << c; });
    return out;
}

QDataStream &operator>>(QDataStream &in, TodoTally &t)
{
    forEachCounter(t, [&](qint32 &c) { in >> c; });
    return in;
}

} // namespace type
