#include "varn/compat/crash/CrashDump.h"

#include "varn/compat/crash/StackTrace.h"

#include <backtrace.h>
#include <elf.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Varn
{
namespace Compat
{
namespace
{
constexpr size_t MAX_MODULES = 512;
constexpr size_t MAX_BUILD_ID_BYTES = 32;

struct Module
{
    uintptr_t base;
    uintptr_t low;
    uintptr_t high;
    const char* name;
    unsigned char buildId[MAX_BUILD_ID_BYTES];
    size_t buildIdSize;
};

// One report at a time (the handler lets one thread in), so these are shared.
Module g_modules[MAX_MODULES];
size_t g_moduleCount = 0;
char g_executablePath[1024];

void IgnoreError(void*, const char*, int) {}

uintptr_t ContextPc(const void* context)
{
    if (context == nullptr)
        return 0;
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

struct FrameCollector
{
    uintptr_t* frames;
    size_t max;
    size_t count;
};

int OnSimpleFrame(void* data, uintptr_t pc)
{
    FrameCollector* collector = static_cast<FrameCollector*>(data);
    if (pc == 0 || pc == static_cast<uintptr_t>(-1))
        return 0;
    if (collector->count >= collector->max)
        return 1;
    collector->frames[collector->count++] = pc;
    return 0;
}

struct StackLine
{
    CrashText* out;
    uintptr_t pc;
    bool written;
};

void OnSymbol(void* data, uintptr_t, const char* symbolName, uintptr_t, uintptr_t)
{
    *static_cast<const char**>(data) = symbolName;
}

const char* SymbolName(uintptr_t pc)
{
    const char* name = nullptr;
    backtrace_syminfo(GetBacktraceState(), pc, OnSymbol, IgnoreError, &name);
    return name;
}

void WriteLine(CrashText& out, const char* file, int line, const char* function)
{
    out.Append(file != nullptr ? FileNameOf(file) : FILE_NAME_NOT_AVAILABLE)
        .Append(':')
        .AppendDecimal(line)
        .Append(" - ")
        .Append(function != nullptr ? function : FUNCTION_NAME_NOT_AVAILABLE)
        .Append('\n');
}

int OnFullFrame(void* data, uintptr_t pc, const char* file, int line, const char* function)
{
    StackLine* stackLine = static_cast<StackLine*>(data);
    WriteLine(*stackLine->out, file, line, function != nullptr ? function : SymbolName(pc));
    stackLine->written = true;
    return 0;
}

int OnModule(dl_phdr_info* info, size_t, void*)
{
    if (g_moduleCount >= MAX_MODULES)
        return 1;
    Module& module = g_modules[g_moduleCount];
    module.base = static_cast<uintptr_t>(info->dlpi_addr);
    module.low = UINTPTR_MAX;
    module.high = 0;
    module.name = info->dlpi_name;
    module.buildIdSize = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD)
        {
            const uintptr_t start = module.base + header.p_vaddr;
            if (start < module.low)
                module.low = start;
            if (start + header.p_memsz > module.high)
                module.high = start + header.p_memsz;
        }
        else if (header.p_type == PT_NOTE && module.buildIdSize == 0)
        {
            const unsigned char* note = reinterpret_cast<const unsigned char*>(module.base + header.p_vaddr);
            const unsigned char* end = note + header.p_memsz;
            while (note + sizeof(ElfW(Nhdr)) <= end)
            {
                const ElfW(Nhdr)* nhdr = reinterpret_cast<const ElfW(Nhdr)*>(note);
                const unsigned char* name = note + sizeof(ElfW(Nhdr));
                const unsigned char* desc = name + ((nhdr->n_namesz + 3) & ~3u);
                const unsigned char* next = desc + ((nhdr->n_descsz + 3) & ~3u);
                if (next > end)
                    break;
                if (nhdr->n_type == NT_GNU_BUILD_ID && nhdr->n_namesz == 4 &&
                    std::memcmp(name, "GNU", 4) == 0)
                {
                    const size_t size =
                        nhdr->n_descsz < MAX_BUILD_ID_BYTES ? nhdr->n_descsz : MAX_BUILD_ID_BYTES;
                    std::memcpy(module.buildId, desc, size);
                    module.buildIdSize = size;
                    break;
                }
                note = next;
            }
        }
    }
    ++g_moduleCount;
    return 0;
}

const char* ModuleName(const Module& module)
{
    if (module.name != nullptr && module.name[0] != '\0')
        return module.name;
    // The executable comes first in the loader's list, without a name.
    if (&module == &g_modules[0])
        return g_executablePath[0] != '\0' ? g_executablePath : "(executable)";
    return MODULE_NAME_NOT_AVAILABLE;
}

const Module* FindModule(uintptr_t pc)
{
    for (size_t i = 0; i < g_moduleCount; ++i)
    {
        if (pc >= g_modules[i].low && pc < g_modules[i].high)
            return &g_modules[i];
    }
    return nullptr;
}

void CollectModules()
{
    g_moduleCount = 0;
    const ssize_t length = readlink("/proc/self/exe", g_executablePath, sizeof(g_executablePath) - 1);
    g_executablePath[length > 0 ? length : 0] = '\0';
    dl_iterate_phdr(OnModule, nullptr);
}

void WriteRegisters(CrashText& out, const void* context)
{
    if (context == nullptr)
    {
        out.Append("(no context)\n");
        return;
    }
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    struct Register
    {
        const char* name;
        int index;
    };
    static const Register REGISTERS[] = {
        {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX},    {"rdx", REG_RDX},       {"rsi", REG_RSI},
        {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP},    {"r8", REG_R8},         {"r9", REG_R9},
        {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12},    {"r13", REG_R13},       {"r14", REG_R14},
        {"r15", REG_R15}, {"rip", REG_RIP}, {"eflags", REG_EFL}, {"trapno", REG_TRAPNO}, {"err", REG_ERR},
    };
    int column = 0;
    for (const Register& reg : REGISTERS)
    {
        out.Append(reg.name).Append(' ').AppendHex(static_cast<uint64_t>(uc->uc_mcontext.gregs[reg.index]),
                                                   16);
        out.Append(++column % 4 == 0 ? '\n' : ' ');
    }
    if (column % 4 != 0)
        out.Append('\n');
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i)
    {
        out.Append('x').AppendDecimal(i).Append(' ').AppendHex(uc->uc_mcontext.regs[i], 16);
        out.Append((i + 1) % 4 == 0 ? '\n' : ' ');
    }
    out.Append("sp ").AppendHex(uc->uc_mcontext.sp, 16).Append(" pc ").AppendHex(uc->uc_mcontext.pc, 16);
    out.Append(" pstate ").AppendHex(uc->uc_mcontext.pstate, 16).Append('\n');
#else
    (void)uc;
    out.Append("(registers not available)\n");
#endif
}
} // namespace

