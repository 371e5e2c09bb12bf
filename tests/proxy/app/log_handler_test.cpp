/*
 * Tests RotatingLogFile, which appends timestamped, level-tagged lines to a live file and renames
 * that file to a stamped name once it has grown past a size limit. The fixture supplies a
 * temporary directory, a clock frozen at `now` with nonzero milliseconds, and helpers that read
 * files or create sized ones. The cases cover the line format, when rotation happens, which
 * rotated files survive, what happens when two rotations fall in one second, and file counts below
 * two. They also cover messages logged from inside a write and many threads writing at once.
 */
#include "app/log_handler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// 10 × 1024 × 1024 bytes, far above anything a case writes, so cases using it never rotate.
constexpr qint64 kRealLimit = 10485760;

class RotatingLogTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The live file has no extension; rotated copies add an underscore, a date_time stamp and
    // ".log".
    QString livePath() const { return m_dir.filePath(QStringLiteral("varnholdlog")); }
    QString rotatedPath(const QString &stamp) const
    {
        return m_dir.filePath(QStringLiteral("varnholdlog_%1.log").arg(stamp));
    }
    QStringList rotatedNames() const
    {
        // The pattern needs two underscores, so neither the live file nor names such as
        // "varnholdlog.log" match. Sorting by name puts the yyyyMMdd_hhmmss stamps in time order.
        return QDir(m_dir.path())
            .entryList({QStringLiteral("varnholdlog_*_*.log")}, QDir::Files, QDir::Name);
    }

    // A clock stuck at `now` until the test moves it.
    RotatingLogFile::Clock fixedClock()
    {
        // Captures `this` rather than the value, so moving `now` later also moves the clock of a
        // log that already exists.
        return [this] { return now; };
    }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        // A missing file reads as empty, the same as an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sparse where the file system allows: only the size matters.
    static void makeFile(const QString &path, qint64 size)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the size is set; the content stays zero bytes.
        ASSERT_TRUE(file.resize(size));
    }

    QTemporaryDir m_dir;
    QDateTime now{QDate(2024, 5, 6), QTime(12, 0, 0, 123)};
};

// ---------------------------------------------------------------- lines ---

TEST_F(RotatingLogTest, LevelWords)
{
    struct Case {
        QtMsgType type;
        const char *line;
    };
    // The debug line has an empty level word, which leaves two spaces between the time and the
    // text.
    const Case cases[] = {
        {QtDebugMsg, "2024/05/06 12:00:00.123  text\n"},
        {QtInfoMsg, "2024/05/06 12:00:00.123 INFO: text\n"},
        {QtWarningMsg, "2024/05/06 12:00:00.123 WARNING: text\n"},
        {QtCriticalMsg, "2024/05/06 12:00:00.123 CRITICAL: text\n"},
        {QtFatalMsg, "2024/05/06 12:00:00.123 FATAL: text\n"},
    };
    RotatingLogFile log(livePath(), kRealLimit, 5, fixedClock());
    QByteArray expected;
    for (const Case &c : cases) {
        log.write(c.type, QStringLiteral("text"));
        expected += c.line;
    }
    EXPECT_EQ(contents(livePath()), expected);
}

