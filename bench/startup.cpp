// Start-up to the login window on screen. bench_startup runs the program's
// own start-up (the same calls as its main); bench_webview_peer is the
// yardstick, a minimal Qt program that shows one web view. Each prints
// "shown_ms=T main_thread_cpu_ms=C" as soon as its first window is exposed
// (T since main() began, C the main thread's processor time so far; the
// caller times the whole process from its launch), ours then also
// "main_window_ms=T" once the hidden main window exists, and exits.
// The yardstick is built as its own program (bench_webview_peer, linking Qt
// alone), so it loads no more libraries than such a program would.
// Run headless (bench/run.sh does, with QT_QUICK_BACKEND=software and
// QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox as root):
//   QT_QPA_PLATFORM=offscreen build-release/bench/bench_startup
//   QT_QPA_PLATFORM=offscreen build-release/bench/bench_webview_peer
#ifndef WEBVIEW_PEER
#include "Prompt.h"
#include "QtTranslations.h"
#include "StartUp.h"
#else
class StartUp
{
public:
    void MainWindow() {}
};
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QTextCodec>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// Reports the first window the user could see.
class ExposeWatch : public QObject
{
public:
    explicit ExposeWatch(const QElapsedTimer &clock, std::function<void()> then)
        : m_clock(clock)
        , m_then(std::move(then))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Expose) {
            auto *window = qobject_cast<QWindow *>(watched);
            if (window && window->isExposed()) {
                m_seen = true;
                // The main thread's processor time is immune to a busy machine
                // (the web view's own processes are not counted in it).
                timespec cpu{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
                std::printf("shown_ms=%lld main_thread_cpu_ms=%lld window=%s\n", m_clock.elapsed(),
                            qint64(cpu.tv_sec) * 1000 + cpu.tv_nsec / 1000000, qPrintable(window->objectName()));
                std::fflush(stdout);
                QTimer::singleShot(0, m_then);
            }
        }
        return false;
    }

private:
    const QElapsedTimer &m_clock;
    std::function<void()> m_then;
    bool m_seen = false;
};

}

int main(int argc, char *argv[])
{
    QElapsedTimer clock;
    clock.start();
#ifndef WEBVIEW_PEER
    const bool ours = true;
#else
    const bool ours = false;
#endif
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    std::unique_ptr<StartUp> startUp;
    std::unique_ptr<QWebEngineView> view;
    ExposeWatch watch(clock, [&] {
        if (startUp) {
            startUp->MainWindow();
            std::printf("main_window_ms=%lld\n", clock.elapsed());
            std::fflush(stdout);
        }
        app.quit();
    });
    app.installEventFilter(&watch);
    if (ours) {
#ifndef WEBVIEW_PEER
        QtTranslations::InstallChinese(app);
        // A box nobody answers would hold the run for ever; it is reported.
        Prompt::SetAnswerer([](const Prompt::Shown &shown) {
            std::fprintf(stderr, "box: %s\n", qPrintable(shown.text));
            return QMessageBox::Ok;
        });
        startUp = std::make_unique<StartUp>();
#endif
    } else {
        view = std::make_unique<QWebEngineView>();
        view->load(QUrl(QStringLiteral("about:blank")));
        view->show();
    }
    const int code = app.exec();
    startUp.reset();
    view.reset();
    return code;
}
