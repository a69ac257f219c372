#include "BrindlexVideo.h"
#include "QtTranslations.h"
#include "UserLogin.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The embedded web pages share GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QtTranslations::InstallChinese(app);

    BrindlexVideo mainWindow;
    UserLogin login;
    login.show();
    QObject::connect(&login, &UserLogin::Send2ShowVideo, &mainWindow, &BrindlexVideo::on_ShowMain);
    return app.exec();
}
