#pragma once

#include <QThread>

// Polls the service until the QR code with `uuid` has been scanned, then
// reports the signed-in user once. Gives up silently after a minute.
class UserLoginThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int MaxAttempts = 61;

    explicit UserLoginThread(int uuid, QObject *parent = nullptr);

Q_SIGNALS:
    // `token`: the member token of the poll result, empty when the service
    // issues none.
    void Send2UserLoginOK(const QString &phone, const QString &vipNum, const QString &vipTime,
                          const QString &username, const QString &w_image, const QString &weixin_account,
                          const QString &token);

protected:
    void run() override;

private:
    bool PauseBetweenAttempts();

    const int uuid;
};
