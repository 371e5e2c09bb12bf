/*
 * Serializes job and worker records to QDataStream and back. Each writer and its reader walk the
 * fields in one fixed order, which the headers spell out, so moving or adding a field on one side
 * only shifts every later field on the other. Reads fill containers through stream::readList and
 * stream::readMap, while writes use QDataStream's own container operators. A read never touches
 * fields outside the stream form, so reading into a reused record keeps their old values.
 */
#include "stream_util.h"
#include "zarn_job.h"
#include "zarn_worker.h"

#include <QDataStream>

namespace type {

QDataStream &operator<<(QDataStream &out, const ZarnJob &j)
{
    // reservations, a map, sits between callbacks and packages, here and in the reader alike.
    out << j.id << j.works << j.subjobs << j.callbacks << j.reservations << j.packages;
    out << j.hosts << j.groups << j.omithosts << j.omitgroups;
    out << j.name << j.username << j.reason << j.range << j.prototype << j.cluster << j.status
        << j.prodClient << j.prodShow << j.prodSeq << j.prodShot << j.prodDept << j.prodCustom1
        << j.prodCustom2 << j.prodCustom3 << j.prodCustom4 << j.prodCustom5 << j.requirements
        << j.restrictions;
    // lastUpdate belongs to ZarnElement but travels only with jobs; workers never send it.
    out << j.todoTally << j.cpusTally << j.timeSubmit << j.lastUpdate;
    out << j.timeStart << j.timeComplete << j.eta;
    return out << j.pgrp << j.priority << j.cpus << j.maxCpus << j.todo;
}

QDataStream &operator>>(QDataStream &in, ZarnJob &j)
{
    using stream::readList;
    using stream::readMap;
    in >> j.id;
    readList(in, j.works);
    readList(in, j.subjobs);
    readList(in, j.callbacks);
    readMap(in, j.reservations);
    readList(in, j.packages);
    readList(in, j.hosts);
    readList(in, j.groups);
    readList(in, j.omithosts);
    readList(in, j.omitgroups);
    in >> j.name >> j.username >> j.reason >> j.range >> j.prototype >> j.cluster >> j.status
        >> j.prodClient >> j.prodShow >> j.prodSeq >> j.prodShot >> j.prodDept >> j.prodCustom1
        >> j.prodCustom2 >> j.prodCustom3 >> j.prodCustom4 >> j.prodCustom5 >> j.requirements
        >> j.restrictions;
    in >> j.todoTally >> j.cpusTally >> j.timeSubmit >> j.lastUpdate;
    in >> j.timeStart >> j.timeComplete >> j.eta;
    return in >> j.pgrp >> j.priority >> j.cpus >> j.maxCpus >> j.todo;
}

QDataStream &operator<<(QDataStream &out, const ZarnWorker &w)
{
    // A worker record opens with its lists and maps, and neither id nor lastUpdate is written.
    out << w.subjobs << w.resources << w.properties << w.jobTypes;
    out << w.name << w.state << w.os << w.processors << w.runningSubjobs << w.description
        << w.cluster << w.groups << w.restrictions << w.locks << w.reason << w.stats << w.address
        << w.macAddress << w.flags << w.versionText << w.versionExtra << w.licenseProvider;
    out << w.cores << w.coresExtra << w.memorySecond << w.versionMajor << w.versionMinor;
    // versionBuild is a QString yet goes after the integers, and the reader takes it last as well.
    return out << w.versionBuild;
}

QDataStream &operator>>(QDataStream &in, ZarnWorker &w)
{
    stream::readList(in, w.subjobs);
    stream::readMap(in, w.resources);
    stream::readMap(in, w.properties);
    stream::readList(in, w.jobTypes);
    in >> w.name >> w.state >> w.os >> w.processors >> w.runningSubjobs >> w.description
        >> w.cluster >> w.groups >> w.restrictions >> w.locks >> w.reason >> w.stats >> w.address
        >> w.macAddress >> w.flags >> w.versionText >> w.versionExtra >> w.licenseProvider;
    in >> w.cores >> w.coresExtra >> w.memorySecond >> w.versionMajor >> w.versionMinor;
    return in >> w.versionBuild;
}

} // namespace type