TEST_F(RotatingLogTest, TextIsWrittenAsIsInUtf8)
{
    // Texts with % markers show that the message is not run through QString::arg; the null QString
    // gives an empty text, and the last one checks UTF-8 output.
    const QString texts[] = {
        QStringLiteral("%1"),
        QStringLiteral("job %1 of %2 at 100%% %L1"),
        QStringLiteral("%4 %3 %2 %1"),
        QString(),
        QStringLiteral("Grüße ✓ 日本"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Each case shares the fixture directory, so the live file is removed first and holds only
        // its own line.
        QFile::remove(livePath());
        RotatingLogFile log(livePath(), kRealLimit, 5, fixedClock());
        log.write(QtWarningMsg, text);
        EXPECT_EQ(contents(livePath()), "2024/05/06 12:00:00.123 WARNING: " + text.toUtf8() + "\n");
    }
}

TEST_F(RotatingLogTest, RealClockLineFormat)
{
    // No clock is passed, so the real clock stamps the lines and only their shape can be checked.
    RotatingLogFile log(livePath(), kRealLimit, 5);
    log.write(QtInfoMsg, QStringLiteral("hello"));
    log.write(QtDebugMsg, QStringLiteral("there"));
    const QRegularExpression format(QStringLiteral(
        "\\A\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} INFO: hello\\n"
        "\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}  there\\n\\z"));
    const QString written = QString::fromUtf8(contents(livePath()));
    EXPECT_TRUE(format.match(written).hasMatch()) << written.toStdString();
}

TEST_F(RotatingLogTest, AppendsToExistingFile)
{
    {
        QFile file(livePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier\n");
    }
    // The existing content is kept and the new line follows it directly: the file is appended to,
    // with no header.
    RotatingLogFile log(livePath(), kRealLimit, 5, fixedClock());
    log.write(QtInfoMsg, QStringLiteral("later"));
    EXPECT_EQ(contents(livePath()), "earlier\n2024/05/06 12:00:00.123 INFO: later\n");
}

// ------------------------------------------------------------- rotation ---

TEST_F(RotatingLogTest, RotatesOnlyAboveTheLimit)
{
    struct Case {
        qint64 limit;
        qint64 existing; // -1: no live file
        bool rotates;
    };
    // Rotation happens only when the existing size is strictly above the limit. With limit 16, an
    // existing 16 bytes is kept and grows by the 35-byte line to 51, while 17 bytes rotate. A
    // zero-size file never rotates, even with limit 0.
    const Case cases[] = {
        {16, -1, false},
        {16, 0, false},
        {16, 15, false},
        {16, 16, false},
        {16, 17, true},
        {0, 0, false},
        {0, 1, true},
        {kRealLimit, kRealLimit, false},
        {kRealLimit, kRealLimit + 1, true},
    };
    const QByteArray line = "2024/05/06 12:00:00.123 INFO: next\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", existing " << c.existing);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString live = dir.filePath(QStringLiteral("varnholdlog"));
        if (c.existing >= 0)
            makeFile(live, c.existing);

        RotatingLogFile log(live, c.limit, 5, fixedClock());
        log.write(QtInfoMsg, QStringLiteral("next"));

        // The stamp comes from the clock's second, 12:00:00; the milliseconds are dropped.
        const QString rotated = dir.filePath(QStringLiteral("varnholdlog_20240506_120000.log"));
        if (c.rotates) {
            // The rotated file holds exactly the old bytes, and the new message went only to the
            // fresh live file.
            EXPECT_EQ(QFileInfo(rotated).size(), c.existing);
            EXPECT_EQ(contents(live), line); // the new message opens a fresh file
        } else {
            EXPECT_FALSE(QFileInfo::exists(rotated));
            // qMax turns the no-file marker -1 into 0.
            EXPECT_EQ(QFileInfo(live).size(), qMax<qint64>(c.existing, 0) + line.size());
            EXPECT_TRUE(contents(live).endsWith(line));
        }
    }
}

TEST_F(RotatingLogTest, KeepsTheNewestRotatedFiles)
{
    struct Case {
        int existing; // rotated files present before, one per day from 2024-05-01
        int maxFiles;
        QStringList kept;
    };
    const QString fresh = QStringLiteral("varnholdlog_20240506_120000.log");
    // maxFiles counts the live file too, so at most maxFiles - 1 rotated files stay and the oldest
    // names go first. With 4 existing and maxFiles 5, the fresh one makes 5 rotated, so 0501 is
    // removed. With maxFiles 2, only the fresh one remains.
    const Case cases[] = {
        {4, 5,
         {"varnholdlog_20240502_080000.log", "varnholdlog_20240503_080000.log",
          "varnholdlog_20240504_080000.log", fresh}},
        {3, 5,
         {"varnholdlog_20240501_080000.log", "varnholdlog_20240502_080000.log",
          "varnholdlog_20240503_080000.log", fresh}},
        {5, 5,
         {"varnholdlog_20240503_080000.log", "varnholdlog_20240504_080000.log",
          "varnholdlog_20240505_080000.log", fresh}},
        {0, 5, {fresh}},
        {4, 2, {fresh}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.existing << " rotated, maxFiles " << c.maxFiles);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QDir d(dir.path());
        // arg(day, 2, 10, '0') pads the day to two digits, giving names from 20240501 upward.
        for (int day = 1; day <= c.existing; ++day) {
            const QString name = d.filePath(
                QStringLiteral("varnholdlog_202405%1_080000.log").arg(day, 2, 10, QLatin1Char('0')));
            makeFile(name, 1);
            // Age is read from the name alone: modification times run the other way.
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Day 1 gets the newest modification time, so choosing by modification time instead of
            // by name would delete the wrong files.
            ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 6, 30 - day), QTime(0, 0)),
                                         QFileDevice::FileModificationTime));
        }
        // Neighbours that do not match the rotated pattern, or are no files.
        makeFile(d.filePath(QStringLiteral("other_20000101_000000.log")), 1);
        // A name with only one underscore part, an other prefix, a directory that matches the
        // pattern, and a live file of 100 bytes, which is over the limit of 50 so the write
        // rotates. None of the neighbours may be counted or removed.
        makeFile(d.filePath(QStringLiteral("varnholdlog.log")), 1);
        ASSERT_TRUE(d.mkdir(QStringLiteral("varnholdlog_20000101_000000.log")));
        makeFile(d.filePath(QStringLiteral("varnholdlog")), 100);

        RotatingLogFile log(d.filePath(QStringLiteral("varnholdlog")), 50, c.maxFiles, fixedClock());
        log.write(QtInfoMsg, QStringLiteral("after"));

        EXPECT_EQ(d.entryList({QStringLiteral("varnholdlog_*_*.log")}, QDir::Files, QDir::Name),
                  c.kept);
        // The fresh rotated file carries the live file's 100 bytes.
        EXPECT_EQ(QFileInfo(d.filePath(fresh)).size(), 100);
        EXPECT_TRUE(QFileInfo::exists(d.filePath(QStringLiteral("other_20000101_000000.log"))));
        EXPECT_TRUE(QFileInfo::exists(d.filePath(QStringLiteral("varnholdlog.log"))));
        EXPECT_TRUE(QFileInfo(d.filePath(QStringLiteral("varnholdlog_20000101_000000.log"))).isDir());
        EXPECT_EQ(contents(d.filePath(QStringLiteral("varnholdlog"))),
                  "2024/05/06 12:00:00.123 INFO: after\n");
    }
}

