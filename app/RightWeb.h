#pragma once

#include <QString>
#include <QWidget>

class QWebEngineView;

// The service web site embedded as the first work page. It keeps its own
// history and cookies in the default browser profile for the whole run.
class RightWeb : public QWidget
{
    Q_OBJECT
public:
    explicit RightWeb(QWidget *parent = nullptr);

    // The web site's start page, also the target of the home button.
    static QString HomePage();

public Q_SLOTS:
    void receiveData(const QString &data);
    void backData();
    void refreshData();

private:
    QWebEngineView *view = nullptr;
};
