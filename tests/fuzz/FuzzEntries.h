#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One function per fuzzed input reader. Each takes arbitrary bytes, runs them
// through the program's own code and checks what must hold for every input;
// it returns what went wrong, or an empty text. libFuzzer drives them in the
// fuzz build (scripts/fuzz.sh); the normal suite replays the seed corpus and
// every input that once failed through the very same functions.
namespace FuzzEntries {

// A service reply body: the reply reader, then the analysis, version and
// redaction readers on what it yields.
QString ReplyReader(const QByteArray &input);
// A title (UTF-8, or raw UTF-16 when the first byte is odd) becoming a file
// name and target path inside a folder.
QString FileName(const QByteArray &input);
// Raw HTTP request bytes answered by the local service with small demo data.
QString ServiceRequest(const QByteArray &input);
// A query string for one of the catalogue listings (first byte picks which).
QString CatalogueQuery(const QByteArray &input);
// A file for the spreadsheet import (first byte picks its ending, or the
// old-workbook helper's reply): our own readers, without freexl.
QString SheetFile(const QByteArray &input);

struct Target {
    const char *name;
    QString (*run)(const QByteArray &input);
};
const QList<Target> &Targets();

}
