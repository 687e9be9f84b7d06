#pragma once
// The audio system's debug panel: the bus volumes, the music player's
// state, the playing sources and, per positional emitter, its place,
// distance, frequency ratio, speaker gains and gain; a marker over the game
// view at the screen position of every positional source, labelled with
// its sound; and the two listeners' places and facings. It only reads the
// back end.
#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/overlay/Overlay.h"
#include "varn/math/Vector.h"

namespace Varn
{
class AudioBase;
class AudioSource;
class GuiDef;
class GuiItem;

class SoundGui : public Overlay
{
public:
    static constexpr const char* GUI_NAME = "engine/gui/sound";

    explicit SoundGui(AudioBase* audio);
    ~SoundGui() override;

    // Once per frame while shown, with the frame's camera view and
    // projection (markers follow them). The thread of the scene; the back
    // end's tables are read under its lock.
    void Update(float dt, const GuiMatrix4& view, const GuiMatrix4& projection);

    // One entry per emitter row: the source (null for an emitter without
    // sources) and the emitter's position.
    const Vector<AudioSource*>& GetListedSources() const { return m_sources; }
    const Vector<Math::Vector3<float>>& GetListedPositions() const { return m_positions; }
    const Vector<GuiItem*>& GetMarkers() const { return m_markers; }

protected:
    void OnHide() override;
    GuiGroup* CreateGui(GuiScene& scene) override;
    void OnSceneChange(GuiScene* scene) override;

private:
    UtfString ComposeText();
    void PlaceMarkers(const GuiMatrix4& view, const GuiMatrix4& projection);
    void ShowListeners();

    Vector<AudioSource*> m_sources;
    Vector<Math::Vector3<float>> m_positions;
    Vector<GuiItem*> m_markers;
    AudioBase* m_audio;
    const GuiDef* m_emitterDef;
};
} // namespace Varn
