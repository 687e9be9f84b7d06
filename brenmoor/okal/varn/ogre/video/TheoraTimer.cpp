#include "varn/ogre/video/TheoraTimer.h"

TheoraTimer::TheoraTimer() : m_time(0.0f), m_speed(1.0f), m_paused(true) {}

TheoraTimer::~TheoraTimer() {}

void TheoraTimer::Update(float delta)
{
    if (!m_paused)
        m_time = m_time + delta * m_speed;
}

void TheoraTimer::Play()
{
    m_paused = false;
}

void TheoraTimer::Stop() {}

void TheoraTimer::SetSpeed(float speed)
{
    m_speed = speed;
}

float TheoraTimer::GetSpeed()
{
    return m_speed;
}

void TheoraTimer::Seek(float time)
{
    m_time = time;
}
