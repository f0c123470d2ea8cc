#pragma once

#include <QByteArray>

namespace libtembraqt5 {

// What a log line shows of data: all of it when short (every command and reply fits), else a
// short prefix and the size, so that a large payload does not make the log the slow part.
constexpr int kLogExcerptBytes = 64;

inline QByteArray logExcerpt(const QByteArray &data)
{
    if (data.size() <= kLogExcerptBytes)
        return data;
    return data.left(kLogExcerptBytes) + "... (" + QByteArray::number(data.size()) + " bytes)";
}

} // namespace libtembraqt5
