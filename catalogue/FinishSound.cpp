#include "FinishSound.h"

#include <QSoundEffect>
#include <QUrl>

namespace {

FinishSound::Player &custom()
{
    static FinishSound::Player player;
    return player;
}

// One effect for the program's life. Without a sound server it never gets
// ready and stays "playing": it is only ever told to play, never waited on.
void PlayReal(const QString &source, double volume)
{
    static QSoundEffect *effect = nullptr;
    if (!effect) {
        effect = new QSoundEffect();
        effect->setSource(QUrl(source));
    }
    effect->setVolume(volume);
    effect->play();
}

}

namespace FinishSound {

void Play()
{
    if (custom())
        custom()(Source, Volume);
    else
        PlayReal(Source, Volume);
}

void SetPlayer(Player player)
{
    custom() = std::move(player);
}

}
