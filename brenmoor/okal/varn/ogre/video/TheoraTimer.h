#pragma once
// The playback clock of one clip. A new timer is paused: a clip does not run
// until it is played.
#include <atomic>

class TheoraTimer
{
public:
    TheoraTimer();
    virtual ~TheoraTimer();

    // Advances the time by delta times the speed unless paused.
    virtual void Update(float delta);
    virtual void Play();
    // Does nothing: clips are paused through m_paused.
    virtual void Stop();
    virtual void SetSpeed(float speed);
    virtual float GetSpeed();
    // Sets the time.
    virtual void Seek(float time);

    bool IsPaused() const { return m_paused; }
    float GetTime() const { return m_time; }

    // Read (and m_paused written) directly by the clip and its decoder. The
    // render thread moves the clock while a decoding worker reads it and the
    // interface thread pauses it, hence atomics.
    std::atomic<float> m_time;
    std::atomic<float> m_speed;
    std::atomic<bool> m_paused;
};
