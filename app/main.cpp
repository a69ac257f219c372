#include "BatchDownload.h"
#include "QtTranslations.h"
#include "QuitWatchdog.h"
#include "ServiceConfig.h"
#include "SingleInstance.h"
#include "StartUp.h"
#include "VersionOption.h"

#include <QApplication>
#include <QFileInfo>
#include <QTextCodec>
#include <cstdio>

namespace {

// How long a later start waits for the running copy to answer.
constexpr int AskRunningCopyMs = 3000;

}

int main(int argc, char *argv[])
{
    if (VersionOption::Handle(argc, argv, "BrindlexVideo"))
        return 0;
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // The embedded web pages share GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The desktop matches the window to its menu entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.brindlex.BrindlexVideo"));

    // Before any window or the clipboard watch: a second copy on the same
    // settings folder would load the same saved list and write it back over
    // the first copy's entries.
    SingleInstance instance(QFileInfo(ServiceConfig::SettingsFile).absolutePath());
    if (!instance.Acquire()) {
        const bool shown = instance.AskRunningCopyToShow(AskRunningCopyMs);
        std::fprintf(stderr, "%s\n",
                     shown ? "BrindlexVideo is already running; its window was brought up."
                           : "BrindlexVideo is already running on this settings folder.");
        return 0;
    }

    QtTranslations::InstallChinese(app);
    int exitCode = 0;
    {
        StartUp startUp;
        QObject::connect(&instance, &SingleInstance::Send2ShowWindow, &startUp, &StartUp::ShowForSecondStart);
        instance.Listen();
        exitCode = app.exec();
        // Every wait from here on is bounded; this bounds them all together.
        QuitWatchdog::Arm(QuitWatchdog::LimitMs() * 2, exitCode);
    } // the windows go: the download list is written, crawls are stopped
    const bool batchesEnded = BatchDownload::QuitAll(QuitWatchdog::LimitMs());
    // A thread still running would hold up (or crash) the library's own
    // teardown; what it had to keep is on disk already, and a lock left by
    // the settings folder's single copy is taken over as stale.
    if (!batchesEnded || QuitWatchdog::AnythingLeftRunning())
        QuitWatchdog::EndNow(exitCode);
    return exitCode;
}
