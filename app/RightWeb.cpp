/*
 * Shows the web site in a single browser view. The constructor loads the start page, and the slots
 * then load a given address, go back or reload in that same view, driven by RightWidget's
 * navigation signals.
 */
#include "RightWeb.h"

#include "ServiceConfig.h"

#include <QGridLayout>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

RightWeb::RightWeb(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    // An explicitly hidden child stays hidden when its parent is shown, so the owner has to call
    // show() itself, as RightWidget::BuildWebTab does.
    hide();
    setObjectName(QStringLiteral("RightWeb"));
    setWindowTitle(QStringLiteral("RightWeb"));
    resize(400, 300);

    // The service and the platforms are reached directly, never through the
    // system's proxy settings.
    QNetworkProxyFactory::setUseSystemConfiguration(false);

    view = new QWebEngineView(this);
    view->load(QUrl(HomePage()));

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(10);
    layout->addWidget(view, 0, 0);
}

QString RightWeb::HomePage()
{
    return ServiceConfig::webUrl(QStringLiteral("/toutiao/video.php"));
}

void RightWeb::receiveData(const QString &data)
{
    view->load(QUrl(data));
}

void RightWeb::backData()
{
    view->triggerPageAction(QWebEnginePage::Back);
}

void RightWeb::refreshData()
{
    view->triggerPageAction(QWebEnginePage::Reload);
}
