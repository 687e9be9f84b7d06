// The physics scene written to an engine stream and read back: the level's
// static geometry and placed bodies and joints, and the physics of saves.
//
// The stream is a sequence of records, in binary form (little-endian words)
// or in text form (the same fields as words separated by blanks):
//   "VPHS" version 1, then records until the end record:
//   'A' an actor: its serial id (entity << 32 | the number of objects that
//       follow it in its entity's chain), kind, flags, poses, mass, velocities,
//       material, and its shapes with their filters and mesh names;
//   'J' a joint: kind, the ordinals of its two actors among the actor records
//       (0xFFFFFFFF for the world), its frames and limits;
//   'E' the end.
// Joints may come before the actors they name: every actor is made before
// any joint. A malformed stream is refused whole, logged; a mesh that cannot
// be loaded drops its shape, and an actor left without shapes drops out with
// its joints.
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/base/Streams.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxFixedJoint.h"
#include "varn/physics/physx/PhysxMesh.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/physics/physx/PhysxObject.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace Varn
{
namespace
{
constexpr char MAGIC[4] = {'V', 'P', 'H', 'S'};
constexpr uint32_t VERSION = 1;
constexpr uint32_t WORLD = 0xFFFFFFFFu;
// Far beyond any scene: a record claiming more is malformed.
constexpr uint32_t MOST_SHAPES = 4096;
constexpr uint32_t MOST_NAME = 4096;
constexpr uint32_t MOST_RECORDS = 1u << 20;

void LogFault(const std::string& message, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), VARN_SOURCE, line);
}

// Field writers and readers of the two forms. A reader fails for good on
// the first bad field.
class Writer
{
public:
    Writer(IOStream& stream, bool binary) : m_stream(stream), m_binary(binary) {}

    // False once a number that is infinite or undefined was written: the
    // reader refuses the whole scene for one.
    bool Finite() const { return m_finite; }

    void Bytes(const void* data, size_t size)
    {
        if (m_ok && size > 0)
            m_ok = m_stream.Write(data, static_cast<int32_t>(size)) == static_cast<int32_t>(size);
    }
    void Word(const char* text)
    {
        Bytes(text, std::strlen(text));
        Bytes(" ", 1);
    }
    void U64(uint64_t value)
    {
        if (m_binary)
            return Bytes(&value, sizeof(value));
        char text[32];
        std::snprintf(text, sizeof(text), "%" PRIu64, value);
        Word(text);
    }
    void U32(uint32_t value)
    {
        if (m_binary)
            return Bytes(&value, sizeof(value));
        U64(value);
    }
    void U8(uint8_t value)
    {
        if (m_binary)
            return Bytes(&value, sizeof(value));
        U64(value);
    }
    void F32(float value)
    {
        if (!std::isfinite(value))
            m_finite = false;
        if (m_binary)
            return Bytes(&value, sizeof(value));
        char text[32];
        std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
        Word(text);
    }
    void Tag(char tag)
    {
        if (m_binary)
            return Bytes(&tag, 1);
        Bytes("\n", 1);
        const char text[2] = {tag, 0};
        Word(text);
    }
    void Text(const std::string& text)
    {
        U32(static_cast<uint32_t>(text.size()));
        if (m_binary)
            return Bytes(text.data(), text.size());
        // Names may hold blanks: written as hexadecimal bytes.
        std::string hex;
        for (unsigned char c : text)
        {
            char digits[3];
            std::snprintf(digits, sizeof(digits), "%02x", c);
            hex += digits;
        }
        Word(hex.empty() ? "-" : hex.c_str());
    }
    void Vec(const btVector3& v)
    {
        F32(v.x());
        F32(v.y());
        F32(v.z());
    }
    void Pose(const btTransform& pose)
    {
        Vec(pose.getOrigin());
        const btQuaternion q = pose.getRotation();
        F32(q.x());
        F32(q.y());
        F32(q.z());
        F32(q.w());
    }
    bool Ok() const noexcept { return m_ok; }

private:
    IOStream& m_stream;
    bool m_binary;
    bool m_ok = true;
    bool m_finite = true;
};

