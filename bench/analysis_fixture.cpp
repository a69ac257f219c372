// The link analysis for bench_entry_download, in a process of its own: it
// answers /get_jiexi.php with the media address given on the command line
// and prints "listening on URL". A server in the measured process would count
// its worker threads and the TLS library it loads against the entry's
// memory. Ends when its standard input closes.
//   bench_analysis_fixture MEDIA_URL
#include "FixtureServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MEDIA_URL\n", argv[0]);
        return 2;
    }
    FixtureServer analysis;
    analysis.setReply("/get_jiexi.php",
                      FixtureServer::json(QJsonDocument(QJsonObject{{"video", QString::fromLocal8Bit(argv[1])},
                                                                    {"title", "bench"}})
                                              .toJson()));
    std::printf("listening on %s\n", analysis.url().toUtf8().constData());
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
