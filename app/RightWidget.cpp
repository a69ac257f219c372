/*
 * Builds the tabs of the right-hand panel, the web site first and then four work pages that
 * AddPageTab wraps in the same way. The tab container has to exist before any of them, since each
 * tab is created as its child. A navigation button calls a click slot, which emits a signal that
 * the embedded RightWeb handles, so the panel needs no pointer to the web page.
 */
#include "RightWidget.h"

#include "AuthorBatchWidget.h"
#include "RightBatchVideo.h"
#include "RightExport.h"
#include "RightFollowAuthor.h"
#include "RightWeb.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString TabStyle = QStringLiteral(
    "QTabWidget::tab-bar{background-color: white; alignment: left; top: 10px; left: 30px;}"
    "QTabWidget::pane{top: 20px; border: none; background-color: white;}"
    "QTabBar::tab{background: transparent; color: #333333; font-family: \"微软雅黑\"; font-size: 14px;"
    " width: 150px; height: 30px; margin-right: 40px; padding-left: -9px; padding-right: -9px;}"
    "QTabBar::tab:selected, QTabBar::tab:hover{color: #618BE5; border-bottom: 2px solid #618BE5;}");

// A pressed button is normally hovered too, and both rules weigh the same, so the later one wins:
// the pressed rule has to stay last. Its extra padding pushes the text 3 pixels in, which makes
// the button look pushed.
const QString NavigationButtonStyle = QStringLiteral(
    "QPushButton{color: #8BB1FF; background-color: #EFF5FF; border-radius: 5px;}"
    "QPushButton:hover{color: white; background-color: rgb(44, 137, 255);}"
    "QPushButton:pressed{color: white; background-color: rgb(14, 135, 228); padding-left: 3px; padding-top: 3px;}");

// Passing the widget to the constructor installs the layout on it. A widget holds only one layout,
// so this may be called once for each widget.
QGridLayout *gridOf(QWidget *widget)
{
    auto *layout = new QGridLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// One navigation button alone in its own cell widget.
QPushButton *navigationButton(QWidget *cell, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, cell);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(NavigationButtonStyle);
    gridOf(cell)->addWidget(button, 0, 0);
    return button;
}

QWidget *cellWidget(QWidget *parent, const QString &name)
{
    auto *cell = new QWidget(parent);
    cell->setObjectName(name);
    return cell;
}

}

RightWidget::RightWidget(QWidget *parent)
    : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    // Stays hidden until the main window calls show() on it at the end of its own construction.
    hide();
    setObjectName(QStringLiteral("RightWidget"));
    setWindowTitle(QStringLiteral("RightWidget"));
    resize(1126, 668);
    // Without this a plain child widget does not paint the palette's window colour, and the white
    // set below would have no effect.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, QColor(255, 255, 255));
    setPalette(white);

    auto *widget_2 = new QWidget(this);
    widget_2->setObjectName(QStringLiteral("widget_2"));
    widget_2->setStyleSheet(QStringLiteral("#widget_2{background-color: rgb(255, 255, 255);}"));
    auto *verticalLayout = new QVBoxLayout();
    verticalLayout->addWidget(widget_2);
    auto *outer = new QGridLayout(this);
    outer->addLayout(verticalLayout, 0, 0);

    tabWidget = new QTabWidget(widget_2);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setCursor(Qt::PointingHandCursor);
    tabWidget->setStyleSheet(TabStyle);
    auto *tabGrid = new QGridLayout(widget_2);
    tabGrid->addWidget(tabWidget, 0, 0);

    tabWidget->addTab(BuildWebTab(), QStringLiteral("Brindlex视频官网"));
    // The pages are created without a parent; AddPageTab hands them over to their tab.
    AddPageTab(QStringLiteral("tab_2"), QStringLiteral("视频批量下载"), new RightBatchVideo);
    AddPageTab(QStringLiteral("tab_3"), QStringLiteral("作者批量下载"), new AuthorBatchWidget);
    AddPageTab(QStringLiteral("tab_4"), QStringLiteral("批量导出"), new RightExport);
    AddPageTab(QStringLiteral("tab_5"), QStringLiteral("收录作者"), new RightFollowAuthor);

    // The tab added first would otherwise be the current one; index 1 opens the batch download
    // page instead of the web site.
    tabWidget->setCurrentIndex(1);
}