class Reader
{
public:
    Reader(const std::string& data, bool binary) : m_data(data), m_binary(binary) {}

    bool Bytes(void* out, size_t size)
    {
        if (!m_ok || m_data.size() - m_at < size)
            return m_ok = false;
        std::memcpy(out, m_data.data() + m_at, size);
        m_at += size;
        return true;
    }
    std::string Word()
    {
        while (m_at < m_data.size() && std::isspace(static_cast<unsigned char>(m_data[m_at])))
            ++m_at;
        const size_t start = m_at;
        while (m_at < m_data.size() && !std::isspace(static_cast<unsigned char>(m_data[m_at])))
            ++m_at;
        if (start == m_at)
            m_ok = false;
        return m_data.substr(start, m_at - start);
    }
    uint64_t U64(uint64_t most = UINT64_MAX)
    {
        uint64_t value = 0;
        if (m_binary)
            Bytes(&value, sizeof(value));
        else
        {
            const std::string word = Word();
            char* end = nullptr;
            errno = 0;
            value = std::strtoull(word.c_str(), &end, 10);
            if (!m_ok || word.empty() || *end != 0 || errno != 0 || word[0] == '-')
                m_ok = false;
        }
        if (value > most)
            m_ok = false;
        return m_ok ? value : 0;
    }
    uint32_t U32(uint32_t most = UINT32_MAX)
    {
        if (!m_binary)
            return static_cast<uint32_t>(U64(most));
        uint32_t value = 0;
        Bytes(&value, sizeof(value));
        if (value > most)
            m_ok = false;
        return m_ok ? value : 0;
    }
    uint8_t U8(uint8_t most = UINT8_MAX)
    {
        if (!m_binary)
            return static_cast<uint8_t>(U64(most));
        uint8_t value = 0;
        Bytes(&value, sizeof(value));
        if (value > most)
            m_ok = false;
        return m_ok ? value : 0;
    }
    // Only finite numbers: nothing in a scene is infinite or undefined.
    float F32()
    {
        float value = 0.0f;
        if (m_binary)
            Bytes(&value, sizeof(value));
        else
        {
            const std::string word = Word();
            char* end = nullptr;
            value = std::strtof(word.c_str(), &end);
            if (!m_ok || word.empty() || *end != 0)
                m_ok = false;
        }
        if (!std::isfinite(value))
            m_ok = false;
        return m_ok ? value : 0.0f;
    }
    char Tag()
    {
        if (m_binary)
        {
            char tag = 0;
            Bytes(&tag, 1);
            return tag;
        }
        const std::string word = Word();
        if (word.size() != 1)
            m_ok = false;
        return m_ok ? word[0] : 0;
    }
    std::string Text()
    {
        const uint32_t size = U32(MOST_NAME);
        std::string text;
        if (!m_ok)
            return text;
        if (m_binary)
        {
            text.resize(size);
            Bytes(&text[0], size);
            return text;
        }
        const std::string hex = Word();
        if (size == 0)
        {
            if (hex != "-")
                m_ok = false;
            return text;
        }
        if (hex.size() != size * 2u)
        {
            m_ok = false;
            return text;
        }
        for (uint32_t i = 0; i < size; ++i)
        {
            char* end = nullptr;
            const std::string digits = hex.substr(i * 2u, 2);
            const long value = std::strtol(digits.c_str(), &end, 16);
            if (*end != 0 || !std::isxdigit(static_cast<unsigned char>(digits[0])))
                m_ok = false;
            text += static_cast<char>(value);
        }
        return text;
    }
    btVector3 Vec()
    {
        const float x = F32();
        const float y = F32();
        const float z = F32();
        return btVector3(x, y, z);
    }
    btTransform Pose()
    {
        const btVector3 origin = Vec();
        const float x = F32();
        const float y = F32();
        const float z = F32();
        const float w = F32();
        btQuaternion q(x, y, z, w);
        // A rotation must be a unit quaternion.
        if (!(q.length2() > 1e-6f))
            m_ok = false;
        else
            q.normalize();
        return m_ok ? btTransform(q, origin) : btTransform::getIdentity();
    }
    bool Ok() const noexcept { return m_ok; }
    void Fail() noexcept { m_ok = false; }

private:
    const std::string& m_data;
    bool m_binary;
    size_t m_at = 0;
    bool m_ok = true;
};

