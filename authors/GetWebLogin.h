#pragma once

#include <QNetworkCookie>
#include <QString>
#include <QWidget>

class MyWebEngine;

// Window with an embedded browser showing a platform's login page (the
// address comes from the service). It collects every cookie the browser
// receives; on close it asks the page whether the user is signed in and, if
// so, stores the cookie text protected and reports it. The window deletes
// itself when closed.
class GetWebLogin : public QWidget
{
    Q_OBJECT
public:
    explicit GetWebLogin(QString url, QWidget *parent = nullptr);

Q_SIGNALS:
    void Send2GetCokkieWan();
    void signalRunJsOver();

public Q_SLOTS:
    void slog_cookieAdded(const QNetworkCookie &cookie);
    void slog_finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Runs `script` in the page and waits for its result as text (empty on a
    // script error or when the page gives no answer in time).
    QString ProbeLoginState(const QString &script);

    const QString loginUrl;
    MyWebEngine *view = nullptr;
    QString cookieText;
    QString scriptResult;
    bool scriptAnswered = false;
    int probeSerial = 0;
    bool probing = false;
};