const char* SignalName(int32_t signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return nullptr;
    }
}

__attribute__((noinline)) size_t CollectCrashFrames(const ExceptionPointers* pointers, uintptr_t* frames,
                                                    size_t maxFrames)
{
    FrameCollector collector = {frames, maxFrames, 0};
    backtrace_state* state = GetBacktraceState();
    if (state == nullptr)
        return 0;
    // Frame 0 is this function.
    backtrace_simple(state, 1, OnSimpleFrame, IgnoreError, &collector);

    // The walk started in the handler and went through the signal frame; the
    // report starts at the faulting instruction (the walk gives it as it is:
    // an interrupted frame's address is not a return address).
    const uintptr_t pc = pointers != nullptr ? ContextPc(pointers->context) : 0;
    if (pc != 0)
    {
        for (size_t i = 0; i < collector.count; ++i)
        {
            if (frames[i] == pc)
            {
                for (size_t j = i; j < collector.count; ++j)
                    frames[j - i] = frames[j];
                collector.count -= i;
                break;
            }
        }
    }
    return collector.count;
}

void WriteStackText(const uintptr_t* frames, size_t count, CrashText& out)
{
    backtrace_state* state = GetBacktraceState();
    for (size_t i = 0; i < count; ++i)
    {
        StackLine line = {&out, frames[i], false};
        if (state != nullptr)
            backtrace_pcinfo(state, frames[i], OnFullFrame, IgnoreError, &line);
        // No debug information for the frame: the symbol table's name.
        if (!line.written)
            WriteLine(out, nullptr, 0, state != nullptr ? SymbolName(frames[i]) : nullptr);
    }
}

bool WriteCrashDump(int fd, const ExceptionPointers* pointers, const char* message)
{
    static uintptr_t frames[MAX_CRASH_FRAMES];
    static char buffer[4096];
    CrashText out(buffer, sizeof(buffer), fd);

    const size_t frameCount = CollectCrashFrames(pointers, frames, MAX_CRASH_FRAMES);
    CollectModules();

    out.Append("Crash report\n\n");
    if (pointers != nullptr)
    {
        const char* name = SignalName(pointers->signal);
        out.Append("Signal: ")
            .Append(name != nullptr ? name : "signal")
            .Append(" (")
            .AppendDecimal(pointers->signal);
        out.Append(")");
        if (pointers->info != nullptr)
        {
            out.Append(", code ").AppendDecimal(pointers->info->si_code);
            out.Append(", address ").AppendHex(reinterpret_cast<uintptr_t>(pointers->info->si_addr));
        }
        out.Append('\n');
    }
    char threadName[17] = {};
    prctl(PR_GET_NAME, threadName, 0, 0, 0);
    out.Append("Process: ").AppendDecimal(getpid()).Append(' ').Append(g_executablePath).Append('\n');
    out.Append("Thread: ").AppendDecimal(static_cast<int64_t>(syscall(SYS_gettid))).Append(" \"");
    out.Append(threadName).Append("\"\n");
    if (message != nullptr)
        out.Append('\n').Append(message).Append('\n');

    out.Append("\nRegisters:\n");
    WriteRegisters(out, pointers != nullptr ? pointers->context : nullptr);

    out.Append("\nStack:\n");
    WriteStackText(frames, frameCount, out);

    out.Append("\nAddresses:\n");
    for (size_t i = 0; i < frameCount; ++i)
    {
        out.Append('#').AppendDecimal(static_cast<int64_t>(i)).Append(' ').AppendHex(frames[i], 16);
        const Module* module = FindModule(frames[i]);
        if (module != nullptr)
            out.Append(' ').Append(ModuleName(*module)).Append(" + ").AppendHex(frames[i] - module->base);
        out.Append('\n');
    }

    out.Append("\nModules:\n");
    for (size_t i = 0; i < g_moduleCount; ++i)
    {
        const Module& module = g_modules[i];
        out.AppendHex(module.low, 16);
        out.Append('-').AppendHex(module.high, 16).Append(' ').Append(ModuleName(module));
        if (module.buildIdSize > 0)
        {
            out.Append(" build-id ");
            static const char HEX[] = "0123456789abcdef";
            for (size_t b = 0; b < module.buildIdSize; ++b)
                out.Append(HEX[module.buildId[b] >> 4]).Append(HEX[module.buildId[b] & 0xF]);
        }
        out.Append('\n');
    }
    const bool written = out.Flush();
    if (!written)
        errno = out.Error();
    return written;
}
} // namespace Compat
} // namespace Varn