struct ShapeData
{
    Bullet::Geometry geometry;
    btTransform localPose;
    uint8_t flags = 0;
    Bullet::FilterData simulationFilter;
    Bullet::FilterData queryFilter;
    float contactOffset = 0.0f;
    float restOffset = 0.0f;
    std::string name;
};

struct ActorData
{
    uint64_t serialId = 0;
    uint8_t type = 0;
    uint8_t kinematic = 0;
    uint8_t actorFlags = 0;
    uint8_t sleeping = 0;
    uint8_t createFlags = 0;
    uint8_t dominance = 0;
    btTransform pose;
    btTransform cmassLocal;
    float mass = 0.0f;
    btVector3 inertia;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    btVector3 linearVelocity;
    btVector3 angularVelocity;
    Bullet::Material material;
    uint32_t materialId = 0;
    uint32_t positionIterations = 0;
    uint32_t velocityIterations = 0;
    float contactReportThreshold = 0.0f;
    float sleepThreshold = 0.0f;
    Vector<ShapeData> shapes;
};

struct JointData
{
    uint8_t kind = 0;
    uint32_t actors[2] = {WORLD, WORLD};
    btTransform frames[2];
    float breakForce = 0.0f;
    float breakTorque = 0.0f;
    uint8_t broken = 0;
    float minDistance = 0.0f;
    float maxDistance = -1.0f;
};

void WriteFilter(Writer& out, const Bullet::FilterData& filter)
{
    out.U32(filter.word0);
    out.U32(filter.word1);
    out.U32(filter.word2);
    out.U32(filter.word3);
}

Bullet::FilterData ReadFilter(Reader& in)
{
    Bullet::FilterData filter;
    filter.word0 = in.U32();
    filter.word1 = in.U32();
    filter.word2 = in.U32();
    filter.word3 = in.U32();
    return filter;
}

void WriteActor(Writer& out, uint64_t serialId, const Bullet::Actor& actor, const PhysxObject& object)
{
    out.Tag('A');
    out.U64(serialId);
    out.U8(static_cast<uint8_t>(actor.GetType()));
    out.U8(actor.IsKinematic() ? 1 : 0);
    uint8_t flags = 0;
    for (Bullet::ActorFlag flag :
         {Bullet::ACTOR_VISUALIZATION, Bullet::ACTOR_DISABLE_GRAVITY, Bullet::ACTOR_SEND_SLEEP_NOTIFIES})
        flags |= actor.HasActorFlag(flag) ? flag : 0;
    out.U8(flags);
    out.U8(actor.IsSleeping() ? 1 : 0);
    out.U8(const_cast<PhysxObject&>(object).GetCreateFlags());
    out.U8(actor.GetDominanceGroup());
    out.Pose(actor.GetGlobalPose());
    out.Pose(actor.GetCMassLocalPose());
    out.F32(actor.GetMass());
    out.Vec(actor.GetInertia());
    out.F32(actor.GetLinearDamping());
    out.F32(actor.GetAngularDamping());
    out.Vec(actor.GetLinearVelocity());
    out.Vec(actor.GetAngularVelocity());
    const Bullet::Material& material = actor.GetMaterial();
    out.F32(material.staticFriction);
    out.F32(material.dynamicFriction);
    out.F32(material.restitution);
    out.U8(static_cast<uint8_t>(material.frictionCombine));
    out.U8(static_cast<uint8_t>(material.restitutionCombine));
    out.U32(const_cast<PhysxObject&>(object).GetMaterial());
    out.U32(actor.GetPositionIterations());
    out.U32(actor.GetVelocityIterations());
    out.F32(std::min(actor.GetContactReportThreshold(), 3.4028235e38f));
    out.F32(actor.GetSleepThreshold());
    out.U32(static_cast<uint32_t>(actor.GetShapeCount()));
    for (size_t i = 0; i < actor.GetShapeCount(); ++i)
    {
        const Bullet::ShapeRecord& shape = *actor.GetShape(i);
        out.U8(static_cast<uint8_t>(shape.geometry.type));
        out.Vec(shape.geometry.halfExtents);
        out.F32(shape.geometry.radius);
        out.F32(shape.geometry.halfHeight);
        out.Vec(shape.geometry.scale);
        out.Vec(shape.geometry.meshMin);
        out.Vec(shape.geometry.meshMax);
        out.Pose(shape.localPose);
        out.U8(shape.flags);
        WriteFilter(out, shape.simulationFilter);
        WriteFilter(out, shape.queryFilter);
        out.F32(shape.contactOffset);
        out.F32(shape.restOffset);
        out.Text(shape.name);
    }
}

