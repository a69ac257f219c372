#include "GetWebLogin.h"

#include "MyWebEngine.h"
#include "PlatformLogin.h"
#include "Prompt.h"

#include <QCloseEvent>
#include <QDebug>
#include <QEventLoop>
#include <QGridLayout>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// A page busy with itself never holds the close button for longer.
const int ProbeLimitMs = 10000;

const QString RefusedPage = QStringLiteral(
    "<html><head><meta charset=\"utf-8\"></head><body><p>登录页面地址有误，无法打开</p></body></html>");

}

GetWebLogin::GetWebLogin(QString url, QWidget *parent)
    : QWidget(parent)
    , loginUrl(std::move(url))
{
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("GetWebLogin"));
    resize(800, 600);
    setWindowTitle(QStringLiteral("登录界面（登录成功后可以关闭此窗口）"));

    QNetworkProxyFactory::setUseSystemConfiguration(false);

    view = new MyWebEngine(this);
    // Every login starts signed out: no cookie of an earlier login survives.
    QWebEngineProfile *profile = view->page()->profile();
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->clearHttpCache();
    profile->clearAllVisitedLinks();
    profile->cookieStore()->deleteSessionCookies();

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(view, 0, 0);

    if (PlatformLogin::IsOpenableAddress(loginUrl)) {
        view->load(QUrl(loginUrl.trimmed(), QUrl::StrictMode));
    } else {
        qDebug() << "platform login: refused an address that is not a web page";
        view->setHtml(RefusedPage);
    }

    connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, &GetWebLogin::slog_cookieAdded);
    connect(view, &QWebEngineView::loadFinished, this, &GetWebLogin::slog_finished);
}

void GetWebLogin::slog_cookieAdded(const QNetworkCookie &cookie)
{
    cookieText += QString::fromUtf8(cookie.name()) + QLatin1Char('=') + QString::fromUtf8(cookie.value()) + QLatin1Char(';');
}

void GetWebLogin::slog_finished()
{
    // Opens the platform's login form; pages without one raise a script
    // error, which is of no interest.
    view->page()->runJavaScript(QStringLiteral("var cs = document.getElementsByClassName('login');cs[0].click();"));
}

QString GetWebLogin::ProbeLoginState(const QString &script)
{
    const int serial = ++probeSerial;
    scriptResult.clear();
    scriptAnswered = false;
    QPointer<GetWebLogin> self(this);
    view->page()->runJavaScript(script, [self, serial](const QVariant &result) {
        if (!self || self->probeSerial != serial)
            return;
        self->scriptResult = result.toString();
        self->scriptAnswered = true;
        emit self->signalRunJsOver();
    });
    if (!scriptAnswered) {
        QEventLoop loop;
        connect(this, &GetWebLogin::signalRunJsOver, &loop, &QEventLoop::quit);
        QTimer::singleShot(ProbeLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // An answer arriving after the time limit belongs to no probe.
    ++probeSerial;
    return scriptAnswered ? scriptResult : QString();
}

void GetWebLogin::closeEvent(QCloseEvent *event)
{
    if (probing) {
        event->ignore();
        return;
    }
    probing = true;
    const QString script = PlatformLogin::ProbeScript(loginUrl);
    const QString result = script.isEmpty() ? QString() : ProbeLoginState(script);
    probing = false;

    if (!result.isEmpty()) {
        PlatformLogin::WriteCookie(PlatformLogin::StoredCookie(cookieText));
        emit Send2GetCokkieWan();
        event->accept();
        return;
    }
    if (Prompt::Question(this, QStringLiteral("提醒"), QStringLiteral("用户未登录成功，是否退出？")))
        event->accept();
    else
        event->ignore();
}
