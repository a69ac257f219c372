#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The catalogue video query as the search page's form describes it, and the
// address of one page of its results. No widgets: the page reads its form
// into a Form on the GUI thread and hands it to the crawl thread.
namespace CatalogueQuery {

constexpr int DefaultWanted = 100;

struct Form {
    QString minPlays;         // count, as typed
    QString minComments;      // commentsCount, as typed
    QStringList words;        // the tag editor's chips, in order
    QDate startDate;
    QDate endDate;
    int durationId = 0;       // 0 all, 1 "0-1分", 2 "1-3分", 3 "3-4分", 4 "5-10分"
    int originalId = 0;       // 0 all, 1 original, 2 not original
    QString orderY = QStringLiteral("0");
    QString tag = QStringLiteral("0");
    int wanted = DefaultWanted;
    bool searchTags = false;  // checklabel
    int platformId = 1;
};

struct Band {
    int lower = 0;
    int upper = 0;
};

// Duration bounds in seconds of a duration button id (unknown ids: 0, 0).
Band DurationBand(int durationId);
// The query string (without "?") for one page, every value percent-encoded.
QString QueryString(const Form &form, int page);
// Full address on the service's API host.
QString PageUrl(const Form &form, int page);

}
