/*
 * Gives VersionOption the arguments before any QApplication exists and ends there if it handles
 * them; otherwise shows the update window and runs the event loop until Send2Quit.
 */
#include "QtTranslations.h"
#include "UpdateBrindlexVideo.h"
#include "VersionOption.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (VersionOption::Handle(argc, argv, "UpdateBrindlexVideo"))
        return 0;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brindlex.UpdateBrindlexVideo"));
    QtTranslations::InstallChinese(app);
    UpdateBrindlexVideo window;
    QObject::connect(&window, &UpdateBrindlexVideo::Send2Quit, &app, [] { QCoreApplication::exit(0); });
    window.show();
    app.exec();
    return 0;
}