bool ReadActor(Reader& in, ActorData& actor)
{
    actor.serialId = in.U64();
    actor.type = in.U8(1);
    actor.kinematic = in.U8(1);
    actor.actorFlags = in.U8(7);
    actor.sleeping = in.U8(1);
    actor.createFlags = in.U8();
    actor.dominance = in.U8();
    actor.pose = in.Pose();
    actor.cmassLocal = in.Pose();
    actor.mass = in.F32();
    actor.inertia = in.Vec();
    actor.linearDamping = in.F32();
    actor.angularDamping = in.F32();
    actor.linearVelocity = in.Vec();
    actor.angularVelocity = in.Vec();
    actor.material.staticFriction = in.F32();
    actor.material.dynamicFriction = in.F32();
    actor.material.restitution = in.F32();
    actor.material.frictionCombine = static_cast<Bullet::CombineMode>(in.U8(3));
    actor.material.restitutionCombine = static_cast<Bullet::CombineMode>(in.U8(3));
    actor.materialId = in.U32();
    actor.positionIterations = in.U32();
    actor.velocityIterations = in.U32();
    actor.contactReportThreshold = in.F32();
    actor.sleepThreshold = in.F32();
    const uint32_t count = in.U32(MOST_SHAPES);
    for (uint32_t i = 0; i < count && in.Ok(); ++i)
    {
        ShapeData shape;
        shape.geometry.type = static_cast<Bullet::GeometryType>(
            in.U8(static_cast<uint8_t>(Bullet::GeometryType::HEIGHT_FIELD)));
        shape.geometry.halfExtents = in.Vec();
        shape.geometry.radius = in.F32();
        shape.geometry.halfHeight = in.F32();
        shape.geometry.scale = in.Vec();
        shape.geometry.meshMin = in.Vec();
        shape.geometry.meshMax = in.Vec();
        shape.localPose = in.Pose();
        shape.flags = in.U8(Bullet::SHAPE_SIMULATION | Bullet::SHAPE_SCENE_QUERY | Bullet::SHAPE_TRIGGER |
                            Bullet::SHAPE_VISUALIZATION);
        shape.simulationFilter = ReadFilter(in);
        shape.queryFilter = ReadFilter(in);
        shape.contactOffset = in.F32();
        shape.restOffset = in.F32();
        shape.name = in.Text();
        actor.shapes.push_back(shape);
    }
    return in.Ok();
}

void WriteJoint(Writer& out, const Bullet::Joint& joint, const uint32_t ordinals[2])
{
    out.Tag('J');
    out.U8(static_cast<uint8_t>(joint.GetKind()));
    out.U32(ordinals[0]);
    out.U32(ordinals[1]);
    out.Pose(joint.GetLocalPose(0));
    out.Pose(joint.GetLocalPose(1));
    out.F32(std::min(joint.GetBreakForce(), Bullet::Joint::UNBREAKABLE));
    out.F32(std::min(joint.GetBreakTorque(), Bullet::Joint::UNBREAKABLE));
    out.U8(joint.IsBroken() ? 1 : 0);
    out.F32(joint.GetMinDistance());
    out.F32(joint.GetMaxDistance());
}