TEST_F(RotatingLogTest, SameSecondRotationKeepsGrowingUntilTheNextSecond)
{
    // A 10-byte limit makes any file holding one 34-byte line due for rotation.
    RotatingLogFile log(livePath(), 10, 5, fixedClock());
    log.write(QtInfoMsg, QStringLiteral("one"));   // empty file: no rotation
    log.write(QtInfoMsg, QStringLiteral("two"));   // rotates to ..._120000
    // The live file is over the limit again, but a file with this second's stamp already exists.
    // The rotation does not happen, and the line still goes to the live file.
    log.write(QtInfoMsg, QStringLiteral("three")); // same second: rename fails
    EXPECT_EQ(rotatedNames(), QStringList{QStringLiteral("varnholdlog_20240506_120000.log")});
    EXPECT_EQ(contents(rotatedPath(QStringLiteral("20240506_120000"))),
              "2024/05/06 12:00:00.123 INFO: one\n");
    EXPECT_EQ(contents(livePath()),
              "2024/05/06 12:00:00.123 INFO: two\n2024/05/06 12:00:00.123 INFO: three\n");

    // One second later the target name is free, so the held-back lines rotate to _120001.
    now = now.addSecs(1);
    log.write(QtInfoMsg, QStringLiteral("four"));
    EXPECT_EQ(rotatedNames(), (QStringList{QStringLiteral("varnholdlog_20240506_120000.log"),
                                           QStringLiteral("varnholdlog_20240506_120001.log")}));
    EXPECT_EQ(contents(rotatedPath(QStringLiteral("20240506_120001"))),
              "2024/05/06 12:00:00.123 INFO: two\n2024/05/06 12:00:00.123 INFO: three\n");
    EXPECT_EQ(contents(livePath()), "2024/05/06 12:00:01.123 INFO: four\n");
}

// With maxFiles 1 no rotated file may stay, so the live file is never rotated and keeps all three
// lines. With 0 or fewer nothing is written and no live file is created.
TEST_F(RotatingLogTest, FileCountLimitsBelowTwo)
{
    struct Case {
        int maxFiles;
        bool writes;
    };
    const Case cases[] = {{1, true}, {0, false}, {-1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "maxFiles " << c.maxFiles);
        QFile::remove(livePath());
        RotatingLogFile log(livePath(), 10, c.maxFiles, fixedClock());
        for (int i = 0; i < 3; ++i)
            log.write(QtCriticalMsg, QStringLiteral("over the limit"));
        EXPECT_TRUE(rotatedNames().isEmpty());
        if (c.writes)
            EXPECT_EQ(contents(livePath()).count('\n'), 3);
        else
            EXPECT_FALSE(QFileInfo::exists(livePath()));
    }
}

