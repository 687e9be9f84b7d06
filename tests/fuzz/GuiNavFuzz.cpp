// Navigation machines built from fuzzed GUI files ("navigation" with its
// nodes, graph and default, "shortcuts", node blocks of every kind) and
// driven by fuzzed input through the navigation stack: presses and releases
// of every GUI input from several devices, pointer moves, taps and the
// wheel, and screen code that enables, disables, activates and reselects
// nodes. The input is a GUI file, optionally followed by a line "%%" and the
// bytes that drive it (else the file's own bytes drive it). The machine's
// selection and hovered node must always be nodes of its own.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiNavStack.h"

namespace
{
const Varn::GuiInputDevice DEVICES[4] = {{0, 0}, {2, 0}, {1, 0}, {1, 1}};

// Counts what the machine tells it; it consumes Alter_2 to take part.
class Owner : public Varn::GuiNavMachineOwner
{
public:
    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice&) override { return code == 7; }
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override
    {
        if (item == nullptr || event >= Varn::GUI_NAV_EVENT_NONE)
            std::abort();
        ++m_events;
    }
    size_t m_events = 0;
};

bool Owns(const Varn::GuiNavMachine& machine, const Varn::GuiNavNode* node)
{
    if (node == nullptr)
        return true;
    for (const Varn::SharedPtr<Varn::GuiNavNode>& own : machine.GetNodes())
        if (own.get() == node)
            return true;
    return false;
}

Varn::GuiButtonNode* ButtonAt(const Varn::GuiNavMachine& machine, unsigned char pick)
{
    const auto& nodes = machine.GetNodes();
    if (nodes.empty())
        return nullptr;
    return dynamic_cast<Varn::GuiButtonNode*>(nodes[pick % nodes.size()].get());
}

void Drive(Varn::GuiScene& scene, Varn::GuiNavMachine& machine, const std::string& input)
{
    Varn::GuiManager& gui = *Varn::GuiManager::Instance();
    Varn::GuiNavStack& stack = gui.GetNavStack();
    Varn::GuiInputQueue& queue = *gui.GetInputQueue();
    Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
    // Bounded: at most 2048 steps of two bytes. Writing the scene's frame
    // costs far more than any other step, and after a few frames the
    // transforms change only where a step changed the items; later steps
    // hand the navigation the last frame's transforms.
    const size_t steps = std::min<size_t>(input.size() / 2, 2048);
    constexpr size_t MAX_FRAMES = 16;
    size_t frames = 0;
    for (size_t i = 0; i < steps; ++i)
    {
        const unsigned char op = static_cast<unsigned char>(input[2 * i]);
        const unsigned char arg = static_cast<unsigned char>(input[2 * i + 1]);
        switch (op % 10)
        {
        case 0:
        case 1:
        case 2:
            queue.PushButton(static_cast<Varn::GuiInputCode>(arg % 14), DEVICES[(op >> 4) % 4],
                             (op & 8) == 0);
            break;
        case 3:
            queue.PushPointer((arg & 15) / 15.0f, (arg >> 4) / 15.0f);
            break;
        case 4:
            queue.PushWheel(static_cast<int16_t>(static_cast<int8_t>(arg)));
            break;
        case 5:
            if (Varn::GuiButtonNode* button = ButtonAt(machine, arg))
                button->SetEnabled((op & 16) != 0);
            break;
        case 6:
            if (Varn::GuiButtonNode* button = ButtonAt(machine, arg))
                button->SetActive((op & 16) != 0);
            break;
        case 7:
            if ((op & 16) != 0)
                machine.Reselect();
            else
                machine.SetActive((arg & 1) != 0);
            break;
        case 8:
            machine.ClearInputDevices();
            for (int d = 0; d < 4; ++d)
                if ((arg >> d) & 1)
                    machine.AddInputDevice(DEVICES[d]);
            stack.Push(&machine, static_cast<float>(op >> 4));
            break;
        default:
            if (frames < MAX_FRAMES)
            {
                ++frames;
                state.Reset();
                scene.Update(1.0f / 30.0f, state);
            }
            stack.ProcessInput(&machine, scene.GetLastTransforms());
            break;
        }
        if (!Owns(machine, machine.GetSelectedNode()) || !Owns(machine, machine.GetHoveredNode()))
            std::abort();
    }
    state.Reset();
    scene.Update(1.0f / 30.0f, state);
    stack.ProcessInput(&machine, scene.GetLastTransforms());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find("\n%%\n");
    const std::string file = split == std::string::npos ? text : text.substr(0, split);
    const std::string drive = split == std::string::npos ? text : text.substr(split + 4);
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(file.data()), file.size()))
        return 0;
    Varn::GuiManager::CreateInstance();
    {
        Varn::GuiDatabase& database = *Varn::GuiDatabase::Instance();
        const Varn::UtfString name = database.LoadFromStream(stream);
        Varn::GuiScene scene(true);
        scene.SetScreenSize(Varn::Math::Vector2<float>(1280.0f, 720.0f));
        const auto* root = !name.empty() && database.HasDefinition(name)
                               ? dynamic_cast<const Varn::GuiRootGroupDef*>(database.GetDefinition(name))
                               : nullptr;
        Varn::GuiGroup* group = root != nullptr ? scene.CreateInstance(*root, "fuzz", nullptr) : nullptr;
        if (group != nullptr)
        {
            Owner owner;
            Varn::GuiNavMachine machine(root->GetNavigation(), root->GetShortcuts(), *group, owner);
            machine.RefreshNodes();
            machine.SetActive(true);
            Varn::GuiManager::Instance()->GetNavStack().Push(&machine, 0.0f);
            Drive(scene, machine, drive);
            Varn::GuiManager::Instance()->GetNavStack().Remove(&machine);
        }
    }
    Varn::GuiManager::DestroyInstance();
    return 0;
}