bool ReadJoint(Reader& in, JointData& joint)
{
    joint.kind = in.U8(static_cast<uint8_t>(Bullet::JointKind::DISTANCE));
    joint.actors[0] = in.U32();
    joint.actors[1] = in.U32();
    joint.frames[0] = in.Pose();
    joint.frames[1] = in.Pose();
    joint.breakForce = in.F32();
    joint.breakTorque = in.F32();
    joint.broken = in.U8(1);
    joint.minDistance = in.F32();
    joint.maxDistance = in.F32();
    return in.Ok();
}

bool IsPositive(float value)
{
    return value > 0.0f && std::isfinite(value);
}

// The Bullet shape of a stored shape; null (logged for meshes) when it cannot be made.
std::unique_ptr<btCollisionShape> BuildShape(const ShapeData& shape, bool dynamicBody,
                                             IntrusivePtr<RefCounter>& source)
{
    const Bullet::Geometry& g = shape.geometry;
    switch (g.type)
    {
    case Bullet::GeometryType::BOX:
    {
        if (!IsPositive(g.halfExtents.x()) || !IsPositive(g.halfExtents.y()) ||
            !IsPositive(g.halfExtents.z()))
            return nullptr;
        std::unique_ptr<btBoxShape> box(new btBoxShape(g.halfExtents));
        box->setMargin(std::min(0.04f, 0.2f * g.halfExtents[g.halfExtents.minAxis()]));
        return box;
    }
    case Bullet::GeometryType::SPHERE:
        return IsPositive(g.radius) ? std::unique_ptr<btCollisionShape>(new btSphereShape(g.radius))
                                    : nullptr;
    case Bullet::GeometryType::CAPSULE:
        if (!IsPositive(g.radius) || !IsPositive(g.halfHeight))
            return nullptr;
        return std::unique_ptr<btCollisionShape>(new btCapsuleShapeX(g.radius, 2.0f * g.halfHeight));
    case Bullet::GeometryType::PLANE:
        if (dynamicBody)
            return nullptr;
        return std::unique_ptr<btCollisionShape>(new btStaticPlaneShape(btVector3(1, 0, 0), 0));
    case Bullet::GeometryType::CONVEX_MESH:
    case Bullet::GeometryType::TRIANGLE_MESH:
    case Bullet::GeometryType::HEIGHT_FIELD:
    {
        if (shape.name.empty())
            return nullptr;
        IntrusivePtr<PhysxMesh> mesh = PhysxMeshManager::LoadMesh(IdString(shape.name.c_str()).GetValue());
        IntrusivePtr<BulletMeshShape> shared = mesh != nullptr ? mesh->GetMesh() : nullptr;
        const uint32_t kind = g.type == Bullet::GeometryType::CONVEX_MESH ? BulletMeshShape::KIND_CONVEX
                              : g.type == Bullet::GeometryType::TRIANGLE_MESH
                                  ? BulletMeshShape::KIND_TRIANGLE
                                  : BulletMeshShape::KIND_HEIGHT_FIELD;
        if (shared == nullptr || shared->GetKind() != kind)
        {
            LogFault("Error : physics mesh " + shape.name + " of a serialised body is not loaded", __LINE__);
            return nullptr;
        }
        if (dynamicBody && kind != BulletMeshShape::KIND_CONVEX)
            return nullptr;
        source = shared;
        return shared->MakeInstance(FromBullet(g.scale));
    }
    }
    return nullptr;
}