// A rotated file the process may not write is neither counted nor deleted.
// Root may write any file whatever its mode, so there the case runs in a
// child process that has dropped to an unprivileged user.
TEST_F(RotatingLogTest, NonWritableRotatedFilesAreLeftAlone)
{
    const QString dirPath = m_dir.path();
    // Returns an empty string on success or a message. A gtest assertion made inside the forked
    // child would not reach the parent's result, so the child reports through its exit status and
    // stderr instead.
    const auto scenario = [dirPath, this]() -> QString {
        const QDir d(dirPath);
        const QStringList names = {
            QStringLiteral("varnholdlog_20240501_080000.log"), // read-only
            QStringLiteral("varnholdlog_20240502_080000.log"),
            QStringLiteral("varnholdlog_20240503_080000.log"), // read-only
            QStringLiteral("varnholdlog_20240504_080000.log"),
        };
        for (const QString &name : names) {
            QFile file(d.filePath(name));
            if (!file.open(QIODevice::WriteOnly))
                return QStringLiteral("cannot create ") + name;
        }
        for (const QString &name : {names[0], names[2]}) {
            QFile::setPermissions(d.filePath(name), QFile::ReadOwner);
            // If the mode did not take, the case would pass without testing anything, so it fails
            // here instead.
            if (QFileInfo(d.filePath(name)).isWritable())
                return QStringLiteral("still writable: ") + name;
        }
        {
            QFile live(d.filePath(QStringLiteral("varnholdlog")));
            if (!live.open(QIODevice::WriteOnly) || !live.resize(100))
                return QStringLiteral("cannot create the live file");
        }

        // maxFiles 3 leaves room for two writable rotated files beside the live one.
        RotatingLogFile log(d.filePath(QStringLiteral("varnholdlog")), 50, 3, fixedClock());
        log.write(QtInfoMsg, QStringLiteral("after"));

        // Writable: 0502, 0504 and the fresh one; the oldest of them goes.
        const QStringList expected = {names[0], names[2], names[3],
                                      QStringLiteral("varnholdlog_20240506_120000.log")};
        const QStringList left =
            d.entryList({QStringLiteral("varnholdlog_*_*.log")}, QDir::Files, QDir::Name);
        if (left != expected)
            return QStringLiteral("left: ") + left.join(QLatin1Char(' '));
        return QString();
    };

    // An unprivileged process needs no fork: read-only modes already bind it.
    if (geteuid() != 0) {
        EXPECT_EQ(scenario(), QString());
        return;
    }

    constexpr uid_t kNobody = 65534;
    // The directory is handed to the unprivileged user so the child can create files in it.
    ASSERT_EQ(chown(QFile::encodeName(dirPath).constData(), kNobody, kNobody), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The group is changed first, because after setuid the process may no longer change its
        // group. Exit code 3 marks a failed drop.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(3);
        const QString failure = scenario();
        if (!failure.isEmpty())
            fprintf(stderr, "%s\n", qPrintable(failure));
        // _exit skips exit handlers and static destructors, so gtest and the fixture's temporary
        // directory are torn down only in the parent.
        _exit(failure.isEmpty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails here rather than passing as a nonzero status.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's message above";
}

// ----------------------------------------------------- re-entry, threads ---

// The clock runs inside the locked body, so logging from it stands for Qt
// reporting on a file operation through the installed handler.
TEST_F(RotatingLogTest, MessageFromInsideTheBodyFollowsTheCurrentLine)
{
    // The clock has to capture the log before the log exists, so it reaches it through this
    // pointer, which is set right after construction.
    RotatingLogFile *target = nullptr;
    int reentries = 0;
    RotatingLogFile log(livePath(), kRealLimit, 5, [&] {
        // A single nested write is allowed; without the cap, each nested write would call the
        // clock again and recurse without end.
        if (reentries < 1) {
            ++reentries;
            target->write(QtWarningMsg, QStringLiteral("inner"));
        }
        return now;
    });
    target = &log;

    log.write(QtInfoMsg, QStringLiteral("outer"));
    // A later write shows the log still works after the nesting. The nested line is held back and
    // written after the outer line, neither dropped nor interleaved.
    log.write(QtInfoMsg, QStringLiteral("next"));
    EXPECT_EQ(contents(livePath()), "2024/05/06 12:00:00.123 INFO: outer\n"
                                    "2024/05/06 12:00:00.123 WARNING: inner\n"
                                    "2024/05/06 12:00:00.123 INFO: next\n");
}

TEST_F(RotatingLogTest, MessagesFromInsideARotationAreKept)
{
    // At 100 bytes over a limit of 50, the outer write rotates, and the clock is called inside
    // that rotation.
    makeFile(livePath(), 100);
    RotatingLogFile *target = nullptr;
    int reentries = 0;
    RotatingLogFile log(livePath(), 50, 5, [&] {
        if (reentries < 3) {
            ++reentries;
            target->write(QtWarningMsg, QStringLiteral("inner %1").arg(reentries));
        }
        return now;
    });
    target = &log;

    log.write(QtInfoMsg, QStringLiteral("outer"));

    // The rotated file holds just the old 100 bytes, so no nested line landed in it.
    EXPECT_EQ(QFileInfo(rotatedPath(QStringLiteral("20240506_120000"))).size(), 100);
    QStringList lines = QString::fromUtf8(contents(livePath())).split(QLatin1Char('\n'));
    // The outer line, three nested lines, and the empty string after the final newline.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("2024/05/06 12:00:00.123 INFO: outer"));
    EXPECT_EQ(lines.takeLast(), QString());
    // The order among the nested lines is not fixed, so they are sorted before the comparison.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("2024/05/06 12:00:00.123 WARNING: inner 1"),
                                  QStringLiteral("2024/05/06 12:00:00.123 WARNING: inner 2"),
                                  QStringLiteral("2024/05/06 12:00:00.123 WARNING: inner 3")}));
}

