#include "varn/entity/component/SkeletonDescComp.h"

#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/graphics/Skeleton.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/Serializer.h"

namespace Varn
{
namespace
{
// The reports of this record name its own unit, with fixed line numbers.
constexpr const char* REPORT_SOURCE = "engine/varn/entity/component/SkeletonDescComp";
constexpr int32_t INVALID_HANDLE_LINE = 30;
constexpr int32_t NO_SUCH_SKELETON_LINE = 57;

using CompSerialization::IsBinary;
} // namespace

bool SkeletonDescComp::Serialize(Serializer* serializer, void* value, const char*, const TypeDesc*)
{
    uint32_t& handle = static_cast<SkeletonDescComp*>(value)->m_handle;
    if (serializer->IsReading())
        handle = 0;

    if (IsBinary(serializer))
    {
        IdString id(handle);
        if (!serializer->SerializeValue("handle", id))
            return false;
        handle = id.GetValue();
        return true;
    }

    // Without a skeleton manager no skeleton is known.
    SkeletonResourceManager* skeletons = SkeletonResourceManager::Instance();
    if (serializer->IsWriting())
    {
        UtfString name;
        IntrusivePtr<Skeleton> skeleton =
            skeletons != nullptr ? skeletons->FindSkeleton(handle) : IntrusivePtr<Skeleton>();
        if (skeleton.get() != nullptr)
            name = skeleton->GetName();
        else if (enable_logs)
        {
            UtfString message("Error : Invalid skeleton handle: ");
            message += IdString::GetString(handle);
            Log(message.c_str(), REPORT_SOURCE, INVALID_HANDLE_LINE);
        }
        return serializer->SerializeValue("name", name);
    }

    UtfString name;
    if (!serializer->SerializeValue("name", name))
        return false;
    if (name.empty())
        return true;
    IntrusivePtr<Skeleton> skeleton =
        skeletons != nullptr ? skeletons->FindSkeleton(IdString(name).GetValue()) : IntrusivePtr<Skeleton>();
    if (skeleton.get() != nullptr)
        handle = skeleton->GetHandle();
    else if (enable_logs)
    {
        UtfString message("Error : There is no such skeleton : ");
        message += name;
        Log(message.c_str(), REPORT_SOURCE, NO_SUCH_SKELETON_LINE);
    }
    return true;
}
} // namespace Varn
