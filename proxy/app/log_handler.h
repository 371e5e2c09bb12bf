#pragma once
// The proxy's log: every Qt message of the process becomes one UTF-8 line
//   "yyyy/MM/dd HH:mm:ss.zzz LEVEL TEXT\n"
// where LEVEL is "" (debug), "INFO:", "WARNING:", "CRITICAL:" or "FATAL:" and
// TEXT is the message as given (no "%" expansion, no context). A debug line
// therefore has two blanks between time and text.
//
// Rotation, checked before each line: when the live file is larger than the
// size limit it is renamed to "DIR/BASE_yyyyMMdd_HHmmss.log" (BASE being the
// live file's complete base name), and of the writable "BASE_*_*.log" files
// in DIR the oldest by name are deleted so that maxFiles - 1 remain. A rename
// that fails (a rotation earlier in the same second) leaves the live file to
// grow until the next message in a later second. maxFiles == 1 never
// rotates; maxFiles < 1 writes nothing. Failures to open, rename or delete
// are silent: the log has nowhere else to report them.

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QMessageLogContext;

class RotatingLogFile {
public:
    using Clock = std::function<QDateTime()>;

    // `clock` gives the time stamped on lines and rotated names; an empty one
    // means QDateTime::currentDateTime. It is called with the lock held.
    RotatingLogFile(const QString &path, qint64 maxSize, int maxFiles, Clock clock = {});

    // Appends one line for `text`, rotating first when due. Safe from any
    // thread. A message logged from inside this call on the same thread (Qt
    // warning while the file is handled, with this object behind the
    // installed handler) is written right after the current line, not lost.
    void write(QtMsgType type, const QString &text);

private:
    Q_DISABLE_COPY(RotatingLogFile)

    void writeLocked(const QString &line);
    void rotateLocked(const QDateTime &now);
    QString lineFor(QtMsgType type, const QString &text) const;

    const QString m_path;
    const qint64 m_maxSize;
    const int m_maxFiles;
    const Clock m_clock;

    QMutex m_mutex; // covers size check, rotation and append, and m_pending
    QStringList m_pending; // lines logged re-entrantly by the thread holding m_mutex
};

// The process's Qt message handler: "/var/log/varnholdlog", rotated above
// 10485760 bytes, 5 files kept (the live one included).
void proxyMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);
