#include "MyWebEngine.h"

#include <QWebEngineProfile>

MyWebEngine::MyWebEngine(QWidget *parent)
    : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("MyWebEngine"));
    resize(400, 300);
    setWindowTitle(QStringLiteral("MyWebEngine"));
}

QWebEngineView *MyWebEngine::createWindow(QWebEnginePage::WebWindowType type)
{
    if (type == QWebEnginePage::WebBrowserTab)
        setPage(new QWebEnginePage(page()->profile(), this));
    return this;
}
