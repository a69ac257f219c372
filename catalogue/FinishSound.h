#pragma once

#include <QString>
#include <functional>

// The chime a batch page plays when every row of its batch has ended. Tests
// (and machines where sound must stay off) put a player of their own in.
namespace FinishSound {

inline const QString Source = QStringLiteral("qrc:/mp3/images/wan.wav");
constexpr double Volume = 0.8;

using Player = std::function<void(const QString &source, double volume)>;

void Play();
// Null restores the real player.
void SetPlayer(Player player);

}
