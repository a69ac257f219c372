#pragma once

#include "ShowVideoNum.h"

// Progress dialog of the author crawl: the catalogue's crawl dialog with its
// own title, a count text instead of the progress bar, and a start signal
// that carries the login mode (the start button asks for a normal crawl).
class ShowAuthorVideo : public ShowVideoNum
{
    Q_OBJECT
public:
    explicit ShowAuthorVideo(QWidget *parent = nullptr);

    void SetCrawlCount(const QString &text);

Q_SIGNALS:
    void Send2StatrCrawle(int is_login = 0);
};
