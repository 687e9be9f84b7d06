#pragma once
// The developer box: a modal box on the calling thread that shows a failed
// check (message, source file, stack trace) with an "Abort" button, or a
// plain information with an "Ok" button.
//
// With no display to show it on, the texts go to stderr and a failure box
// answers "crash": a failed check never goes on unseen.
#include "varn/UtfString.h"

#include <cstdint>

namespace Varn
{
class DeveloperBox
{
public:
    // Box kinds.
    static constexpr int32_t KIND_INFORMATION = 0;
    static constexpr int32_t KIND_FAILURE = 1;
    // Answers.
    static constexpr int32_t ANSWER_CRASH = 1;
    static constexpr int32_t ANSWER_CONTINUE = 2;
    // Button ids.
    static constexpr int32_t ID_ABORT = 205;
    static constexpr int32_t ID_OK = 206;

    // What one box shows. Message and trace have been through PrepareText.
    struct Record
    {
        UtfString caption;
        UtfString message;
        UtfString file;
        UtfString trace;
        int32_t kind = KIND_INFORMATION;
    };

    // Takes the place of the box (in tests): gets the texts as given to Show
    // and returns the answer.
    using TestHook = int32_t (*)(int32_t kind, const char* message, const char* trace, const char* file,
                                 int32_t line);

    // Shows the box and waits for its button. Null or empty texts leave their
    // section out; the line is not shown. A third box open on one thread is
    // not shown: it answers ANSWER_CRASH at once.
    static int32_t Show(int32_t kind, const char* message, const char* trace, const char* file, int32_t line);

    // Installs a hook (null removes it); returns the previous one.
    static TestHook SetTestHook(TestHook hook);

    // Wraps lines at 110 bytes (every line of the result ends with a line
    // break), names the running Lua chunk in place of the Lua virtual
    // machine's frames, and ends every line with "\r\n".
    static void PrepareText(UtfString& text);

    // The box's text: the "File:", "Message:" and "Trace:" sections that are
    // not empty, in that order.
    static UtfString BuildText(const Record& record);
};
} // namespace Varn
