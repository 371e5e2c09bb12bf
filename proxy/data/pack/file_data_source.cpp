/*
 * Opens a non-empty path; read adds nothing and never reports the source finished.
 */
#include "data/pack/file_data_source.h"

namespace data::pack {

FileDataSource::FileDataSource(const QString &path) : file(path)
{
    if (!path.isEmpty())
        file.open(QIODevice::ReadOnly);
}

bool FileDataSource::read(QList<type::NetworkMessage> &)
{
    return false;
}

} // namespace data::pack
