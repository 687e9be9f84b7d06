#pragma once
// The game's packets: self-describing records that can be built from their
// type id and read or written by the serializers. No transport sends them;
// the one packet in use is the process-wide debug packet, where the artillery
// collects the boxes of its trajectories.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Primitive.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Tarvik
{
// The base of every packet; its values are stored with their dynamic type.
class Pck : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("Pck")

    Pck() noexcept = default;
    // A copy starts without references and keeps the spare word.
    Pck(const Pck&) noexcept = default;
    Pck& operator=(const Pck&) = delete;

    // Not serialised; nothing reads it.
    uint32_t m_word = 0;
};

// One command line for the local server's command parser.
class CmdPck : public Pck
{
public:
    VARN_SELF_AWARE_TYPE("CmdPck")

    CmdPck() = default;
    explicit CmdPck(const Varn::UtfString& cmd) : m_cmd(cmd) {}
    CmdPck(const CmdPck&) = default;

    Varn::UtfString m_cmd;
};

// Debug shapes to draw. A copy shares the primitives of its source.
class RenderDebugPrimitivesPck : public Pck
{
public:
    VARN_SELF_AWARE_TYPE("RenderDebugPrimitivesPck")

    RenderDebugPrimitivesPck() = default;
    RenderDebugPrimitivesPck(const RenderDebugPrimitivesPck&) = default;

    Varn::Vector<Varn::SharedPtr<Varn::Primitive>> m_debugPrimitives;
};

// The header in front of a packet: the packet's type id and its size, the
// same two leading words as the engine's net packet header.
struct PckHeader
{
    VARN_TYPE_NAME("PckHeader")

    uint32_t m_typeHash;
    uint32_t m_size;
};

// The process-wide debug packet, made empty on the first call and released
// at exit. Its only writer is the artillery on the local server's thread.
Varn::IntrusivePtr<RenderDebugPrimitivesPck>& GetDebugPrimitivesPck();
} // namespace Tarvik

namespace Varn
{
// "Pck": self-aware, no fields.
template <>
void TypeRegistry::RegisterFields<Tarvik::Pck>();
// "CmdPck": base "Pck"; "cmd".
template <>
void TypeRegistry::RegisterFields<Tarvik::CmdPck>();
// "RenderDebugPrimitivesPck": base "Pck"; "debugPrimitives".
template <>
void TypeRegistry::RegisterFields<Tarvik::RenderDebugPrimitivesPck>();
// "PckHeader": "typeHash", "size"; a plain record.
template <>
void TypeRegistry::RegisterFields<Tarvik::PckHeader>();
} // namespace Varn
