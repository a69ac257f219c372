#pragma once

#include <QByteArray>

// What identifies the remote file a partial download came from: its ETag,
// its Last-Modified date and its whole size. Kept with a partial file so a
// resume, even after a restart, asks only for the rest of the same file.
struct MediaValidator {
    QByteArray etag;
    QByteArray lastModified;
    qint64 size = -1;

    bool isEmpty() const { return etag.isEmpty() && lastModified.isEmpty() && size < 0; }
    bool operator==(const MediaValidator &other) const
    {
        return etag == other.etag && lastModified == other.lastModified && size == other.size;
    }
    // The If-Range value: a strong ETag, else the date (weak tags may not be
    // used there). Empty when neither is known.
    QByteArray ifRange() const
    {
        return !etag.isEmpty() && !etag.startsWith("W/") ? etag : lastModified;
    }
};