QWidget *RightWidget::BuildWebTab()
{
    auto *tab = new QWidget(tabWidget);
    tab->setObjectName(QStringLiteral("tab"));
    auto *page = new QWidget(tab);
    page->setObjectName(QStringLiteral("widget"));
    gridOf(tab)->addWidget(page, 0, 0);

    auto *web = new RightWeb(page);
    web->setObjectName(QStringLiteral("RightWebWidget"));
    // Undoes the hide() in RightWeb's constructor; without it the tab would show only the
    // navigation bar.
    web->show();

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The bar gets one part of the height and the web page ten: of 550 pixels, spacing aside,
    // about 50 and 500.
    column->addWidget(BuildNavigationBar(page), 1);
    column->addWidget(web, 10);

    // These three connections are the only link to the web page, which is not stored in a member.
    connect(this, &RightWidget::sendData, web, &RightWeb::receiveData);
    connect(this, &RightWidget::sendBackData, web, &RightWeb::backData);
    connect(this, &RightWidget::sendRefreshData, web, &RightWeb::refreshData);
    return tab;
}

QWidget *RightWidget::BuildNavigationBar(QWidget *parent)
{
    auto *bar = cellWidget(parent, QStringLiteral("widget_4"));
    auto *widget_3 = cellWidget(bar, QStringLiteral("widget_3"));
    auto *widget_5 = cellWidget(bar, QStringLiteral("widget_5"));
    auto *widget_7 = cellWidget(bar, QStringLiteral("widget_7"));
    // Stays empty and only takes up the rest of the row, which keeps the buttons at the left. With
    // the factors 1, 1, 3 and 8 below, 1300 pixels split into about 100, 100, 300 and 800.
    auto *widget_6 = cellWidget(bar, QStringLiteral("widget_6"));

    QPushButton *back = navigationButton(widget_3, QStringLiteral("pushButton_2"), QStringLiteral("后退"));
    back->setMinimumSize(50, 25);
    QPushButton *refresh = navigationButton(widget_5, QStringLiteral("pushButton_3"), QStringLiteral("刷新"));
    refresh->setMinimumSize(50, 25);
    QPushButton *home = navigationButton(widget_7, QStringLiteral("pushButton"), QStringLiteral("Brindlex首页"));
    home->setFixedHeight(25);

    auto *row = new QHBoxLayout(bar);
    row->addWidget(widget_3, 1);
    row->addWidget(widget_5, 1);
    row->addWidget(widget_7, 3);
    row->addWidget(widget_6, 8);

    connect(back, &QPushButton::clicked, this, &RightWidget::click_slots_back_url);
    connect(refresh, &QPushButton::clicked, this, &RightWidget::click_slots_refresh_url);
    connect(home, &QPushButton::clicked, this, &RightWidget::click_slots_url);
    return bar;
}

void RightWidget::AddPageTab(const QString &tabName, const QString &title, QWidget *page)
{
    auto *tab = new QWidget(tabWidget);
    tab->setObjectName(tabName);
    // From here the tab owns the page and deletes it along with itself. Changing the parent also
    // hides a widget, so show() has to come after this.
    page->setParent(tab);
    gridOf(tab)->addWidget(page, 0, 0);
    // Pages that set their own window flags hide themselves while being built.
    page->show();
    tabWidget->addTab(tab, title);
}

void RightWidget::click_slots_url()
{
    // Loads the start page anew, wherever the user has browsed to; it does not step back through
    // the history.
    emit sendData(RightWeb::HomePage());
}

void RightWidget::click_slots_back_url()
{
    emit sendBackData();
}

void RightWidget::click_slots_refresh_url()
{
    // Reloads the page currently shown, not the start page.
    emit sendRefreshData();
}
