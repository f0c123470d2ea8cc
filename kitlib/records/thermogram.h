#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QtGlobal>

#include "queuedvalue.h"

#include <vector>

namespace libtembraqt5 {

// One frame: the pixel block row by row and the frame header row's words.
template <typename T>
struct Thermogram : QueuedValue<Thermogram<T>>
{
    quint32 width = 0;
    quint32 height = 0;
    qint32 firstHeaderWord = 0;
    std::vector<T> data;
    std::vector<T> header;
    typename QueuedValue<Thermogram>::End queuedEnd;

    Thermogram() = default;
    // Decodes a frame payload; only for the 16-bit record. An unknown payload size gives the
    // empty record and leaves the frame geometry unchanged.
    explicit Thermogram(const QByteArray &payload);

    bool isEmpty() const { return data.empty(); }
};

template <>
Thermogram<ushort>::Thermogram(const QByteArray &payload);

} // namespace libtembraqt5

Q_DECLARE_METATYPE(libtembraqt5::Thermogram<ushort>)
Q_DECLARE_METATYPE(libtembraqt5::Thermogram<float>)
