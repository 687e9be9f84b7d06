#pragma once
// Console commands that change loaded materials while the game runs:
//   set_material_emissive   material r g b a
//   set_material_specular   material r g b a
//   set_material_gloss      material value
//   set_material_glow       material value
//   set_material_uniform    material parameter values...
//   set_material_uniform_vp material parameter values...
// They exist from program start. Numbers read as the C library's atof reads
// them (text that is no number is 0).
//
// Only the thread that owns Ogre may touch a material: a command reads its
// words on the console's thread and hands the change to the material command
// queue, which the rendering state serves while its render thread owns Ogre.
// A material that is not loaded, a pass without the program asked for, or a
// program without the named constant: nothing changes.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <functional>

namespace Varn
{
class Cmd;
}

namespace Tarvik
{
struct MaterialCommand
{
    enum class Kind : uint8_t
    {
        EMISSIVE,
        SPECULAR,
        GLOSS,
        GLOW,
        UNIFORM,
        UNIFORM_VP
    };
    Kind kind = Kind::EMISSIVE;
    Varn::UtfString material;
    // The constant's name (the uniform commands).
    Varn::UtfString parameter;
    // The numbers in word order: the colour, the single value, or up to
    // four values of a constant.
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t valueCount = 0;
    // The line's word count, command name included: the uniform commands'
    // form depends on it.
    uint32_t wordCount = 0;
};

// Reads the words of a command of that kind; false when the line has fewer
// words than the command's form reads.
bool ParseMaterialCommand(MaterialCommand::Kind kind, const Varn::Vector<Varn::UtfString>& words,
                          MaterialCommand& out);
// Carries the change out on the loaded material. The thread that owns Ogre only.
void ApplyMaterialCommand(const MaterialCommand& command);

// Runs its argument on the thread that owns Ogre, some time later.
using MaterialCommandQueue = std::function<void(std::function<void()>)>;
// Installs the queue the commands hand their changes to (empty: none; a
// change is then dropped and logged). Once this returns, no command is
// still handing a change to the previous queue. Any thread.
void SetMaterialCommandQueue(MaterialCommandQueue queue);
// Hands the change to that queue, for other console commands that change
// what the render thread draws with; false (the change dropped) when no
// queue is installed. Any thread.
bool QueueRenderThreadChange(std::function<void()> change);

// The console handlers, bound to their names at program start.
void SetMaterialEmissiveCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
void SetMaterialGlossCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
void SetMaterialGlowCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
void SetMaterialSpecularCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
void SetMaterialUniformCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
void SetMaterialUniformVpCommand(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
} // namespace Tarvik
