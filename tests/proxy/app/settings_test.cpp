/*
 * Checks two settings helpers. settingsPathForKernel maps a kernel type name to the config file
 * path. getSettingFrom reads one key from an INI-style file at a given path. A fixture gives each
 * test a fresh temporary directory and writes the file there. The cases cover a missing or
 * unusable file, top-level and [General] keys, list and quoted values, and rereading after the
 * file changes.
 */
#include "app/settings.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(SettingsPath, FollowsTheKernelType)
{
    struct Case {
        const char *kernel;
        const char *path;
    };
    // Only the exact lowercase names darwin and linux select the /etc path. The match is
    // case-sensitive, so Linux, an unknown kernel and the empty string all get the ProgramData
    // path.
    const Case cases[] = {
        {"darwin", "/etc/varnhold.conf"},
        {"linux", "/etc/varnhold.conf"},
        {"winnt", "C:/ProgramData/Olk/Zarn/varnhold.conf"},
        {"freebsd", "C:/ProgramData/Olk/Zarn/varnhold.conf"},
        {"Linux", "C:/ProgramData/Olk/Zarn/varnhold.conf"},
        {"", "C:/ProgramData/Olk/Zarn/varnhold.conf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settingsPathForKernel(QString::fromLatin1(c.kernel)), QString::fromLatin1(c.path))
            << "kernel '" << c.kernel << "'";
}

class SettingsFileTest : public testing::Test {
protected:
    // If the temporary directory could not be made, every path below would point nowhere, so the
    // test stops here.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path() const { return m_dir.filePath(QStringLiteral("varnhold.conf")); }
    // Truncates any earlier contents, so one test can rewrite the file between cases. The size
    // check catches a short write.
    void writeFile(const QByteArray &text) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }

    QTemporaryDir m_dir;
};

TEST_F(SettingsFileTest, DefaultsApplyWithoutAUsableFile)
{
    struct Case {
        const char *name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"no file", [] {}},
        {"a directory at the path", [this] { ASSERT_TRUE(QDir().mkpath(path())); }},
        {"an empty file", [this] { writeFile(""); }},
        {"a file without the key", [this] { writeFile("other=1\n"); }},
        {"the key inside a section", [this] { writeFile("[jobs]\nexclude_job_columns=label\n"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have left either a directory or a file at the path, so both are
        // removed before the next one is made.
        QDir(path()).removeRecursively();
        QFile::remove(path());
        c.make();

        const QVariant value = getSettingFrom(path(), QStringLiteral("exclude_job_columns"));
        // Without a usable file, the known key still yields its built-in default, an empty string
        // of type QString. An unknown key yields an invalid QVariant.
        EXPECT_EQ(value.typeId(), QMetaType::QString);
        EXPECT_EQ(value.toString(), QString());
        EXPECT_FALSE(getSettingFrom(path(), QStringLiteral("no_such_key")).isValid());
    }
}

TEST_F(SettingsFileTest, ValuesComeFromTheFile)
{
    struct Case {
        const char *file;
        const char *key;
        QVariant value;
    };
    const Case cases[] = {
        {"exclude_job_columns=label\n", "exclude_job_columns", QStringLiteral("label")},
        {"[General]\nexclude_job_columns=label\n", "exclude_job_columns", QStringLiteral("label")},
        {"exclude_job_columns=\n", "exclude_job_columns", QString()},
        {"exclude_job_columns=label,status\n", "exclude_job_columns",
         QStringList{QStringLiteral("label"), QStringLiteral("status")}},
        {"exclude_job_columns=\"label,status\"\n", "exclude_job_columns",
         QStringLiteral("label,status")},
        // A key the file gives needs no built-in default.
        {"exclude_job_columns=label\nextra=5\n", "extra", QStringLiteral("5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(c.file);
        const QVariant value = getSettingFrom(path(), QString::fromLatin1(c.key));
        // The type check matters here. A comma-separated value comes back as a QStringList, while
        // the quoted form stays one QString with the comma inside.
        EXPECT_EQ(value.typeId(), c.value.typeId());
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(SettingsFileTest, EveryLookupReadsTheFileAfresh)
{
    writeFile("exclude_job_columns=label\n");
    EXPECT_EQ(getSettingFrom(path(), QStringLiteral("exclude_job_columns")).toString(),
              QStringLiteral("label"));
    writeFile("exclude_job_columns=status_text\n");
    EXPECT_EQ(getSettingFrom(path(), QStringLiteral("exclude_job_columns")).toString(),
              QStringLiteral("status_text"));
    // Once the file is gone, the lookup falls back to the default, so no value from an earlier
    // read is kept.
    QFile::remove(path());
    EXPECT_EQ(getSettingFrom(path(), QStringLiteral("exclude_job_columns")).toString(), QString());
}

} // namespace