// A new actor of the stored data, or null when none of its shapes can be made.
std::unique_ptr<Bullet::Actor> BuildActor(const ActorData& data)
{
    std::unique_ptr<Bullet::Actor> actor(new Bullet::Actor(
        data.type == 0 ? Bullet::ActorType::STATIC : Bullet::ActorType::DYNAMIC, data.pose));
    if (data.kinematic != 0)
        actor->SetKinematic(true);
    const bool dynamicBody = actor->IsDynamic() && !actor->IsKinematic();
    for (const ShapeData& shape : data.shapes)
    {
        IntrusivePtr<RefCounter> source;
        std::unique_ptr<btCollisionShape> made = BuildShape(shape, dynamicBody, source);
        if (made == nullptr)
            continue;
        Bullet::ShapeRecord* record =
            actor->CreateShape(std::move(made), shape.geometry, shape.localPose, shape.flags, source);
        record->simulationFilter = shape.simulationFilter;
        record->queryFilter = shape.queryFilter;
        record->contactOffset = shape.contactOffset;
        record->restOffset = shape.restOffset;
        record->name = shape.name;
    }
    if (actor->GetShapeCount() == 0)
        return nullptr;
    actor->SetMaterial(data.material);
    actor->SetCMassLocalPose(data.cmassLocal);
    actor->SetGlobalPose(data.pose);
    if (actor->IsDynamic())
    {
        actor->SetMass(data.mass);
        actor->SetInertia(data.inertia);
        actor->SetLinearDamping(data.linearDamping);
        actor->SetAngularDamping(data.angularDamping);
        if (!actor->IsKinematic())
        {
            actor->SetLinearVelocity(data.linearVelocity);
            actor->SetAngularVelocity(data.angularVelocity);
        }
        actor->SetSleepThreshold(data.sleepThreshold);
    }
    actor->SetDominanceGroup(data.dominance);
    actor->SetSolverIterationCounts(data.positionIterations, data.velocityIterations);
    actor->SetContactReportThreshold(data.contactReportThreshold);
    for (Bullet::ActorFlag flag :
         {Bullet::ACTOR_VISUALIZATION, Bullet::ACTOR_DISABLE_GRAVITY, Bullet::ACTOR_SEND_SLEEP_NOTIFIES})
        actor->SetActorFlag(flag, (data.actorFlags & flag) != 0);
    return actor;
}

std::string ReadAll(IOStream& stream)
{
    std::string data;
    char buffer[65536];
    for (;;)
    {
        const int32_t got = stream.Read(buffer, static_cast<int32_t>(sizeof(buffer)));
        if (got <= 0)
            break;
        data.append(buffer, static_cast<size_t>(got));
    }
    return data;
}
} // namespace

