#include "varn/gui/PopupManager.h"

namespace Varn
{
PopupParams::PopupParams() : PopupParams(UtfString(), UtfString(), -1, 1) {}

PopupParams::PopupParams(const UtfString& templateGui, const UtfString& content, int32_t id, int32_t buttons)
    : m_template(templateGui), m_content(content), m_result(MakeShared<PopupAsyncResult>()), m_id(id),
      m_buttons(buttons)
{
}
} // namespace Varn
