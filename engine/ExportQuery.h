#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The export page's query, as read from its form on the GUI thread when a
// crawl starts; the crawl thread only turns it into page addresses.
struct ExportQuery {
    QString count;           // minimum reads, as typed
    QString commentsCount;   // minimum comments, as typed
    QStringList words;       // the tag editor's chips, in order
    QDate startDate;
    QDate endDate;
    int original = 0;        // 0 all, 1 original, 2 not original
    QString orderY = QStringLiteral("0");
    QString tag = QStringLiteral("0");
    int wanted = 100;        // rows wanted (CrawleNumStr)
    bool checklabel = false; // search words match tags, not titles
    int platform = 0;        // platform id, 0 for every platform
    int zone = 1;            // 1 articles, 2 videos

    // Path and query of one page on the API host; every value percent-encoded.
    QString PagePath(int page) const;
};
