/*
 * Keeps one process-wide list of Qt message texts behind a mutex. Constructing a capture clears
 * the list and installs the handler, and destroying it puts back the handler that was active
 * before. lines() and count() read the list under the same lock.
 */
#include "message_capture.h"

#include <QMutexLocker>

namespace {
QMutex capturedLock;
QStringList captured;
} // namespace

MessageCapture::MessageCapture()
{
    {
        QMutexLocker lock(&capturedLock);
        captured.clear();
    }
    previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previous);
}

void MessageCapture::handler(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&capturedLock);
    captured.append(text);
}

QStringList MessageCapture::lines() const
{
    QMutexLocker lock(&capturedLock);
    return captured;
}

int MessageCapture::count(const QString &text) const
{
    QMutexLocker lock(&capturedLock);
    int n = 0;
    for (const QString &line : std::as_const(captured))
        n += line.contains(text) ? 1 : 0;
    return n;
}
