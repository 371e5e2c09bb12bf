#include "log_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageLogContext>
#include <QMutexLocker>

#include <utility>

namespace {

// The log this thread is writing into right now, if any. A message reaching
// the same log again on this thread comes from inside its own body (Qt
// reporting on the file operations through the installed handler); taking
// the lock again would deadlock.
thread_local const RotatingLogFile *t_writing = nullptr;

// A file operation that keeps warning on every attempt must not keep the
// re-entry queue filling forever.
constexpr int kMaxPendingRounds = 16;

QString levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QString();
    case QtInfoMsg:
        return QStringLiteral("INFO:");
    case QtWarningMsg:
        return QStringLiteral("WARNING:");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL:");
    case QtFatalMsg:
        return QStringLiteral("FATAL:");
    }
    return QString();
}

} // namespace

RotatingLogFile::RotatingLogFile(const QString &path, qint64 maxSize, int maxFiles, Clock clock)
    : m_path(path)
    , m_maxSize(maxSize)
    , m_maxFiles(maxFiles)
    , m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime))
{
}

QString RotatingLogFile::lineFor(QtMsgType type, const QString &text) const
{
    const QDateTime now = m_clock();
    // Concatenated, not QString::arg: a "%1" in the text must stay as it is.
    return now.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ')
        + now.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(' ') + levelWord(type)
        + QLatin1Char(' ') + text + QLatin1Char('\n');
}

void RotatingLogFile::write(QtMsgType type, const QString &text)
{
    if (m_maxFiles < 1)
        return;

    if (t_writing == this) {
        // We hold m_mutex further up this thread's stack; the outer call
        // writes the line before it lets go.
        m_pending.append(lineFor(type, text));
        return;
    }

    QMutexLocker locker(&m_mutex);
    const RotatingLogFile *const outer = t_writing;
    t_writing = this;

    writeLocked(lineFor(type, text));
    for (int round = 0; round < kMaxPendingRounds && !m_pending.isEmpty(); ++round) {
        const QStringList lines = std::exchange(m_pending, {});
        for (const QString &line : lines)
            writeLocked(line);
    }
    m_pending.clear();

    t_writing = outer;
}

void RotatingLogFile::writeLocked(const QString &line)
{
    if (m_maxFiles != 1 && QFileInfo(m_path).size() > m_maxSize)
        rotateLocked(m_clock());

    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.write(line.toUtf8());
    file.close();
}

void RotatingLogFile::rotateLocked(const QDateTime &now)
{
    const QFileInfo live(m_path);
    const QString dirPath = live.absolutePath();
    const QString base = live.completeBaseName();

    const QString rotated = dirPath + QLatin1Char('/') + base + QLatin1Char('_')
        + now.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_')
        + now.toString(QStringLiteral("HHmmss")) + QStringLiteral(".log");
    // Fails when this second already has a rotated file: the live file then
    // grows on until a later second.
    QFile::rename(m_path, rotated);

    const QDir dir(dirPath);
    const QFileInfoList kept = dir.entryInfoList({base + QStringLiteral("_*_*.log")},
                                                 QDir::Files | QDir::Writable, QDir::Name);
    const qsizetype count = kept.size();
    if (count < m_maxFiles)
        return;
    // Names carry the date and time, so ascending order is oldest first.
    const qsizetype excess = count + 1 - m_maxFiles;
    for (qsizetype i = 0; i < excess; ++i)
        QFile::remove(kept.at(i).absoluteFilePath());
}

void proxyMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Never destroyed: Qt and other static destructors may still log after
    // exit has begun, and must not reach a destroyed log.
    static RotatingLogFile &log = *new RotatingLogFile(
        QStringLiteral("/var/log/varnholdlog"), 10485760, 5);
    log.write(type, text);
}
