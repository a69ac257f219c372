#pragma once

#include <QByteArray>
#include <QtGlobal>

// The bytes of every catalogue media file are a pure function of the video id
// and the offset, so any range of a multi-gigabyte file can be produced without
// storing it, and a test can compute the digest it expects.
namespace MediaContent {

// Writes `length` bytes of video `videoId`, starting at `offset`, into `out`.
void Fill(qint64 videoId, quint64 offset, char *out, size_t length);

// Convenience for small ranges.
QByteArray Bytes(qint64 videoId, quint64 offset, size_t length);

// Lower-case hex SHA-256 of the first `size` bytes of video `videoId`.
QByteArray Sha256Hex(qint64 videoId, quint64 size);

} // namespace MediaContent
