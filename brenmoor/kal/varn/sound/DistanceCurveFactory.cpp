#include "varn/sound/DistanceCurveFactory.h"

#include "varn/base/Errors.h"

namespace Varn
{
DistanceCurveFactory::~DistanceCurveFactory() = default;

uint16_t DistanceCurveFactory::FindOrCreateCurveId(float referenceDistance, float rolloffFactor)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < m_curves.size(); ++i)
    {
        const DistanceCurve& curve = *m_curves[i];
        if (curve.GetReferenceDistance() == referenceDistance && curve.GetRolloffFactor() == rolloffFactor)
            return static_cast<uint16_t>(i);
    }
    m_curves.push_back(CreateCurve(referenceDistance, rolloffFactor));
    return static_cast<uint16_t>(m_curves.size() - 1);
}

DistanceCurve* DistanceCurveFactory::GetCurve(float referenceDistance, float rolloffFactor)
{
    return GetCurveById(FindOrCreateCurveId(referenceDistance, rolloffFactor));
}

DistanceCurve* DistanceCurveFactory::GetCurveById(uint16_t id)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (id < m_curves.size())
        return m_curves[id].get();
    VARN_CHECK_TEXT(false, "Invalid volume curve id!", __LINE__);
    return nullptr;
}

uint32_t DistanceCurveFactory::GetCurveCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<uint32_t>(m_curves.size());
}

IntrusivePtr<DistanceCurve> DistanceCurveFactoryNull::CreateCurve(float /*referenceDistance*/,
                                                                  float /*rolloffFactor*/)
{
    // Made once, whichever thread asks first, and kept to the end.
    static const IntrusivePtr<DistanceCurve> shared(new DistanceCurveNull());
    return shared;
}
} // namespace Varn
