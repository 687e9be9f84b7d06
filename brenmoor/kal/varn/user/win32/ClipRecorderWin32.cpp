#include "varn/user/win32/ClipRecorderWin32.h"
#include "varn/container/Map.h"

#include <algorithm>

#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
void LogRecorderLine(const UtfString& text, int32_t line)
{
    if (enable_logs)
        Log(text.c_str(), VARN_SOURCE, line);
}

void ReplaceAll(UtfString& text, const char* from, const char* to)
{
    const size_t fromLength = std::strlen(from);
    const size_t toLength = std::strlen(to);
    for (size_t at = text.find(from); at != UtfString::npos; at = text.find(from, at + toLength))
        text.replace(at, fromLength, to);
}

void LogVersions(const HighlightsSdk::CreateResult& result)
{
    LogRecorderLine("PC is running GFE version " + result.installedVersion, __LINE__);
    LogRecorderLine(
        UtfString::Format("PC is running GfeSDK version %u.%u", result.versionMajor, result.versionMinor),
        __LINE__);
}
} // namespace

UtfString HighlightsSdk::CodeName(int32_t code)
{
    if (code == HIGHLIGHTS_SUCCESS)
        return UtfString("NVGSDK_SUCCESS");
    if (code == HIGHLIGHTS_NOT_AVAILABLE)
        return UtfString("not available");
    return UtfString::Format("%d", static_cast<int>(code));
}

ClipRecorderSessionWin32::ClipRecorderSessionWin32(const UtfString& name, ClipRecorderWin32* recorder)
    : m_name(name), m_open(false), m_retries(0), m_recorder(recorder)
{
}

void ClipRecorderSessionWin32::OpenGroup()
{
    if (IsOpen() || !m_recorder->HasHighlights())
        return;
    Map<UtfString, UtfString> descriptions;
    descriptions["en-US"] = m_name;
    m_recorder->m_sdk->OpenGroup(
        m_name, descriptions,
        [this](int32_t code)
        {
            LogRecorderLine(UtfString::Format("NVGSDK_Highlights_OpenGroupAsync status %d", code), __LINE__);
            if (code < 0 && m_retries.load() < MAX_RETRIES)
            {
                ++m_retries;
                OpenGroup();
            }
            else if (code >= 0)
            {
                m_open.store(true);
                m_retries.store(0);
            }
        });
}

void ClipRecorderSessionWin32::CloseGroup(bool showSummary)
{
    if (!IsOpen() || !m_recorder->HasHighlights())
        return;
    m_recorder->m_sdk->CloseGroup(
        m_name, false,
        [this, showSummary](int32_t code)
        {
            LogRecorderLine(UtfString::Format("NVGSDK_Highlights_CloseGroupAsync status %d", code), __LINE__);
            if (showSummary)
                OpenSummary();
            else
            {
                m_open.store(false);
                m_retries.store(0);
            }
        });
}

void ClipRecorderSessionWin32::OpenSummary()
{
    if (!IsOpen() || !m_recorder->HasHighlights())
        return;
    m_recorder->m_sdk->OpenSummary(m_name, 0, 0,
                                   [this](int32_t /*code*/)
                                   {
                                       m_open.store(false);
                                       m_retries.store(0);
                                   });
}

void ClipRecorderSessionWin32::SetVideoHighlight(const UtfString& highlightId, int32_t secondsBefore,
                                                 int32_t secondsAfter)
{
    if (!IsOpen() || !m_recorder->HasHighlights())
        return;
    m_recorder->m_sdk->SetVideoHighlight(
        highlightId, m_name, -secondsBefore * 1000, secondsAfter * 1000,
        [](int32_t code)
        {
            LogRecorderLine(UtfString::Format("NVGSDK_Highlights_SetVideoHighlightAsync status %d", code),
                            __LINE__);
        });
}

ClipRecorderWin32::ClipRecorderWin32(const ApplicationDesc& desc)
    : ClipRecorderWin32(desc, MakeUnique<HighlightsSdkNone>())
{
}

ClipRecorderWin32::ClipRecorderWin32(const ApplicationDesc& desc, UniquePtr<HighlightsSdk> sdk)
    : m_sdk(std::move(sdk)), m_hasCore(false), m_hasHighlights(false), m_appName(CleanName(desc.m_name)),
      m_defaultLocale("en-US"), m_retries(0), m_sessions(16)
{
    m_sessions.max_load_factor(1.0f);
}

ClipRecorderWin32::~ClipRecorderWin32()
{
    m_hasHighlights.store(false);
    if (m_hasCore && m_sdk)
        m_sdk->Release();
    m_hasCore = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_waiting.clear();
    m_sessions.clear();
    m_definitions.clear();
}

