#include "varn/base/Errors.h"

namespace Varn
{
bool enable_logs = true;
bool show_assert_dialog = true;
bool show_crash_dialog = true;
}
