/*
 * Sends each box through ask, which records it and takes the answer from the installed answerer
 * or, without one, from a real message box. The answerer and the history share one process-wide
 * state guarded by a mutex.
 */
#include "Prompt.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

struct PromptState {
    QMutex mutex;
    Prompt::Answerer answerer;
    QList<Prompt::Shown> history;
};

PromptState &state()
{
    static PromptState s;
    return s;
}

QMessageBox::StandardButton ask(const Prompt::Shown &shown, const std::function<QMessageBox::StandardButton()> &show)
{
    // Copied under the lock but called after its release: a box may stay open for long, and an
    // answerer that calls Prompt again would deadlock on this non-recursive mutex.
    Prompt::Answerer answerer;
    {
        QMutexLocker lock(&state().mutex);
        state().history.append(shown);
        answerer = state().answerer;
    }
    return answerer ? answerer(shown) : show();
}

}

void Prompt::Information(QWidget *parent, const QString &title, const QString &text)
{
    ask({title, text, false}, [&] {
        return QMessageBox::information(parent, title, text, QMessageBox::Ok);
    });
}

bool Prompt::Question(QWidget *parent, const QString &title, const QString &text)
{
    return ask({title, text, true}, [&] {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No);
    }) == QMessageBox::Yes;
}

void Prompt::SetAnswerer(Answerer answerer)
{
    QMutexLocker lock(&state().mutex);
    state().answerer = std::move(answerer);
}

QList<Prompt::Shown> Prompt::History()
{
    QMutexLocker lock(&state().mutex);
    return state().history;
}

void Prompt::ClearHistory()
{
    QMutexLocker lock(&state().mutex);
    state().history.clear();
}
