#pragma once

#include <QWebEngineView>

// The login window's browser: a link or script that would open a new tab or
// window loads in this same view, so the whole sign-in stays in one window
// whose cookies the login window collects.
class MyWebEngine : public QWebEngineView
{
    Q_OBJECT
public:
    explicit MyWebEngine(QWidget *parent = nullptr);

protected:
    QWebEngineView *createWindow(QWebEnginePage::WebWindowType type) override;
};
