// Stream forms of the change messages and their records, locked byte for byte.
// The goldens spell the forms out (big-endian; QString = byte length + UTF-16,
// null = ff ff ff ff; QDateTime = julian day (64) + ms of day (32) + spec
// byte; QVariant = type id (32) + null flag byte + value), so a change in
// field order, a field that starts or stops travelling, or a different Qt
// stream version shows up here first.

#include "type/network_message.h"
#include "type/zarn_job.h"
#include "type/zarn_worker.h"

#include <QDataStream>
#include <QIODevice>
#include <gtest/gtest.h>

namespace {

using namespace type;

// 66 bytes
const char *const kWorkInfo =
    "00 00 00 02 00 77 00 00 00 02 00 68 00 00 00 02 00 64 00 00 00 02 00 72 "
    "00 00 00 02 00 73 00 00 00 00 00 25 68 5a 00 a8 88 8e 01 00 00 00 00 00 "
    "25 8a d2 05 26 58 17 01 00 00 00 01 00 00 00 02 01 00 ";

// 50 bytes
const char *const kSubjobInfo =
    "00 00 00 02 00 68 00 00 00 02 00 61 00 00 00 02 00 73 00 00 00 00 00 25 "
    "68 5a 00 a8 88 8e 01 00 00 00 00 00 25 8a d2 05 26 58 17 01 00 00 00 03 "
    "00 01 ";

// 32 bytes
const char *const kCallbackInfo =
    "00 00 00 02 00 72 00 00 00 02 00 74 00 00 00 02 00 63 00 00 00 02 00 6c "
    "00 00 00 04 00 00 00 05 ";

// 16 bytes
const char *const kPackageEntry =
    "00 00 00 02 00 6e 00 00 00 02 00 76 00 00 00 06 ";

// 569 bytes
const char *const kFullJob =
    "00 00 00 07 00 00 00 01 00 00 00 02 00 77 00 00 00 02 00 68 00 00 00 02 "
    "00 64 00 00 00 02 00 72 00 00 00 02 00 73 00 00 00 00 00 25 68 5a 00 a8 "
    "88 8e 01 00 00 00 00 00 25 8a d2 05 26 58 17 01 00 00 00 01 00 00 00 02 "
    "01 00 00 00 00 01 00 00 00 02 00 68 00 00 00 02 00 61 00 00 00 02 00 73 "
    "00 00 00 00 00 25 68 5a 00 a8 88 8e 01 00 00 00 00 00 25 8a d2 05 26 58 "
    "17 01 00 00 00 03 00 01 00 00 00 01 00 00 00 02 00 72 00 00 00 02 00 74 "
    "00 00 00 02 00 63 00 00 00 02 00 6c 00 00 00 04 00 00 00 05 00 00 00 01 "
    "00 00 00 02 00 6b 00 00 00 02 00 76 00 00 00 01 00 00 00 02 00 6e 00 00 "
    "00 02 00 76 00 00 00 06 00 00 00 01 00 00 00 02 00 61 00 00 00 01 00 00 "
    "00 02 00 62 00 00 00 01 00 00 00 02 00 63 00 00 00 01 00 00 00 02 00 64 "
    "00 00 00 02 00 41 00 00 00 02 00 42 00 00 00 02 00 43 00 00 00 02 00 44 "
    "00 00 00 02 00 45 00 00 00 02 00 46 00 00 00 02 00 47 00 00 00 02 00 48 "
    "00 00 00 02 00 49 00 00 00 02 00 4a 00 00 00 02 00 4b 00 00 00 02 00 4c "
    "00 00 00 02 00 4d 00 00 00 02 00 4e 00 00 00 02 00 4f 00 00 00 02 00 50 "
    "00 00 00 02 00 51 00 00 00 02 00 52 00 00 00 02 00 53 00 00 00 01 00 00 "
    "00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 07 00 00 "
    "00 08 00 00 00 09 00 00 00 0a 00 00 00 0b 00 00 00 0c 00 00 00 0d 00 00 "
    "00 0e 00 00 00 0f 00 00 00 10 00 00 00 11 00 00 00 12 00 00 00 13 00 00 "
    "00 14 00 00 00 15 00 00 00 16 00 00 00 17 00 00 00 18 00 00 00 19 00 00 "
    "00 1a 00 00 00 1b 00 00 00 1c 00 00 00 1d 00 00 00 1e 00 00 00 00 00 25 "
    "68 5a 00 a8 88 8e 01 00 00 00 00 00 25 8a d2 05 26 58 17 01 00 00 00 10 "
    "00 00 00 00 00 00 25 68 5a 00 a8 88 8e 01 00 00 00 0a 00 00 00 00 04 00 "
    "2d 00 2d 00 00 00 10 00 00 00 00 00 00 25 8a d2 05 26 58 17 01 00 00 00 "
    "1f 00 00 00 20 00 00 00 21 00 00 00 22 00 00 00 23 ";

// 256 bytes
const char *const kFullWorker =
    "00 00 00 01 00 00 00 02 00 68 00 00 00 02 00 61 00 00 00 02 00 73 00 00 "
    "00 00 00 25 68 5a 00 a8 88 8e 01 00 00 00 00 00 25 8a d2 05 26 58 17 01 "
    "00 00 00 03 00 01 00 00 00 01 00 00 00 06 00 67 00 70 00 75 00 00 00 02 "
    "00 32 00 00 00 01 00 00 00 04 00 6f 00 73 00 00 00 0a 00 6c 00 69 00 6e "
    "00 75 00 78 00 00 00 01 00 00 00 0c 00 72 00 65 00 6e 00 64 00 65 00 72 "
    "00 00 00 02 00 61 00 00 00 02 00 62 00 00 00 02 00 63 00 00 00 02 00 64 "
    "00 00 00 02 00 65 00 00 00 02 00 66 00 00 00 02 00 67 00 00 00 02 00 68 "
    "00 00 00 02 00 69 00 00 00 02 00 6a 00 00 00 02 00 6b 00 00 00 02 00 6c "
    "00 00 00 02 00 6d 00 00 00 02 00 6e 00 00 00 02 00 6f 00 00 00 02 00 70 "
    "00 00 00 02 00 71 00 00 00 02 00 72 00 00 00 08 00 00 00 02 00 00 10 00 "
    "00 00 00 07 00 00 00 05 00 00 00 04 00 34 00 32 ";

// 297 bytes
const char *const kDefaultJob =
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff ff ff ff ff ff ff ff "
    "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff "
    "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff "
    "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 00 00 00 "
    "00 00 00 00 ff ff ff ff 00 80 00 00 00 00 00 00 00 ff ff ff ff 00 00 00 "
    "00 00 01 00 00 00 00 01 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 ";

// 605 bytes
const char *const kJobEntry =
    "00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 02 00 00 00 00 0a 00 00 00 "
    "02 00 00 00 0a 00 00 00 00 02 00 78 00 00 00 07 00 00 00 01 00 00 00 02 "
    "00 77 00 00 00 02 00 68 00 00 00 02 00 64 00 00 00 02 00 72 00 00 00 02 "
    "00 73 00 00 00 00 00 25 68 5a 00 a8 88 8e 01 00 00 00 00 00 25 8a d2 05 "
    "26 58 17 01 00 00 00 01 00 00 00 02 01 00 00 00 00 01 00 00 00 02 00 68 "
    "00 00 00 02 00 61 00 00 00 02 00 73 00 00 00 00 00 25 68 5a 00 a8 88 8e "
    "01 00 00 00 00 00 25 8a d2 05 26 58 17 01 00 00 00 03 00 01 00 00 00 01 "
    "00 00 00 02 00 72 00 00 00 02 00 74 00 00 00 02 00 63 00 00 00 02 00 6c "
    "00 00 00 04 00 00 00 05 00 00 00 01 00 00 00 02 00 6b 00 00 00 02 00 76 "
    "00 00 00 01 00 00 00 02 00 6e 00 00 00 02 00 76 00 00 00 06 00 00 00 01 "
    "00 00 00 02 00 61 00 00 00 01 00 00 00 02 00 62 00 00 00 01 00 00 00 02 "
    "00 63 00 00 00 01 00 00 00 02 00 64 00 00 00 02 00 41 00 00 00 02 00 42 "
    "00 00 00 02 00 43 00 00 00 02 00 44 00 00 00 02 00 45 00 00 00 02 00 46 "
    "00 00 00 02 00 47 00 00 00 02 00 48 00 00 00 02 00 49 00 00 00 02 00 4a "
    "00 00 00 02 00 4b 00 00 00 02 00 4c 00 00 00 02 00 4d 00 00 00 02 00 4e "
    "00 00 00 02 00 4f 00 00 00 02 00 50 00 00 00 02 00 51 00 00 00 02 00 52 "
    "00 00 00 02 00 53 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 "
    "00 05 00 00 00 06 00 00 00 07 00 00 00 08 00 00 00 09 00 00 00 0a 00 00 "
    "00 0b 00 00 00 0c 00 00 00 0d 00 00 00 0e 00 00 00 0f 00 00 00 10 00 00 "
    "00 11 00 00 00 12 00 00 00 13 00 00 00 14 00 00 00 15 00 00 00 16 00 00 "
    "00 17 00 00 00 18 00 00 00 19 00 00 00 1a 00 00 00 1b 00 00 00 1c 00 00 "
    "00 1d 00 00 00 1e 00 00 00 00 00 25 68 5a 00 a8 88 8e 01 00 00 00 00 00 "
    "25 8a d2 05 26 58 17 01 00 00 00 10 00 00 00 00 00 00 25 68 5a 00 a8 88 "
    "8e 01 00 00 00 0a 00 00 00 00 04 00 2d 00 2d 00 00 00 10 00 00 00 00 00 "
    "00 25 8a d2 05 26 58 17 01 00 00 00 1f 00 00 00 20 00 00 00 21 00 00 00 "
    "22 00 00 00 23 ";

// 38 bytes
const char *const kRemovedJobsMessage =
    "00 00 00 00 00 00 03 e9 00 00 00 01 00 00 00 00 00 00 00 02 00 00 00 02 "
    "00 00 00 00 2a 00 00 00 02 00 00 00 00 2b ";

// 298 bytes
const char *const kWorkersUpdatedMessage =
    "00 00 00 00 00 00 00 05 00 00 00 02 00 00 00 01 00 00 00 0a 00 6e 00 6f "
    "00 64 00 65 00 31 00 00 00 02 00 00 00 00 00 00 00 01 00 00 00 02 00 68 "
    "00 00 00 02 00 61 00 00 00 02 00 73 00 00 00 00 00 25 68 5a 00 a8 88 8e "
    "01 00 00 00 00 00 25 8a d2 05 26 58 17 01 00 00 00 03 00 01 00 00 00 01 "
    "00 00 00 06 00 67 00 70 00 75 00 00 00 02 00 32 00 00 00 01 00 00 00 04 "
    "00 6f 00 73 00 00 00 0a 00 6c 00 69 00 6e 00 75 00 78 00 00 00 01 00 00 "
    "00 0c 00 72 00 65 00 6e 00 64 00 65 00 72 00 00 00 02 00 61 00 00 00 02 "
    "00 62 00 00 00 02 00 63 00 00 00 02 00 64 00 00 00 02 00 65 00 00 00 02 "
    "00 66 00 00 00 02 00 67 00 00 00 02 00 68 00 00 00 02 00 69 00 00 00 02 "
    "00 6a 00 00 00 02 00 6b 00 00 00 02 00 6c 00 00 00 02 00 6d 00 00 00 02 "
    "00 6e 00 00 00 02 00 6f 00 00 00 02 00 70 00 00 00 02 00 71 00 00 00 02 "
    "00 72 00 00 00 08 00 00 00 02 00 00 10 00 00 00 00 07 00 00 00 05 00 00 "
    "00 04 00 34 00 32 00 00 00 00 ";

// Both instants are fixed and in UTC, so the date-time bytes in the goldens do not depend on the
// machine's time zone; the 6 and 999 milliseconds keep the millisecond-of-day field from being
// zero.
const QDateTime kT1(QDate(2000, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
const QDateTime kT2(QDate(2024, 2, 29), QTime(23, 59, 58, 999), Qt::UTC);

// Streams one value through a write-only QDataStream left at its default version and byte order,
// the setup every golden in this file depends on.
template <typename T>
QByteArray bytesOf(const T &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

// Space-separated lowercase hex, so a failing EXPECT_EQ prints both sides as byte dumps that line
// up with the literals.
std::string hex(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

// Normalises a golden literal: fromHex skips the spaces, including the trailing one, and
// re-encoding through hex() makes it comparable, string for string, with the streamed bytes.
std::string golden(const char *literal)
{
    return hex(QByteArray::fromHex(literal));
}

// Every field gets a distinct value, including those the stream form leaves out, so kWorkInfo
// shows both the order of what travels and that the rest writes nothing.
WorkInfo fullWork()
{
    WorkInfo w;
    w.name = "w", w.host = "h", w.data = "d", w.result = "r", w.status = "s";
    w.timeStart = kT1, w.timeComplete = kT2;
    // isDone and isComplete differ, so swapping the two flags in the stream would change the
    // bytes.
    w.id = 1, w.subId = 2, w.isDone = true, w.isComplete = false;
    // Not streamed.
    w.address = "10.0.0.1", w.macAddress = "00:11", w.dependency = "dep", w.label = "lbl";
    w.lastUpdate = kT2, w.pid = 99, w.timeCumulative = 98;
    return w;
}

SubjobInfo fullSubjob()
{
    SubjobInfo s;
    s.host = "h", s.allocations = "a", s.status = "s";
    s.timeStart = kT1, s.timeComplete = kT2;
    // The flags are the reverse of fullWork's, so between the two goldens each flag position is
    // seen both set and clear.
    s.id = 3, s.isDone = false, s.isComplete = true;
    // Not streamed.
    s.address = "x", s.macAddress = "y", s.data = "z", s.result = "q", s.lastUpdate = kT1;
    s.pid = 9, s.seq = 8, s.count = 7, s.timeCumulative = 6, s.allocatedProcessors = 5;
    return s;
}

// The 32 bytes of kCallbackInfo are four one-character strings of 6 bytes each plus two 4-byte
// integers, so all six fields travel.
CallbackInfo fullCallback()
{
    CallbackInfo c;
    c.ready = "r", c.triggers = "t", c.code = "c", c.language = "l", c.id = 4, c.count = 5;
    return c;
}

// The nested child is set only to show it is not written: kPackageEntry's 16 bytes are two
// one-character strings of 6 bytes each (4-byte length plus one UTF-16 unit) and a 4-byte type.
PackageEntry fullPackage()
{
    PackageEntry p;
    p.name = "n", p.value = "v", p.type = 6;
    p.children = {PackageEntry{{}, "child", "c", 1}};
    return p;
}

// Fills the fifteen counters with consecutive numbers from first, in the listed order, so a
// reordered or missing counter shifts every later value; countingTally(16) ends with total = 16 +
// 14 = 30.
TodoTally countingTally(qint32 first)
{
    TodoTally t;
    for (qint32 *c : {&t.assigned, &t.active, &t.done, &t.complete, &t.failed, &t.killed,
                      &t.blocked, &t.waiting, &t.suspended, &t.pending, &t.running, &t.warning,
                      &t.badlogin, &t.unknown, &t.total})
        *c = first++;
    return t;
}

// A job with every streamed field set to a value found nowhere else in it; it backs kFullJob,
// kJobEntry and the round trips.
std::shared_ptr<ZarnJob> fullJob()
{
    auto j = std::make_shared<ZarnJob>();
    j->id = 7;
    j->works = {fullWork()};
    j->subjobs = {fullSubjob()};
    j->callbacks = {fullCallback()};
    j->reservations = {{"k", "v"}};
    j->packages = {fullPackage()};
    j->hosts = {"a"}, j->groups = {"b"}, j->omithosts = {"c"}, j->omitgroups = {"d"};
    // The nineteen string fields get the letters A to S in this order, so a field that moves in
    // the stream changes which letter lands where in the golden.
    QString *strings[] = {&j->name,        &j->username,    &j->reason,      &j->range,
                          &j->prototype,   &j->cluster,     &j->status,      &j->prodClient,
                          &j->prodShow,    &j->prodSeq,     &j->prodShot,    &j->prodDept,
                          &j->prodCustom1, &j->prodCustom2, &j->prodCustom3, &j->prodCustom4,
                          &j->prodCustom5, &j->requirements, &j->restrictions};
    char letter = 'A';
    for (QString *s : strings)
        *s = QString(QChar(letter++));
    j->todoTally = countingTally(1);
    j->cpusTally = countingTally(16);
    j->timeSubmit = kT1;
    j->lastUpdate = kT2;
    j->timeStart = kT1;
    // timeComplete holds a string rather than a date, so a variant carrying a QString is covered
    // as well as date-time fields.
    j->timeComplete = QString("--");
    j->eta = kT2;
    // 31 to 35 continue after cpusTally's last counter (30), keeping every integer in the golden
    // distinct.
    j->pgrp = 31, j->priority = 32, j->cpus = 33, j->maxCpus = 34, j->todo = 35;
    return j;
}

// Worker counterpart of fullJob: every field set, with the ones marked below as not streamed among
// them.
std::shared_ptr<ZarnWorker> fullWorker()
{
    auto w = std::make_shared<ZarnWorker>();
    w->subjobs = {fullSubjob()};
    w->resources = {{"gpu", "2"}};
    w->properties = {{"os", "linux"}};
    w->jobTypes = {"render"};
    // Eighteen strings get a to r; name comes first, so the worker's key reads back as "a".
    QString *strings[] = {&w->name,     &w->state,           &w->os,          &w->processors,
                          &w->runningSubjobs, &w->description, &w->cluster,   &w->groups,
                          &w->restrictions,   &w->locks,       &w->reason,    &w->stats,
                          &w->address,        &w->macAddress,  &w->flags,     &w->versionText,
                          &w->versionExtra,   &w->licenseProvider};
    char letter = 'a';
    for (QString *s : strings)
        *s = QString(QChar(letter++));
    // memorySecond travels while memoryFirst does not; the round trip reads them back as 4096 and
    // 0.
    w->cores = 8, w->coresExtra = 2, w->memorySecond = 4096, w->versionMajor = 7;
    w->versionMinor = 5, w->versionBuild = "42";
    // Not streamed.
    w->memoryFirst = 1024, w->id = 77, w->lastUpdate = kT1;
    return w;
}

// A job entry whose row holds an int and a string variant, so kJobEntry covers the row map with
// two value types before the job record.
ElementEntry jobEntry()
{
    ElementEntry e;
    e.kind = ElementEntry::Job;
    e.row = {{1, 10}, {2, QString("x")}};
    e.element = fullJob();
    return e;
}

// The row is left empty, so an empty map is written before the worker record.
ElementEntry workerEntry()
{
    ElementEntry e;
    e.kind = ElementEntry::Worker;
    e.element = fullWorker();
    return e;
}

// Each case streams one value and compares its hex with a golden; the text after << names the
// failing case, since all cases run inside one test.
TEST(StreamGolden, EveryRecordKind)
{
    NetworkMessage removed;
    removed.serial = 1001;
    removed.type = NetworkMessage::JobsRemoved;
    // Two plain integers and no elements make up kRemovedJobsMessage.
    removed.values = {42, 43};

    NetworkMessage workers;
    workers.serial = 5;
    workers.type = NetworkMessage::WorkersUpdated;
    workers.elements.insert("node1", workerEntry());

    const struct {
        const char *what;
        QByteArray bytes;
        const char *expected;
    } cases[] = {
        {"work info, unstreamed fields set", bytesOf(fullWork()), kWorkInfo},
        {"subjob info, unstreamed fields set", bytesOf(fullSubjob()), kSubjobInfo},
        {"callback info", bytesOf(fullCallback()), kCallbackInfo},
        {"package entry, children dropped", bytesOf(fullPackage()), kPackageEntry},
        {"job, every streamed field set", bytesOf(*fullJob()), kFullJob},
        {"worker, unstreamed fields set", bytesOf(*fullWorker()), kFullWorker},
        {"new job: null strings, invalid variants", bytesOf(ZarnJob()), kDefaultJob},
        {"job entry with a row", bytesOf(jobEntry()), kJobEntry},
        {"jobs removed message", bytesOf(removed), kRemovedJobsMessage},
        {"workers updated message", bytesOf(workers), kWorkersUpdatedMessage},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hex(c.bytes), golden(c.expected)) << c.what;
}

TEST(StreamGolden, TodoTallyIsFifteenCountersInOrder)
{
    QByteArray expected;
    // Builds fifteen 4-byte big-endian integers by hand: for i = 10, number gives "a",
    // rightJustified pads it to "0000000a", and fromHex turns that into 00 00 00 0a.
    for (int i = 1; i <= 15; ++i)
        expected += QByteArray::fromHex(QByteArray::number(i, 16).rightJustified(8, '0'));
    EXPECT_EQ(hex(bytesOf(countingTally(1))), hex(expected));
}

// Streams the job once, then sets only fields that do not travel, a child of a child package among
// them, and requires identical bytes.
TEST(StreamGolden, JobFieldsThatDoNotTravelLeaveNoTrace)
{
    auto job = fullJob();
    const QByteArray plain = bytesOf(*job);
    job->label = "label";
    job->env = {{"PATH", "/bin"}};
    job->dependency = "after 3";
    job->data = "payload";
    job->packages.first().children.append(PackageEntry{{}, "deep", "x", 2});
    EXPECT_EQ(hex(bytesOf(*job)), hex(plain));
}

TEST(StreamGolden, EntryRecordFollowsTheElementClassNotTheKind)
{
    ElementEntry mismatched = workerEntry();
    // The kind now says job while the element is a worker; the writer still writes the worker
    // record after the kind and the empty row.
    mismatched.kind = ElementEntry::Job;
    QByteArray expected;
    QDataStream out(&expected, QIODevice::WriteOnly);
    // Expected bytes written by hand: the kind as qint32, the empty row, then the worker as it
    // streams on its own.
    out << qint32(ElementEntry::Job) << QMap<int, QVariant>() << *fullWorker();
    EXPECT_EQ(hex(bytesOf(mismatched)), hex(expected));

    // With no element at all, only the kind and the row are written and nothing follows the row.
    ElementEntry bare;
    bare.kind = ElementEntry::Worker;
    bare.row = {{3, 1.5}};
    QByteArray rowOnly;
    QDataStream rowOut(&rowOnly, QIODevice::WriteOnly);
    rowOut << qint32(ElementEntry::Worker) << bare.row;
    EXPECT_EQ(hex(bytesOf(bare)), hex(rowOnly));
}

// Reads one T from the bytes. With a status pointer the caller inspects the stream status; without
// one the test also requires that every byte was consumed, which catches a reader that stops short
// of what the writer wrote.
template <typename T>
T readBack(const QByteArray &bytes, QDataStream::Status *status = nullptr)
{
    T value;
    QDataStream in(bytes);
    in >> value;
    if (status)
        *status = in.status();
    else
        EXPECT_TRUE(in.atEnd());
    return value;
}

TEST(StreamRoundTrip, MessageWithJobsWorkersAndValues)
{
    NetworkMessage m;
    // All 64 bits with the top bit set, so a serial written or read as 32 bits, or as a signed
    // value, would not come back equal.
    m.serial = 0xFEDCBA9876543210ULL;
    m.type = NetworkMessage::JobsUpdated;
    m.elements.insert("7", jobEntry());
    m.elements.insert("node1", workerEntry());
    // Values of three types: int, QString and QDateTime.
    m.values = {1, QString("two"), kT1};

    const QByteArray bytes = bytesOf(m);
    const NetworkMessage back = readBack<NetworkMessage>(bytes);
    EXPECT_EQ(back.serial, m.serial);
    EXPECT_EQ(back.type, m.type);
    EXPECT_EQ(back.values, m.values);
    // ASSERT stops the test here if a key is missing, before the lookups below dereference an
    // element that might not be there.
    ASSERT_EQ(back.elements.keys(), m.elements.keys());
    EXPECT_EQ(back.elements["7"].row, m.elements["7"].row);
    // Every streamed field survives: writing the read-back message gives the same bytes.
    EXPECT_EQ(hex(bytesOf(back)), hex(bytes));

    // asJob gives null when the element is not a job, hence the ASSERT before use.
    const ZarnJob *job = back.elements["7"].element->asJob();
    ASSERT_NE(job, nullptr);
    // A job's key is its id, 7 here.
    EXPECT_EQ(job->key(), QVariant(7));
    EXPECT_EQ(job->lastUpdate, kT2);
    EXPECT_EQ(job->timeComplete, QVariant(QString("--")));
    EXPECT_EQ(job->works.first().timeComplete, kT2);
    EXPECT_TRUE(job->works.first().isDone);
    // 30 is the last of the fifteen counters countingTally(16) produced, 16 + 14.
    EXPECT_EQ(job->cpusTally.total, 30);
    // What does not travel comes back empty or 0.
    EXPECT_TRUE(job->label.isNull());
    EXPECT_TRUE(job->env.isEmpty());
    EXPECT_TRUE(job->dependency.isNull() && job->data.isNull());
    EXPECT_TRUE(job->packages.first().children.isEmpty());
    EXPECT_TRUE(job->works.first().address.isNull());
    EXPECT_EQ(job->works.first().pid, 0);

    const ZarnWorker *worker = back.elements["node1"].element->asWorker();
    ASSERT_NE(worker, nullptr);
    // A worker's key is its name, the first letter fullWorker assigned.
    EXPECT_EQ(worker->key(), QVariant(QString("a")));
    EXPECT_EQ(worker->versionBuild, "42");
    EXPECT_EQ(worker->memorySecond, 4096);
    EXPECT_EQ(worker->memoryFirst, 0);
    EXPECT_EQ(worker->id, 0);
    // lastUpdate was kT1 before streaming; reading leaves a default, invalid date-time.
    EXPECT_FALSE(worker->lastUpdate.isValid());
}

TEST(StreamRoundTrip, EntryReaderChoosesTheRecordByKind)
{
    const struct {
        qint32 kind;
        bool job, worker;
    } cases[] = {{ElementEntry::Job, true, false}, {ElementEntry::Worker, false, true}, {1, false, false}, {5, false, false}};
    for (const auto &c : cases) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Kind, then a one-pair row, then a record only for the two element kinds.
        out << c.kind << QMap<int, QVariant>{{1, 2}};
        if (c.job)
            out << ZarnJob();
        if (c.worker)
            out << ZarnWorker();
        const ElementEntry e = readBack<ElementEntry>(bytes);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.row.value(1), QVariant(2));
        // The e.element && part keeps the check valid when no element was created.
        EXPECT_EQ(e.element && e.element->asJob(), c.job) << c.kind;
        EXPECT_EQ(e.element && e.element->asWorker(), c.worker) << c.kind;
    }
}

TEST(StreamRoundTrip, EntryReaderFillsAnElementItAlreadyHolds)
{
    // The kind says job, the held element is a worker: the worker form is read,
    // mirroring the writer.
    ElementEntry written = workerEntry();
    written.kind = ElementEntry::Job;
    ElementEntry entry;
    entry.element = std::make_shared<ZarnWorker>();
    QDataStream in(bytesOf(written));
    in >> entry;
    // atEnd shows that the worker form, not the job form, was consumed in full.
    EXPECT_TRUE(in.atEnd());
    ASSERT_NE(entry.element->asWorker(), nullptr);
    EXPECT_EQ(entry.element->asWorker()->versionBuild, "42");
}

TEST(StreamReader, EveryTruncationFailsCleanly)
{
    NetworkMessage m;
    m.serial = 9;
    m.type = NetworkMessage::WorkersUpdated;
    m.elements.insert("7", jobEntry());
    m.elements.insert("node1", workerEntry());
    m.values = {QString("v")};
    const QByteArray bytes = bytesOf(m);
    // Every strict prefix, from 0 bytes to one short of the whole; the full length is the case
    // that must succeed, covered by the round trip above.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        QDataStream::Status status;
        // Passing status turns off readBack's end check, which a failed read would trip anyway.
        readBack<NetworkMessage>(bytes.left(n), &status);
        EXPECT_NE(status, QDataStream::Ok) << "prefix " << n;
    }
}

TEST(StreamReader, HostileCountsDoNotAllocateAhead)
{
    // Counts of 2^32-2 with a handful of bytes behind them: the readers must
    // stop at the end of the data instead of reserving billions of slots.
    const struct {
        bool entry; // an element entry, else a whole message
        QByteArray bytes;
    } hostile[] = {
        // message: serial, type, element count
        {false, QByteArray::fromHex("0000000000000001 00000000 fffffffe 00000000")},
        // message: no elements, value count, one int variant
        {false, QByteArray::fromHex("0000000000000001 00000001 00000000 fffffffe 00000002 00 00000001")},
        // job entry: kind 0, row count
        {true, QByteArray::fromHex("00000000 fffffffe 00000001")},
        // job entry: empty row, job id, works count
        {true, QByteArray::fromHex("00000000 00000000 00000007 fffffffe")},
    };
    // Only a status other than Ok is required; the hex dump after << identifies which input
    // failed.
    for (const auto &c : hostile) {
        QDataStream::Status status;
        if (c.entry)
            readBack<ElementEntry>(c.bytes, &status);
        else
            readBack<NetworkMessage>(c.bytes, &status);
        EXPECT_NE(status, QDataStream::Ok) << hex(c.bytes);
    }
}

TEST(NetworkMessage, EmptinessIgnoresTypeAndSerial)
{
    NetworkMessage m;
    m.type = 3;
    m.serial = 12;
    // A type and serial on their own do not make the message non-empty.
    EXPECT_TRUE(m.isEmpty());
    m.values = {1};
    EXPECT_FALSE(m.isEmpty());
    // clear() empties values and elements only; the checks at the end show type and serial survive
    // it.
    m.clear();
    EXPECT_TRUE(m.isEmpty());
    // An entry counts as content even when it is default-constructed.
    m.elements.insert("a", ElementEntry());
    EXPECT_FALSE(m.isEmpty());
    m.clear();
    EXPECT_TRUE(m.isEmpty());
    EXPECT_EQ(m.type, 3);
    EXPECT_EQ(m.serial, 12u);
}

} // namespace
