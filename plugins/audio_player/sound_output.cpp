/*
 * Plays one WAV file at a time through QSoundEffect behind the SoundOutput interface, and exports
 * the factory that the plugin looks up by name.
 */
#include "sound_output.h"

#include <QObject>
#include <QSoundEffect>
#include <QUrl>

namespace mivora::plugins::audio_player {
namespace {

// Loading and playing run on the backend's own threads.
class EffectOutput : public SoundOutput {
public:
    EffectOutput()
    {
        // Loading can fail after play() has returned, so the error is logged here rather than
        // reported to the caller.
        QObject::connect(&effect_, &QSoundEffect::statusChanged, &effect_, [this] {
            if (effect_.status() == QSoundEffect::Error)
                qWarning("audio player: cannot play %s", qPrintable(effect_.source().fileName()));
        });
    }

    void play(const QString& file) override
    {
        effect_.stop();
        effect_.setSource(QUrl::fromLocalFile(file));
        effect_.play();
    }

    void stop() override { effect_.stop(); }

private:
    QSoundEffect effect_;
};

} // namespace
} // namespace mivora::plugins::audio_player

// C linkage keeps the exported name equal to soundFactorySymbol. The caller owns the object.
extern "C" Q_DECL_EXPORT mivora::plugins::audio_player::SoundOutput* mivoraMakeSoundOutput()
{
    return new mivora::plugins::audio_player::EffectOutput;
}