bool PhysicsPhysx::Serialize(IOStream& stream, bool binaryForm, const Vector<uint32_t>& excludedEntities)
{
    LockRead();
    // Serial ids: the entity, and how many objects follow in its chain.
    Vector<std::pair<PhysxObject*, uint64_t>> written;
    for (const auto& entry : m_objects)
    {
        PhysxObject* object = static_cast<PhysxObject*>(entry.first);
        bool excluded = false;
        uint32_t followers = 0;
        for (PhysicsObject* next = object; next != nullptr; next = next->next)
        {
            excluded = excluded || std::find(excludedEntities.begin(), excludedEntities.end(),
                                             next->GetEntity()) != excludedEntities.end();
            if (next != object)
                ++followers;
        }
        if (!excluded)
            written.push_back({object, (static_cast<uint64_t>(object->GetEntity()) << 32) | followers});
    }
    // A body whose simulation ran away (a position or velocity no longer
    // finite) would make the whole scene unreadable: it stays out, and the
    // joints that hold it with it.
    written.erase(std::remove_if(written.begin(), written.end(),
                                 [binaryForm](const std::pair<PhysxObject*, uint64_t>& entry)
                                 {
                                     MemoryStream scratch;
                                     Writer probe(scratch, binaryForm);
                                     WriteActor(probe, entry.second, *entry.first->GetActor(), *entry.first);
                                     if (probe.Finite())
                                         return false;
                                     Log(("Physics serialization: the body of entity " +
                                          std::to_string(entry.first->GetEntity()) +
                                          " is left out, its state is not finite")
                                             .c_str(),
                                         VARN_SOURCE, __LINE__);
                                     return true;
                                 }),
                  written.end());
    Writer out(stream, binaryForm);
    out.Bytes(MAGIC, sizeof(MAGIC));
    if (!binaryForm)
        out.Bytes(" ", 1);
    out.U32(VERSION);
    for (const auto& entry : written)
        WriteActor(out, entry.second, *entry.first->GetActor(), *entry.first);
    // Joints whose bodies are all written; a joint to an excluded body stays out with it.
    for (const IntrusivePtr<PhysicsJoint>& held : m_joints)
    {
        const Bullet::Joint& joint = *static_cast<PhysxFixedJoint*>(held.get())->GetJoint();
        uint32_t ordinals[2] = {WORLD, WORLD};
        bool complete = joint.GetActor(0) != nullptr || joint.GetActor(1) != nullptr;
        for (uint32_t side = 0; side < 2; ++side)
        {
            const Bullet::Actor* actor = joint.GetActor(side);
            if (actor == nullptr)
                continue;
            const auto at =
                std::find_if(written.begin(), written.end(),
                             [actor](const auto& entry) { return entry.first->GetActor() == actor; });
            complete = complete && at != written.end();
            if (at != written.end())
                ordinals[side] = static_cast<uint32_t>(at - written.begin());
        }
        if (complete)
        {
            MemoryStream scratch;
            Writer probe(scratch, binaryForm);
            WriteJoint(probe, joint, ordinals);
            if (probe.Finite())
                WriteJoint(out, joint, ordinals);
            else
                Log("Physics serialization: a joint is left out, its frames are not finite", VARN_SOURCE,
                    __LINE__);
        }
    }
    out.Tag('E');
    if (!binaryForm)
        out.Bytes("\n", 1);
    UnlockRead();
    if (!out.Ok())
        Log("Physics serialization failed", VARN_SOURCE, __LINE__);
    return out.Ok();
}

