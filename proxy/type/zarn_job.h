#pragma once
// The proxy's job record, keyed by the integer job id.
//
// Stream form, in order: id; works, subjobs, callbacks (count + items);
// reservations (map); packages (count + items); hosts groups omithosts
// omitgroups (QStringList); name username reason range prototype cluster
// status prodClient prodShow prodSeq prodShot prodDept prodCustom1..5
// requirements restrictions (19 QStrings); todoTally cpusTally; timeSubmit
// lastUpdate (QDateTime); timeStart timeComplete eta (QVariant); pgrp
// priority cpus maxCpus todo (qint32).
// label, env, dependency and data never travel.

#include "sub_records.h"
#include "zarn_element.h"

#include <QMap>
#include <QStringList>

class QDataStream;

namespace type {

class ZarnJob : public ZarnElement {
public:
    QVariant key() const override { return id; }
    ZarnJob *asJob() override { return this; }

    QList<WorkInfo> works;
    QList<SubjobInfo> subjobs;
    QList<CallbackInfo> callbacks;
    QList<PackageEntry> packages;
    QMap<QString, QString> reservations;
    QMap<QString, QString> env;
    QStringList hosts, groups, omithosts, omitgroups;
    QString name, label, username, reason, range, prototype, cluster, status;
    QString prodClient, prodShow, prodSeq, prodShot, prodDept;
    QString prodCustom1, prodCustom2, prodCustom3, prodCustom4, prodCustom5;
    QString requirements, restrictions;
    QString dependency, data;
    TodoTally todoTally, cpusTally;
    QDateTime timeSubmit;
    // A QDateTime, or the placeholder text "--".
    QVariant timeStart, timeComplete, eta;
    qint32 pgrp = 0, priority = 0, cpus = 0, maxCpus = 0, todo = 0;
};

QDataStream &operator<<(QDataStream &out, const ZarnJob &job);
QDataStream &operator>>(QDataStream &in, ZarnJob &job);

} // namespace type