// Every line of every writer arrives once, whole, and in its writer's order,
// however the writers meet at the size check and rotation.
TEST_F(RotatingLogTest, ConcurrentWritersLoseNoLines)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 300;

    struct Case {
        const char *name;
        // With a frozen clock every rotation after the first targets an existing name, so the
        // lines pile up in the live file.
        bool ticking; // a new second on every clock call, else rotations mostly fail
    };
    const Case cases[] = {{"ticking clock", true}, {"same second", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString live = dir.filePath(QStringLiteral("varnholdlog"));
        const QDateTime start(QDate(2024, 5, 6), QTime(12, 0, 0));
        std::atomic<qint64> ticks{0};
        const bool ticking = c.ticking;
        // No rotated file is ever deleted, so every line can be found again.
        RotatingLogFile log(live, 400, 1000000, [&, ticking] {
            // fetch_add keeps the ticks distinct while four threads call the clock.
            return ticking ? start.addSecs(ticks.fetch_add(1)) : start;
        });

        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kPerThread; ++i)
                    log.write(QtInfoMsg, QStringLiteral("w%1 %2").arg(t).arg(i));
            });
        for (std::thread &w : writers)
            w.join();

        const QDir d(dir.path());
        QStringList files = d.entryList({QStringLiteral("varnholdlog_*_*.log")}, QDir::Files,
                                        QDir::Name);
        // Roughly 1200 lines of about 36 bytes each give far more than 10 rotations when every
        // second is new; the bound is loose on purpose. With a frozen clock, only one rotation
        // succeeds.
        if (ticking)
            EXPECT_GT(files.size(), 10);
        else
            EXPECT_EQ(files.size(), 1);
        // The live file holds the newest lines, so it is read last, after the rotated files in
        // name order.
        files.append(QStringLiteral("varnholdlog"));

        const QRegularExpression format(
            QStringLiteral("\\A\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} INFO: w(\\d+) (\\d+)\\z"));
        std::vector<int> nextOf(kThreads, 0);
        int bad = 0;
        for (const QString &name : files) {
            const QString text = QString::fromUtf8(contents(d.filePath(name)));
            // A file that does not end in a newline would mean a line was cut at a rotation.
            ASSERT_TRUE(text.endsWith(QLatin1Char('\n'))) << name.toStdString();
            // Dropping the final newline keeps split from adding an empty last line.
            const QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
            for (const QString &line : lines) {
                const QRegularExpressionMatch m = format.match(line);
                // A line mangled by two writers overlapping fails the pattern and is counted as
                // bad.
                if (!m.hasMatch()) {
                    ++bad;
                    continue;
                }
                const int t = m.captured(1).toInt();
                const int i = m.captured(2).toInt();
                ASSERT_LT(t, kThreads);
                // Each writer's numbers must run 0, 1, 2 and so on across all files, which rules
                // out lost, doubled or reordered lines.
                EXPECT_EQ(i, nextOf[t]) << "writer " << t << " in " << name.toStdString();
                nextOf[t] = i + 1;
            }
        }
        EXPECT_EQ(bad, 0);
        // Reaching 300 shows that no writer's last lines went missing.
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(nextOf[t], kPerThread) << "writer " << t;
    }
}

} // namespace
