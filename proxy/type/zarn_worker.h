#pragma once
// The proxy's worker record, keyed by the worker name.
//
// Stream form, in order: subjobs (count + items); resources properties
// (map); jobTypes (QStringList); name state os processors runningSubjobs
// description cluster groups restrictions locks reason stats address
// macAddress flags versionText versionExtra licenseProvider (18 QStrings);
// cores coresExtra memorySecond versionMajor versionMinor (qint32);
// versionBuild (QString), last.
// memoryFirst, id and lastUpdate never travel.

#include "sub_records.h"
#include "zarn_element.h"

#include <QMap>
#include <QStringList>

class QDataStream;

namespace type {

class ZarnWorker : public ZarnElement {
public:
    QVariant key() const override { return name; }
    ZarnWorker *asWorker() override { return this; }

    QList<SubjobInfo> subjobs;
    QMap<QString, QString> resources, properties;
    QStringList jobTypes;
    QString name;
    QString state, os, processors, runningSubjobs, description, cluster, groups, restrictions,
        locks, reason, stats, address, macAddress, flags;
    QString versionText;  // "Unknown" when the host does not tell
    QString versionBuild; // "0" when absent
    QString versionExtra; // "Unknown" when absent
    QString licenseProvider;
    qint32 cores = 0, coresExtra = 0;
    qint32 memorySecond = 0; // second number of the host's memory resource
    qint32 memoryFirst = 0;  // first number; not streamed
    qint32 versionMajor = 0, versionMinor = 0;
};

QDataStream &operator<<(QDataStream &out, const ZarnWorker &worker);
QDataStream &operator>>(QDataStream &in, ZarnWorker &worker);

} // namespace type
