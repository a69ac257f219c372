#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <functional>

// Answers the next modal file or folder chooser from inside its own event
// loop: `answer` gets the chooser and must accept or reject it.
class FileChooserAnswer
{
public:
    explicit FileChooserAnswer(std::function<void(QFileDialog *)> answer)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, answer] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            m_poll.stop();
            answer(chooser);
        });
        m_poll.start(10);
    }

    static void Accept(QFileDialog *chooser) { static_cast<QDialog *>(chooser)->accept(); }

private:
    QTimer m_poll;
};
