#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// Small dark overlay for short notices; may close itself after a delay.
class Loading : public QWidget
{
    Q_OBJECT
public:
    explicit Loading(QWidget *parent = nullptr);

    void SetMessage(const QString &text);
    void ShowMessage(const QString &text, int milliseconds);
    QString Message() const;

public Q_SLOTS:
    void LoginDisappear();
    void AutoClose();

private:
    QLabel *label = nullptr;
    QTimer *timer = nullptr;
};
