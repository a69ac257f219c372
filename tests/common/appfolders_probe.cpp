// Prints where a program at this place finds its files, and writes one
// setting; the installed-layout test copies it into a made-up prefix.
#include "AppFolders.h"
#include "Comm.h"
#include "ServiceConfig.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "settings=" << AppFolders::SettingsFile() << '\n'
        << "vocabulary=" << AppFolders::ShippedFile(QStringLiteral("platform.json")) << '\n'
        << "helper=" << AppFolders::SiblingProgram(QStringLiteral("brindlex-xls-reader")) << '\n'
        << "apiHost=" << ServiceConfig::apiHost() << '\n';
    if (app.arguments().size() > 1)
        Comm().SetConfigValue(ServiceConfig::SettingsFile, QStringLiteral("/addFile/LastFielDir"), app.arguments().at(1));
    return 0;
}
