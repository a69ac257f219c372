#include "CliRun.h"
#include "VersionOption.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_interrupts = 0;

// The engine's debug lines are for developers; a user of the command line
// sees only what the program says. BRINDLEX_CLI_DEBUG=1 lets them through.
QtMessageHandler g_standardHandler = nullptr;

void QuietDebug(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QtMessageHandler standard = g_standardHandler;
    if ((type == QtDebugMsg || type == QtInfoMsg) && !qEnvironmentVariableIsSet("BRINDLEX_CLI_DEBUG"))
        return;
    if (standard)
        standard(type, context, text);
}

// Ctrl-C: the first one stops the run cleanly (partial files stay), a second
// one ends the process at once.
void OnInterrupt(int)
{
    if (++g_interrupts > 1)
        _exit(130);
    const char byte = 1;
    (void)!write(g_signalPipe[1], &byte, 1);
}
}

int main(int argc, char *argv[])
{
    if (VersionOption::Handle(argc, argv, "brindlex-cli"))
        return 0;
    QCoreApplication app(argc, argv);
    g_standardHandler = qInstallMessageHandler(QuietDebug);
    QCoreApplication::setApplicationName(QStringLiteral("brindlex-cli"));

    CliRun run;
    if (pipe(g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &run, [&run] {
            char byte;
            (void)!read(g_signalPipe[0], &byte, 1);
            run.Interrupt();
        });
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return run.Exec(arguments);
}
