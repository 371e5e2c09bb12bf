#pragma once
// Bounded readers for the proxy's QDataStream forms.
//
// Qt's own container readers reserve the element count read off the stream
// before reading a single element, so a hostile count of 2^32-1 asks for
// gigabytes. These readers grow only as elements actually arrive and stop at
// the first failed read, leaving the stream's status set (ReadPastEnd or
// ReadCorruptData) and the container cleared, as Qt's readers do.
// Writers stay Qt's own: they produce the canonical bytes.

#include <QDataStream>
#include <QList>
#include <QMap>

namespace type::stream {

// REQUIRES: `in` is positioned at a container's quint32 count.
template <typename T>
QDataStream &readList(QDataStream &in, QList<T> &out)
{
    out.clear();
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        T item;
        in >> item;
        if (in.status() != QDataStream::Ok)
            break;
        out.append(std::move(item));
    }
    if (in.status() != QDataStream::Ok)
        out.clear();
    return in;
}

// REQUIRES: `in` is positioned at a map's quint32 count.
template <typename K, typename V>
QDataStream &readMap(QDataStream &in, QMap<K, V> &out)
{
    out.clear();
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        K key;
        V value;
        in >> key >> value;
        if (in.status() != QDataStream::Ok)
            break;
        out.insert(key, value);
    }
    if (in.status() != QDataStream::Ok)
        out.clear();
    return in;
}

} // namespace type::stream