bool PhysicsPhysx::Deserialize(IOStream& stream, bool binaryForm, Vector<PhysicsObject*>* created)
{
    if (m_scene == nullptr)
    {
        LogFault("Error : Physics scene doesn't exist", __LINE__);
        return false;
    }
    if (binaryForm && m_readBinary)
    {
        // The level's scene is read once; a second one would be laid over it.
        Log("Physics deserialization is may be called only once", VARN_SOURCE, __LINE__);
        return false;
    }
    const std::string data = ReadAll(stream);
    Reader in(data, binaryForm);
    char magic[4] = {};
    if (binaryForm)
        in.Bytes(magic, sizeof(magic));
    else
    {
        const std::string word = in.Word();
        if (word.size() == sizeof(magic))
            std::memcpy(magic, word.data(), sizeof(magic));
    }
    if (std::memcmp(magic, MAGIC, sizeof(MAGIC)) != 0 || in.U32() != VERSION)
        in.Fail();
    Vector<ActorData> actors;
    Vector<JointData> joints;
    bool ended = false;
    for (uint32_t records = 0; in.Ok() && !ended; ++records)
    {
        if (records > MOST_RECORDS)
            in.Fail();
        switch (in.Tag())
        {
        case 'A':
            actors.emplace_back();
            ReadActor(in, actors.back());
            break;
        case 'J':
            joints.emplace_back();
            ReadJoint(in, joints.back());
            break;
        case 'E':
            ended = true;
            break;
        default:
            in.Fail();
            break;
        }
    }
    for (const JointData& joint : joints)
    {
        for (uint32_t ordinal : joint.actors)
        {
            if (ordinal != WORLD && ordinal >= actors.size())
                in.Fail();
        }
    }
    if (!in.Ok() || !ended)
    {
        LogFault("Error : malformed physics scene stream", __LINE__);
        return false;
    }
    if (binaryForm)
        m_readBinary = true;

    LockWrite();
    // Every actor first: joints may have come before the actors they tie.
    Vector<PhysxObject*> made(actors.size(), nullptr);
    Vector<std::pair<uint64_t, PhysxObject*>> order;
    for (size_t i = 0; i < actors.size(); ++i)
    {
        std::unique_ptr<Bullet::Actor> actor = BuildActor(actors[i]);
        if (actor == nullptr)
        {
            LogFault("Error : a serialised physics body has no shape that can be made; left out", __LINE__);
            continue;
        }
        const bool sleeping = actors[i].sleeping != 0;
        m_scene->AddActor(*actor);
        if (sleeping && actor->IsDynamic())
            actor->PutToSleep();
        // The kind of body comes from the actor itself, whatever the stream says.
        uint8_t flags = actor->GetType() == Bullet::ActorType::STATIC ? PhysicsObject::CREATE_STATIC
                        : actor->IsKinematic()
                            ? (PhysicsObject::CREATE_DYNAMIC | PhysicsObject::CREATE_KINEMATIC)
                            : PhysicsObject::CREATE_DYNAMIC;
        flags |= actors[i].createFlags & PhysicsObject::CREATE_SLEEP_NOTIFIES;
        PhysxObject* object = CreateAndBookPhysxActor(std::move(actor), nullptr, &flags);
        if (object == nullptr)
            continue;
        object->SetEntity(static_cast<uint32_t>(actors[i].serialId >> 32));
        object->SetMaterialId(actors[i].materialId);
        made[i] = object;
        order.push_back({actors[i].serialId, object});
    }
    Vector<Bullet::Actor*> woken;
    for (const JointData& data : joints)
    {
        if (data.broken != 0)
        {
            LogFault("Error : a serialised joint is already broken; left out", __LINE__);
            continue;
        }
        if (data.kind != static_cast<uint8_t>(Bullet::JointKind::FIXED))
        {
            LogFault("Error : a serialised joint is not a fixed joint; left out", __LINE__);
            continue;
        }
        PhysxObject* objects[2] = {nullptr, nullptr};
        bool missing = false;
        for (uint32_t side = 0; side < 2; ++side)
        {
            if (data.actors[side] == WORLD)
                continue;
            objects[side] = made[data.actors[side]];
            missing = missing || objects[side] == nullptr;
        }
        Bullet::Actor* actor0 = objects[0] != nullptr ? objects[0]->GetActor() : nullptr;
        Bullet::Actor* actor1 = objects[1] != nullptr ? objects[1]->GetActor() : nullptr;
        if (missing || !Bullet::Joint::CanJoin(actor0, actor1))
        {
            LogFault("Error : a serialised joint lacks its bodies; left out", __LINE__);
            continue;
        }
        std::unique_ptr<Bullet::Joint> joint(
            new Bullet::Joint(Bullet::JointKind::FIXED, actor0, data.frames[0], actor1, data.frames[1]));
        joint->SetBreakForce(data.breakForce, data.breakTorque);
        RegisterJoint(new PhysxFixedJoint(objects[0], objects[1], std::move(joint)));
        for (Bullet::Actor* actor : {actor0, actor1})
        {
            if (actor != nullptr && actor->IsDynamic())
                woken.push_back(actor);
        }
    }
    for (Bullet::Actor* actor : woken)
        actor->WakeUp();
    UnlockWrite();

    if (created != nullptr)
    {
        // Each entity's chain in its order: the first object has the most followers.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b)
                         {
                             const uint32_t entityA = static_cast<uint32_t>(a.first >> 32);
                             const uint32_t entityB = static_cast<uint32_t>(b.first >> 32);
                             if (entityA != entityB)
                                 return entityA < entityB;
                             return static_cast<uint32_t>(a.first) > static_cast<uint32_t>(b.first);
                         });
        for (const auto& entry : order)
            created->push_back(entry.second);
    }
    return true;
}
} // namespace Varn
