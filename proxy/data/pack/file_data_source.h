#pragma once
// A minimal source over a file: it opens the file and reports nothing, and is
// never finished. It stands in where no farm source is wanted.

#include "data/i_data_source.h"

#include <QFile>

namespace data::pack {

class FileDataSource : public IDataSource {
public:
    // An open failure (missing file, empty path) is not reported.
    explicit FileDataSource(const QString &path);

    bool read(QList<type::NetworkMessage> &messages) override;

private:
    QFile file;
};

} // namespace data::pack
