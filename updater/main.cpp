#include "QtTranslations.h"
#include "UpdateBrindlexVideo.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtTranslations::InstallChinese(app);
    UpdateBrindlexVideo window;
    QObject::connect(&window, &UpdateBrindlexVideo::Send2Quit, &app, [] { QCoreApplication::exit(0); });
    window.show();
    app.exec();
    return 0;
}
