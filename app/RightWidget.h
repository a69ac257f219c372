#pragma once

#include <QString>
#include <QWidget>

class QTabWidget;

// The right-hand panel of the main window: the tab container holding the
// embedded web site and the catalogue, author and export pages. Each page is
// created once and keeps its state while other tabs are shown.
class RightWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RightWidget(QWidget *parent = nullptr);

Q_SIGNALS:
    void sendData(const QString &url);
    void sendBackData();
    void sendRefreshData();

public Q_SLOTS:
    void click_slots_url();
    void click_slots_back_url();
    void click_slots_refresh_url();

private:
    QWidget *BuildWebTab();
    QWidget *BuildNavigationBar(QWidget *parent);
    void AddPageTab(const QString &tabName, const QString &title, QWidget *page);

    QTabWidget *tabWidget = nullptr;
};
