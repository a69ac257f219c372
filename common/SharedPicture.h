#pragma once

#include <QPixmap>
#include <QString>

// Built-in pictures never change while the program runs, so each look of one
// is made once and then shared: a list of thousands of entries scales and
// masks its placeholder once, not once per entry. Files on disk are read
// every time, since they may change. GUI thread only.
namespace SharedPicture {

// `picture` scaled to width x height and, with a radius, cut round (the look
// of Comm::SetRoundImage).
QPixmap Make(const QString &picture, int width, int height, int radius);
// The 20 x 20 look of Comm::SetLabelIcon, without the label's hover style.
QPixmap Icon(const QString &picture);

}
