#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// The program's modal boxes: errors ("错误", OK) and confirmations (Yes/No).
// Headless tests install an answerer so a box never blocks the run; every box
// shown is recorded for them to inspect.
class Prompt
{
public:
    struct Shown {
        QString title;
        QString text;
        bool question = false;
    };
    using Answerer = std::function<QMessageBox::StandardButton(const Shown &)>;

    static void Information(QWidget *parent, const QString &title, const QString &text);
    static bool Question(QWidget *parent, const QString &title, const QString &text);

    // Tests: answer boxes instead of showing them (null restores real boxes).
    static void SetAnswerer(Answerer answerer);
    static QList<Shown> History();
    static void ClearHistory();
};
