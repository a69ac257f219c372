#pragma once

#include "Comm.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class MyLabel;
class QLineEdit;
class QTextEdit;

// Dialog in which the user enters links, one per line, and the folder to save
// them in. Starts with the clipboard's text, which is how other programs hand
// links over.
class AddVideoUrl : public QWidget
{
    Q_OBJECT
public:
    explicit AddVideoUrl(QWidget *parent = nullptr);

signals:
    void Send2VideoUrl(QString fileUrl, QString fileCode, QString VideoImage);

public slots:
    void closeVidoe();
    void openFile();
    void insertButton();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildForm();
    void SetPictures();

    const Comm m_comm{};
    QString m_lastFolder;

    QWidget *m_panel = nullptr;
    MyLabel *m_close = nullptr;
    QTextEdit *m_videoFileUrl = nullptr;
    QLineEdit *m_fileCode = nullptr;
    MyLabel *m_openDir = nullptr;
    MyLabel *m_addUrl = nullptr;
};
