#pragma once

#include <QString>

// Picture of the platform a text of links comes from, judged by keywords.
// Also used by the spreadsheet import.
QString RecognisePlatform(const QString &text);