UtfString ClipRecorderWin32::CleanName(const UtfString& name)
{
    UtfString cleaned = name;
    ReplaceAll(cleaned, "!", "");
    ReplaceAll(cleaned, ":", "_");
    ReplaceAll(cleaned, " ", "_");
    return cleaned;
}

uint32_t ClipRecorderWin32::TagBits(int32_t type)
{
    switch (type)
    {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    default:
        return 0;
    }
}

void ClipRecorderWin32::Init(const Vector<GameHighlight>& highlights)
{
    if (!m_sdk)
        return;
    const Vector<int32_t> scopes{0, 1, 2};
    const HighlightsSdk::CreateResult created = m_sdk->Create(m_appName, scopes);
    if (created.code < 0)
    {
        LogRecorderLine("Failure: " + HighlightsSdk::CodeName(created.code), __LINE__);
        if (created.code == HIGHLIGHTS_SDK_TOO_OLD)
        {
            LogRecorderLine(
                "This version of the SDK is too old to communicate with the user's SDK. We're never "
                "planning on "
                "this happening.",
                __LINE__);
            LogVersions(created);
        }
        else if (created.code == HIGHLIGHTS_INSTALLATION_TOO_OLD)
        {
            LogRecorderLine("The installed version of GFE is too old to continue. User must upgrade.",
                            __LINE__);
            LogVersions(created);
        }
        return;
    }
    LogRecorderLine("Success: " + HighlightsSdk::CodeName(created.code), __LINE__);
    LogVersions(created);
    if (created.code == HIGHLIGHTS_SDK_OUTDATED)
        LogRecorderLine(
            "Compatible, but this application should update to a more recent GfeSDK to get latest "
            "features/bugfixes",
            __LINE__);
    else if (created.code == HIGHLIGHTS_INSTALLATION_OUTDATED)
        LogRecorderLine("Compatible, but the user should update to the latest version of GFE.", __LINE__);
    m_hasCore = true;

    for (const GameHighlight& highlight : highlights)
    {
        HighlightDefinition definition;
        definition.id = highlight.id;
        definition.tags = TagBits(highlight.type);
        definition.significance = SIGNIFICANCE_VERY_GOOD;
        definition.names[m_defaultLocale] = highlight.id;
        m_definitions.push_back(std::move(definition));
    }

    Vector<int32_t> toAsk;
    for (int32_t scope = 0; scope < HIGHLIGHTS_SCOPE_COUNT; ++scope)
    {
        if (created.permissions[scope] == HIGHLIGHTS_PERMISSION_MUST_ASK)
            toAsk.push_back(scope);
    }
    if (toAsk.empty())
    {
        Configure();
        return;
    }
    m_sdk->RequestPermissions(
        toAsk,
        [this](int32_t code)
        {
            LogRecorderLine(UtfString::Format("NVGSDK_RequestPermissionsAsync status %d", code), __LINE__);
            if (code >= 0)
                Configure();
        });
}

void ClipRecorderWin32::Configure()
{
    if (!m_hasCore)
        return;
    m_hasHighlights.store(true);
    m_sdk->Configure(m_defaultLocale, m_definitions,
                     [this](int32_t code)
                     {
                         LogRecorderLine(
                             UtfString::Format("NVGSDK_Highlights_ConfigureAsync status %d", code), __LINE__);
                         if (code < 0 && m_retries.load() < MAX_RETRIES)
                         {
                             ++m_retries;
                             Configure();
                         }
                         else if (code >= 0)
                             m_retries.store(0);
                     });
}

ClipRecorderSession* ClipRecorderWin32::CreateSession(const UtfString& name)
{
    if (!m_hasCore)
        return nullptr;
    const UtfString cleaned = CleanName(name);
    const IdString key(cleaned);
    std::lock_guard<std::mutex> lock(m_mutex);
    UniquePtr<ClipRecorderSessionWin32>& session = m_sessions[key];
    if (!session)
        session = MakeUnique<ClipRecorderSessionWin32>(cleaned, this);
    return session.get();
}

void ClipRecorderWin32::ReleaseSession(const UtfString& name)
{
    const IdString key(CleanName(name));
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_sessions.find(key);
    if (found == m_sessions.end())
        return;
    ClipRecorderSessionWin32* session = found->second.get();
    if (std::find(m_waiting.begin(), m_waiting.end(), session) == m_waiting.end())
        m_waiting.push_back(session);
}

void ClipRecorderWin32::Update()
{
    if (!m_hasCore)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_waiting.begin(); it != m_waiting.end();)
    {
        ClipRecorderSessionWin32* session = *it;
        if (session->IsOpen())
        {
            ++it;
            continue;
        }
        it = m_waiting.erase(it);
        m_sessions.erase(IdString(session->GetName()));
    }
}

size_t ClipRecorderWin32::GetSessionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions.size();
}
} // namespace Varn
