#pragma once
// The curves of one back end. Each distinct pair of reference distance and
// rolloff factor gets one curve, made on first request and kept until the
// factory goes; sources name their curve by its small id, its place in the
// factory's list.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/sound/DistanceCurve.h"

namespace Varn
{
class DistanceCurveFactory
{
public:
    explicit DistanceCurveFactory(float maxDistance) : m_maxDistance(maxDistance) {}
    // Releases every curve.
    virtual ~DistanceCurveFactory();
    DistanceCurveFactory(const DistanceCurveFactory&) = delete;
    DistanceCurveFactory& operator=(const DistanceCurveFactory&) = delete;

    // A new curve for the parameters at the current maximum distance.
    virtual IntrusivePtr<DistanceCurve> CreateCurve(float referenceDistance, float rolloffFactor) = 0;
    // Whether the parameters describe a curve this factory can make; the
    // sound data is checked with it before a curve is asked for, so bad
    // definitions never reach the curve's own checks. Every pair is valid
    // unless a factory says otherwise.
    virtual bool IsValidCurve(float /*referenceDistance*/, float /*rolloffFactor*/) const { return true; }

    // The id of the first curve with exactly these parameters; a new curve
    // is made and appended when none has them.
    uint16_t FindOrCreateCurveId(float referenceDistance, float rolloffFactor);
    DistanceCurve* GetCurve(float referenceDistance, float rolloffFactor);
    // The curve of the id; an id past the list is a failed check and null.
    DistanceCurve* GetCurveById(uint16_t id);
    uint32_t GetCurveCount();

    // Curves made before a change keep their points.
    void SetMaxDistance(float maxDistance) { m_maxDistance.store(maxDistance); }
    float GetMaxDistance() const { return m_maxDistance.load(); }

protected:
    std::atomic<float> m_maxDistance;

private:
    std::mutex m_lock;
    Vector<IntrusivePtr<DistanceCurve>> m_curves;
};

// The silent back end's factory: every request gets the one shared curve
// that never attenuates.
class DistanceCurveFactoryNull : public DistanceCurveFactory
{
public:
    explicit DistanceCurveFactoryNull(float maxDistance) : DistanceCurveFactory(maxDistance) {}
    IntrusivePtr<DistanceCurve> CreateCurve(float referenceDistance, float rolloffFactor) override;
};
} // namespace Varn
