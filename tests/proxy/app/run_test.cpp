// The service's start-up and exit paths, each run in a child process: run()
// creates the process's application object and installs its log handler.

#include "app/log_handler.h"
#include "app/run.h"
#include "data/i_data_source.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QString logPath;

void logToTempFile(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    static RotatingLogFile log(logPath, 1 << 20, 2);
    log.write(type, text);
}

class ThrowingSource : public data::IDataSource {
public:
    bool read(QList<type::NetworkMessage> &) override { throw std::runtime_error("farm gone"); }
};

class FinishedSource : public data::IDataSource {
public:
    bool read(QList<type::NetworkMessage> &) override { return true; }
};

class RunTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Forked: the child shares this fixture's paths. This process has no
        // other threads to lose in the fork.
        GTEST_FLAG_SET(death_test_style, "fast");
        ASSERT_TRUE(dir.isValid());
        logPath = dir.filePath("varnholdlog");
        options.messageHandler = logToTempFile;
        options.statePath = dir.filePath("state.sqlite");
        options.webSocketPort = 0;
        options.catchUpPort = 0;
        options.pollIntervalMs = 0;
    }
    QString logText() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int runChild()
    {
        static char name[] = "varnhold";
        static char *argv[] = {name, nullptr};
        return app::run(1, argv, options);
    }

    QTemporaryDir dir;
    app::RunOptions options;
};

TEST_F(RunTest, EscapingExceptionIsLoggedAndExitsWithTwo)
{
    options.makeSource = [] { return std::make_shared<ThrowingSource>(); };
    EXPECT_EXIT(runChild(), testing::ExitedWithCode(2), "");
    const QString log = logText();
    EXPECT_TRUE(log.contains(" CRITICAL: Runtime error: farm gone, exiting...\n")) << log.toStdString();
    // Start-up happened first: the server was up before the loop failed.
    EXPECT_TRUE(log.contains("First serial will be 1")) << log.toStdString();
}

TEST_F(RunTest, FinishedSourceEndsTheServiceCleanly)
{
    options.makeSource = [] { return std::make_shared<FinishedSource>(); };
    EXPECT_EXIT(std::exit(runChild()), testing::ExitedWithCode(0), "");
    EXPECT_FALSE(logText().contains("CRITICAL")) << logText().toStdString();
}

} // namespace
