#include "BatchDownload.h"
#include "QtTranslations.h"
#include "QuitWatchdog.h"
#include "StartUp.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The embedded web pages share GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QtTranslations::InstallChinese(app);

    int exitCode = 0;
    {
        StartUp startUp;
        exitCode = app.exec();
        // Every wait from here on is bounded; this bounds them all together.
        QuitWatchdog::Arm(QuitWatchdog::LimitMs() * 2, exitCode);
    } // the windows go: the download list is written, crawls are stopped
    const bool batchesEnded = BatchDownload::QuitAll(QuitWatchdog::LimitMs());
    // A thread still running would hold up (or crash) the library's own
    // teardown; what it had to keep is on disk already.
    if (!batchesEnded || QuitWatchdog::AnythingLeftRunning())
        QuitWatchdog::EndNow(exitCode);
    return exitCode;
}
