#pragma once
// Collects Qt messages from every thread while in scope, for tests that
// check what the code logs.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    Q_DISABLE_COPY(MessageCapture)

    QStringList lines() const;
    // How many captured lines contain `text`.
    int count(const QString &text) const;

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text);
    QtMessageHandler previous;
};
