/* Where the software rasteriser's time goes, pass by pass: a library that
 * tools/measure_draws.sh preloads into the game. It wraps the GL entry
 * points the renderer fetches through glXGetProcAddress(ARB): after every
 * draw (or, with DRAW_PROFILE_BY=target, at every change of the bound
 * framebuffer) it finishes the drawing and books the CPU time since the
 * last booking to the framebuffer and program in use. With llvmpipe on the
 * calling thread (LP_NUM_THREADS=0) the render thread's CPU time is the
 * drawing's own; with DRAW_PROFILE_CLOCK=process (rasteriser threads on)
 * it is the whole process's, other threads' work included.
 *
 * Programs are named by the uniforms their shaders declare, in order (the
 * sources arrive without their comments). The counts start with the frame
 * after ZENTAPH_FRAME_STATS_FILE appears (or the 50th frame when unset)
 * and are written to DRAW_PROFILE_OUT every 50 frames; a frame ends when
 * the window's framebuffer (0) is left. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef char GLchar;
typedef void *(*GetProc)(const unsigned char *);

#define GL_FRAMEBUFFER 0x8D40
#define GL_DRAW_FRAMEBUFFER 0x8CA9
#define GL_VIEWPORT 0x0BA2
#define MAX_OBJECTS 8192
#define MAX_ENTRIES 1024
#define NAME_LENGTH 96

static GetProc g_getProc;
static void (*g_finish)(void);
static void (*g_getIntegerv)(GLenum, GLint *);
static void (*g_bindFramebuffer)(GLenum, GLuint);
static void (*g_useProgram)(GLuint);
static void (*g_attachShader)(GLuint, GLuint);
static void (*g_shaderSource)(GLuint, GLsizei, const GLchar *const *, const GLint *);
static void (*g_drawArrays)(GLenum, GLint, GLsizei);
static void (*g_drawElements)(GLenum, GLsizei, GLenum, const void *);
static void (*g_drawElementsBaseVertex)(GLenum, GLsizei, GLenum, const void *, GLint);
static void (*g_drawRangeElements)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void *);
static void (*g_drawRangeElementsBaseVertex)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void *, GLint);
static void (*g_drawArraysInstanced)(GLenum, GLint, GLsizei, GLsizei);
static void (*g_drawElementsInstanced)(GLenum, GLsizei, GLenum, const void *, GLsizei);
static void (*g_drawElementsInstancedBaseVertex)(GLenum, GLsizei, GLenum, const void *, GLsizei, GLint);

static char g_shaderNames[MAX_OBJECTS][NAME_LENGTH];
static GLuint g_programShaders[MAX_OBJECTS][2];
static GLuint g_framebuffer, g_program;
static int g_bound, g_byTarget, g_started;
static long g_frames;
static double g_last;
static struct Entry
{
    GLuint framebuffer, program;
    GLint width, height;
    double ms;
    long count;
} g_entries[MAX_ENTRIES];
static int g_entryCount;

static double Now(void)
{
    static int clock = -1;
    struct timespec now;
    if (clock < 0)
    {
        const char *which = getenv("DRAW_PROFILE_CLOCK");
        clock = which != NULL && strcmp(which, "process") == 0 ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_THREAD_CPUTIME_ID;
    }
    clock_gettime(clock, &now);
    return (double)now.tv_sec * 1e3 + (double)now.tv_nsec / 1e6;
}

static void Book(void)
{
    g_finish();
    const double now = Now();
    GLint viewport[4] = {0, 0, 0, 0};
    g_getIntegerv(GL_VIEWPORT, viewport);
    const GLuint program = g_byTarget ? 0 : g_program;
    int i = 0;
    while (i < g_entryCount && !(g_entries[i].framebuffer == g_framebuffer && g_entries[i].program == program))
        ++i;
    if (i == g_entryCount && g_entryCount < MAX_ENTRIES)
    {
        g_entries[i].framebuffer = g_framebuffer;
        g_entries[i].program = program;
        ++g_entryCount;
    }
    if (i < g_entryCount)
    {
        g_entries[i].width = viewport[2];
        g_entries[i].height = viewport[3];
        g_entries[i].ms += now - g_last;
        ++g_entries[i].count;
    }
    g_last = Now();
}

static const char *ProgramName(GLuint program)
{
    static char name[2 * NAME_LENGTH + 4];
    name[0] = '\0';
    for (int i = 0; program < MAX_OBJECTS && i < 2; ++i)
    {
        const GLuint shader = g_programShaders[program][i];
        if (shader != 0 && shader < MAX_OBJECTS && g_shaderNames[shader][0] != '\0')
        {
            if (name[0] != '\0')
                strcat(name, " | ");
            strcat(name, g_shaderNames[shader]);
        }
    }
    return name;
}

static int ByTime(const void *a, const void *b)
{
    const double x = g_entries[*(const int *)a].ms, y = g_entries[*(const int *)b].ms;
    return x < y ? 1 : x > y ? -1 : 0;
}

static void Report(void)
{
    const char *path = getenv("DRAW_PROFILE_OUT");
    FILE *out = fopen(path != NULL ? path : "draw_profile.txt", "w");
    if (out == NULL)
        return;
    int order[MAX_ENTRIES];
    double total = 0.0;
    for (int i = 0; i < g_entryCount; ++i)
    {
        order[i] = i;
        total += g_entries[i].ms;
    }
    qsort(order, (size_t)g_entryCount, sizeof(order[0]), ByTime);
    fprintf(out, "%ld frames, %.1f ms CPU a frame\n", g_frames, total / (double)g_frames);
    fprintf(out, "%9s %6s %10s %7s %8s  %s\n", "ms/frame", "share", "target", "fb", "draws", "program");
    for (int k = 0; k < g_entryCount; ++k)
    {
        const struct Entry *e = &g_entries[order[k]];
        if (e->ms / (double)g_frames < 0.05)
            continue;
        char size[24];
        snprintf(size, sizeof(size), "%dx%d", e->width, e->height);
        fprintf(out, "%9.2f %5.1f%% %10s %7u %8.1f  %s\n", e->ms / (double)g_frames, 100.0 * e->ms / total, size,
                e->framebuffer, (double)e->count / (double)g_frames,
                g_byTarget ? "" : e->program == 0 ? "(after the last draw: clears, copies, the swap)" : ProgramName(e->program));
    }
    fclose(out);
}

static void EndFrame(void)
{
    ++g_frames;
    if (!g_started)
    {
        const char *window = getenv("ZENTAPH_FRAME_STATS_FILE");
        if (window != NULL && window[0] != '\0' ? access(window, F_OK) == 0 : g_frames == 50)
        {
            g_started = 1;
            g_frames = 0;
            for (int i = 0; i < g_entryCount; ++i)
            {
                g_entries[i].ms = 0.0;
                g_entries[i].count = 0;
            }
        }
        return;
    }
    if (g_frames % 50 == 0)
        Report();
}

static void BindFramebuffer(GLenum target, GLuint framebuffer)
{
    if ((target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER) && framebuffer != g_framebuffer)
    {
        if (g_bound)
        {
            const GLuint program = g_program;
            g_program = 0;
            Book();
            g_program = program;
            if (g_framebuffer == 0)
                EndFrame();
        }
        g_bound = 1;
        g_framebuffer = framebuffer;
    }
    g_bindFramebuffer(target, framebuffer);
}

static void UseProgram(GLuint program)
{
    g_program = program;
    g_useProgram(program);
}

static void AttachShader(GLuint program, GLuint shader)
{
    if (program < MAX_OBJECTS)
        g_programShaders[program][g_programShaders[program][0] == 0 ? 0 : 1] = shader;
    g_attachShader(program, shader);
}

static void ShaderSource(GLuint shader, GLsizei count, const GLchar *const *strings, const GLint *lengths)
{
    if (shader < MAX_OBJECTS)
    {
        char *name = g_shaderNames[shader];
        name[0] = '\0';
        for (GLsizei i = 0; i < count; ++i)
        {
            const char *at = strings[i];
            while ((at = strstr(at, "uniform ")) != NULL)
            {
                const char *end = strchr(at, ';');
                if (end == NULL)
                    break;
                const char *word = end;
                while (word > at && word[-1] != ' ')
                    --word;
                const size_t length = (size_t)(end - word);
                if (strlen(name) + length + 2 >= NAME_LENGTH)
                    break;
                if (name[0] != '\0')
                    strcat(name, ",");
                strncat(name, word, length);
                at = end;
            }
        }
    }
    g_shaderSource(shader, count, strings, lengths);
}

static void DrawArrays(GLenum m, GLint f, GLsizei c)
{
    g_drawArrays(m, f, c);
    if (!g_byTarget)
        Book();
}
static void DrawElements(GLenum m, GLsizei c, GLenum t, const void *i)
{
    g_drawElements(m, c, t, i);
    if (!g_byTarget)
        Book();
}
static void DrawElementsBaseVertex(GLenum m, GLsizei c, GLenum t, const void *i, GLint b)
{
    g_drawElementsBaseVertex(m, c, t, i, b);
    if (!g_byTarget)
        Book();
}
static void DrawRangeElements(GLenum m, GLuint s, GLuint e, GLsizei c, GLenum t, const void *i)
{
    g_drawRangeElements(m, s, e, c, t, i);
    if (!g_byTarget)
        Book();
}
static void DrawRangeElementsBaseVertex(GLenum m, GLuint s, GLuint e, GLsizei c, GLenum t, const void *i, GLint b)
{
    g_drawRangeElementsBaseVertex(m, s, e, c, t, i, b);
    if (!g_byTarget)
        Book();
}
static void DrawArraysInstanced(GLenum m, GLint f, GLsizei c, GLsizei n)
{
    g_drawArraysInstanced(m, f, c, n);
    if (!g_byTarget)
        Book();
}
static void DrawElementsInstanced(GLenum m, GLsizei c, GLenum t, const void *i, GLsizei n)
{
    g_drawElementsInstanced(m, c, t, i, n);
    if (!g_byTarget)
        Book();
}
static void DrawElementsInstancedBaseVertex(GLenum m, GLsizei c, GLenum t, const void *i, GLsizei n, GLint b)
{
    g_drawElementsInstancedBaseVertex(m, c, t, i, n, b);
    if (!g_byTarget)
        Book();
}

#define WRAP(NAME, REAL, OURS)                                                                                 \
    if (strcmp(name, NAME) == 0)                                                                               \
    {                                                                                                          \
        *(void **)&REAL = found;                                                                               \
        return (void *)OURS;                                                                                   \
    }

static void *Wrap(const unsigned char *asked, void *found)
{
    const char *name = (const char *)asked;
    if (found == NULL)
        return found;
    if (g_finish == NULL)
    {
        const char *by = getenv("DRAW_PROFILE_BY");
        g_byTarget = by != NULL && strcmp(by, "target") == 0;
        *(void **)&g_finish = g_getProc((const unsigned char *)"glFinish");
        *(void **)&g_getIntegerv = g_getProc((const unsigned char *)"glGetIntegerv");
    }
    WRAP("glBindFramebuffer", g_bindFramebuffer, BindFramebuffer)
    WRAP("glUseProgram", g_useProgram, UseProgram)
    WRAP("glAttachShader", g_attachShader, AttachShader)
    WRAP("glShaderSource", g_shaderSource, ShaderSource)
    WRAP("glDrawArrays", g_drawArrays, DrawArrays)
    WRAP("glDrawElements", g_drawElements, DrawElements)
    WRAP("glDrawElementsBaseVertex", g_drawElementsBaseVertex, DrawElementsBaseVertex)
    WRAP("glDrawRangeElements", g_drawRangeElements, DrawRangeElements)
    WRAP("glDrawRangeElementsBaseVertex", g_drawRangeElementsBaseVertex, DrawRangeElementsBaseVertex)
    WRAP("glDrawArraysInstanced", g_drawArraysInstanced, DrawArraysInstanced)
    WRAP("glDrawElementsInstanced", g_drawElementsInstanced, DrawElementsInstanced)
    WRAP("glDrawElementsInstancedBaseVertex", g_drawElementsInstancedBaseVertex, DrawElementsInstancedBaseVertex)
    return found;
}

void *glXGetProcAddress(const unsigned char *name)
{
    if (g_getProc == NULL)
        *(void **)&g_getProc = dlsym(RTLD_NEXT, "glXGetProcAddress");
    return Wrap(name, g_getProc(name));
}

void *glXGetProcAddressARB(const unsigned char *name)
{
    return glXGetProcAddress(name);
}
