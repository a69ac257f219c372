#pragma once
#include "BatchDownload.h"
#include "CatalogueQuery.h"
#include <QString>
#include <QStringList>

// What one command line asks for. Parsing knows nothing of the network, so
// a wrong option is refused before anything is fetched or signed in.
struct CliOptions {
    enum class Command { None, Help, Login, Search, Followed, Links, Author };
    Command command = Command::None;

    // login
    QString account;
    bool passwordStdin = false;
    bool qr = false; // login by the WeChat QR code shown in the terminal

    // search
    CatalogueQuery::Form form;

    // followed (with the search's words, dates, counts, order and number)
    QString authorId = QStringLiteral("0");   // 0: every followed author
    QString minLikes;
    bool platformGiven = false;

    // links
    QString linkSource; // a file, or "-" for standard input

    // author: one video link (or the home page) of the author
    QString authorLink;
    bool countGiven = false; // author: without --count every video the crawl finds

    // what to do with the rows
    QString downloadFolder;
    QString exportFile; // the pages' spreadsheet export; its name picks the type (ExportFile)
    int threads = BatchDownload::DefaultThreads;
    bool covers = false;
    bool skipExisting = false;
    QString sizeLimitMb; // empty: no limit
    bool json = false;

    // Empty when the line was understood, else the Chinese reason.
    QString error;

    static CliOptions Parse(const QStringList &arguments);
    static QString HelpText();
};
