#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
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

    // Types `path` into the chooser's name field as a user would.
    // QFileDialog::selectFile leaves the field alone once it has the keyboard
    // focus, which a freshly shown chooser gets at a moment that depends on
    // the machine's load.
    static void Type(QFileDialog *chooser, const QString &path)
    {
        auto *nameEdit = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!nameEdit)
            qFatal("the file chooser has no name field");
        nameEdit->setText(QFileInfo(path).absoluteFilePath());
    }

private:
    QTimer m_poll;
};
