#pragma once

#include <QJsonObject>
#include <QThread>

// Fetches one page of the member's followed authors and hands each author
// row to the page.
class AddUserAuthorTableThread : public QThread
{
    Q_OBJECT
public:
    explicit AddUserAuthorTableThread(int page, QObject *parent = nullptr);

Q_SIGNALS:
    void Send2TableAuthorVideo(QJsonObject row);
    void Send2Error(QString text);

protected:
    void run() override;

private:
    const int pageNumber;
};
