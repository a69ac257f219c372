#pragma once

#include <QWidget>

// The main window's left panel: links waiting or downloading, finished
// downloads, and the buttons that drive them.
class LeftWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LeftWidget(QWidget *parent = nullptr);

public slots:
    void AddVideoUrlSlots();
};
