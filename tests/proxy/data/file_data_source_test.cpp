/*
 * Checks that FileDataSource, whether its path is empty, missing or names a real file, reports no
 * new data on each read and leaves the batch empty.
 */
#include "data/pack/file_data_source.h"
#include "type/network_message.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(FileDataSource, ReportsNothingAndNeverFinishes)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath("present"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("anything");
    existing.close();

    for (const QString &path : {QString(), dir.filePath("missing"), existing.fileName()}) {
        data::pack::FileDataSource source(path);
        QList<type::NetworkMessage> batch;
        EXPECT_FALSE(source.read(batch)) << path.toStdString();
        // A second read gives the same answer, so the source does not switch to a finished state
        // after the first call.
        EXPECT_FALSE(source.read(batch)) << path.toStdString();
        EXPECT_TRUE(batch.isEmpty()) << path.toStdString();
    }
}

} // namespace
