#pragma once

#include <QString>

// The values of the followed-authors video query, taken from the page's form
// when a crawl starts; every value is percent-encoded into the address.
struct FollowVideoQuery
{
    QString count;          // least plays
    QString commentsCount;  // least comments
    QString search;         // chip text, each word followed by "|"
    qint64 strTime = 0;     // both 0: no date range
    qint64 endTime = 0;
    int crawleNum = 100;    // how many videos
    QString orderY;
    QString linkNum;        // least likes
    QString authorStr;      // author id, empty before the author list was loaded
    QString platform;
    QString phone;

    QString Url(int page) const;
};
