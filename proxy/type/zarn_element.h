#pragma once
// Base of the proxy's job and worker records as clients receive them.

#include <QDateTime>
#include <QVariant>

namespace type {

class ZarnJob;
class ZarnWorker;

class ZarnElement {
public:
    virtual ~ZarnElement() = default;

    // The element's identity: the job id as int, or the worker name as QString.
    virtual QVariant key() const = 0;
    // The record as a worker, or null when it is a job (and the reverse).
    virtual ZarnWorker *asWorker() { return nullptr; }
    virtual ZarnJob *asJob() { return nullptr; }
    const ZarnWorker *asWorker() const { return const_cast<ZarnElement *>(this)->asWorker(); }
    const ZarnJob *asJob() const { return const_cast<ZarnElement *>(this)->asJob(); }

    qint32 id = 0;         // the job id; workers leave it 0
    QDateTime lastUpdate;

protected:
    ZarnElement() = default;
    ZarnElement(const ZarnElement &) = default;
    ZarnElement &operator=(const ZarnElement &) = default;
};

} // namespace type
