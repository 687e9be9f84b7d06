#include "varn/graphics/mesh/MeshLoader.h"

#include "varn/base/Errors.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/OgreFileCheck.h"

#include <OgreException.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <cstring>
#include <vector>

namespace Varn
{
namespace
{
void LogFailure(Mesh& mesh, const char* step, const Ogre::Exception& error)
{
    Log(("Mesh " + mesh.GetName() + " failed to " + step + ": " + error.getDescription().c_str()).c_str(),
        VARN_SOURCE, __LINE__);
    mesh.SetLoadFailed(true);
}

// Ogre's reader trusts the file: it is checked first, and so is the
// skeleton it names, which Ogre loads while it reads the mesh. False
// (logged, the mesh marked failed) when either is refused.
bool CheckFiles(Mesh& mesh, Ogre::Mesh& ogre)
{
    if (ogre.isPrepared() || ogre.isLoaded())
        return true;
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr || !groups->resourceExistsInAnyGroup(ogre.getName()))
        return true; // Ogre reports the missing file itself.
    Ogre::String group = ogre.getGroup();
    if (group == Ogre::RGN_AUTODETECT)
        group = groups->findGroupContainingResource(ogre.getName());
    std::string skeleton;
    if (!OgreFileCheck::CheckMeshResource(ogre.getName(), group, skeleton))
    {
        mesh.SetLoadFailed(true);
        return false;
    }
    if (skeleton.empty())
        return true;
    // Under the name Ogre will load it by.
    if (Ogre::MeshManager* meshes = Ogre::MeshManager::getSingletonPtr())
    {
        if (Ogre::MeshSerializerListener* listener = meshes->getListener())
            listener->processSkeletonName(&ogre, &skeleton);
    }
    Ogre::SkeletonManager* skeletons = Ogre::SkeletonManager::getSingletonPtr();
    if (skeletons == nullptr || !groups->resourceExists(group, skeleton))
        return true; // Ogre logs the missing skeleton and draws the mesh unskinned.
    Ogre::ResourcePtr loaded = skeletons->getResourceByName(skeleton, group);
    if ((loaded && loaded->isLoaded()) || OgreFileCheck::CheckSkeletonResource(skeleton, group))
        return true;
    Log(("Mesh " + mesh.GetName() + " refused: its skeleton " + skeleton.c_str() + " is refused").c_str(),
        VARN_SOURCE, __LINE__);
    mesh.SetLoadFailed(true);
    return false;
}
} // namespace

namespace
{
// Widens one vertex data's blend weights to FLOAT4 in a new buffer for their
// source: the bytes of every vertex are kept, the new weights are zero, and
// elements after the weights in that source move up by the added bytes.
void PadBlendWeightsOfVertexData(Ogre::VertexData* vertexData)
{
    if (vertexData == nullptr)
        return;
    Ogre::VertexDeclaration& declaration = *vertexData->vertexDeclaration;
    const Ogre::VertexElement* weights = declaration.findElementBySemantic(Ogre::VES_BLEND_WEIGHTS);
    if (weights == nullptr || Ogre::VertexElement::getBaseType(weights->getType()) != Ogre::VET_FLOAT1)
        return;
    const unsigned short count = Ogre::VertexElement::getTypeCount(weights->getType());
    if (count >= 4)
        return;
    const unsigned short source = weights->getSource();
    const Ogre::HardwareVertexBufferSharedPtr& old = vertexData->vertexBufferBinding->getBuffer(source);
    const size_t oldSize = old->getVertexSize();
    const size_t added = (4u - count) * sizeof(float);
    const size_t newSize = oldSize + added;
    const size_t weightsEnd = weights->getOffset() + count * sizeof(float);
    const size_t vertices = old->getNumVertices();

    std::vector<unsigned char> bytes(newSize * vertices, 0);
    const auto* from = static_cast<const unsigned char*>(old->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
    for (size_t v = 0; v < vertices; ++v)
    {
        const unsigned char* vertex = from + v * oldSize;
        unsigned char* to = bytes.data() + v * newSize;
        std::memcpy(to, vertex, weightsEnd);
        std::memcpy(to + weightsEnd + added, vertex + weightsEnd, oldSize - weightsEnd);
    }
    old->unlock();

    Ogre::HardwareVertexBufferSharedPtr padded = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        newSize, vertices, old->getUsage(), old->hasShadowBuffer());
    padded->writeData(0, bytes.size(), bytes.data(), true);

    unsigned short index = 0;
    for (const Ogre::VertexElement& element : declaration.getElements())
    {
        if (element.getSource() == source)
        {
            if (element.getSemantic() == Ogre::VES_BLEND_WEIGHTS)
                declaration.modifyElement(index, source, element.getOffset(), Ogre::VET_FLOAT4,
                                          Ogre::VES_BLEND_WEIGHTS, element.getIndex());
            else if (element.getOffset() >= weightsEnd)
                declaration.modifyElement(index, source, element.getOffset() + added, element.getType(),
                                          element.getSemantic(), element.getIndex());
        }
        ++index;
    }
    vertexData->vertexBufferBinding->setBinding(source, padded);
}
} // namespace

void PadBlendWeightsToFour(Ogre::Mesh& mesh)
{
    PadBlendWeightsOfVertexData(mesh.sharedVertexData);
    for (Ogre::SubMesh* subMesh : mesh.getSubMeshes())
    {
        if (!subMesh->useSharedVertices)
            PadBlendWeightsOfVertexData(subMesh->vertexData);
    }
}

MeshLoader::MeshLoader(int32_t loadMode) : ResourceLoader(loadMode, ReadLogSwitch()) {}

void MeshLoader::Prepare(IntrusivePtr<Resource> resource)
{
    // Every resource of the mesh manager is a Mesh.
    auto* mesh = static_cast<Mesh*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Ogre::MeshPtr& ogre = mesh->GetOgreResource())
    {
        if (!CheckFiles(*mesh, *ogre))
            return;
        try
        {
            ogre->prepare(false);
        }
        catch (const Ogre::Exception& error)
        {
            LogFailure(*mesh, "prepare", error);
            return;
        }
    }
    mesh->CompleteStep(ResourceState::Preparing, ResourceState::Prepared);
}

void MeshLoader::Load(IntrusivePtr<Resource> resource)
{
    auto* mesh = static_cast<Mesh*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Ogre::MeshPtr& ogre = mesh->GetOgreResource())
    {
        // A refused file is not prepared: Ogre's load would read it itself.
        if (!CheckFiles(*mesh, *ogre))
            return;
        try
        {
            if (m_kind == KIND_WORKER)
                ogre->prepare(false);
            ogre->load(false);
            // Compiles the shared geometry's assignments and those of every
            // sub-mesh whose assignments are out of date.
            ogre->_updateCompiledBoneAssignments();
            PadBlendWeightsToFour(*ogre);
        }
        catch (const Ogre::Exception& error)
        {
            LogFailure(*mesh, "load", error);
            return;
        }
        mesh->ReadOgreMesh();
    }
    mesh->SetLoadFailed(false);
    VARN_CHECK_TEXT(mesh->CompleteStep(ResourceState::Loading, ResourceState::Loaded),
                    "SetResourceState( resource, ResourceState::RS_LOADED, ResourceState::RS_LOADING )",
                    __LINE__);
}

void MeshLoader::Unload(IntrusivePtr<Resource> resource)
{
    auto* mesh = static_cast<Mesh*>(resource.get());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const Ogre::MeshPtr& ogre = mesh->GetOgreResource())
        ogre->unload();
    mesh->CompleteStep(ResourceState::Unloading, ResourceState::Unloaded);
}
} // namespace Varn
