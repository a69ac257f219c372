// One download through the program's own MediaTransfer, as a process of its
// own that a test can kill at any moment:
//   download_transfer_driver URL PATH [resume]
// Prints the file it writes, then exits 0 when the file is complete, 1 when
// the transfer failed, 2 when no file could be opened.
#include "MediaTransfer.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: %s URL PATH [resume]\n", argv[0]);
        return 2;
    }
    MediaTransfer transfer;
    QObject::connect(&transfer, &MediaTransfer::Send2Finished, &app, [](bool ok) { QCoreApplication::exit(ok ? 0 : 1); });
    const bool resume = arguments.size() > 3 && arguments.at(3) == QLatin1String("resume");
    if (!transfer.Start(QUrl(arguments.at(1)), arguments.at(2), resume))
        return 2;
    std::printf("file %s\n", qPrintable(transfer.FilePath()));
    std::fflush(stdout);
    return app.exec();
}
