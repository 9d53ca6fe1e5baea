// The framing autoset's entries of the measurement library. The autoset takes
// captures of its own, which is the acquisition session's work: it runs in the
// session library (sesFramingAutoset), and measAutoset and
// measAutosetCalibrated hand the call on to it. The session library links this
// one, so it is found at run time: the one already loaded, else the one
// beside this library (an installed tree, the Windows archive), else the
// build tree's.
#include <string>

#include <SDKVarnokDLL/sdk_session_framing.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using FramingEntry = decltype(&sesFramingAutoset);

// SDK_SESSION_FILE_NAME: the session library's file (its soname off Windows).
constexpr const char *kSessionFile = SDK_SESSION_FILE_NAME;
constexpr const char *kEntryName = "sesFramingAutoset";
// Beside this library, then where the build tree puts the session library.
constexpr const char *kSessionFolders[] = {"", "../session/"};

#if defined(_WIN32)
std::wstring Wide(const std::string &text) {
    return std::wstring(text.begin(), text.end());  // the names are ASCII
}

std::wstring OwnFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&measAutoset), &self))
        return {};
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring folder(path, n);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

FramingEntry Find() {
    HMODULE session = GetModuleHandleA(kSessionFile);
    const std::wstring own = OwnFolder();
    for (const char *folder : kSessionFolders) {
        if (session != nullptr || own.empty()) break;
        session = LoadLibraryW((own + Wide(folder) + Wide(kSessionFile)).c_str());
    }
    if (session == nullptr) session = LoadLibraryA(kSessionFile);
    if (session == nullptr) return nullptr;
    return reinterpret_cast<FramingEntry>(
        reinterpret_cast<void *>(GetProcAddress(session, kEntryName)));
}
#else
std::string OwnFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&measAutoset), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

FramingEntry Find() {
    void *session = dlopen(kSessionFile, RTLD_NOW | RTLD_NOLOAD);
    const std::string own = OwnFolder();
    for (const char *folder : kSessionFolders) {
        if (session != nullptr || own.empty()) break;
        session = dlopen((own + folder + kSessionFile).c_str(), RTLD_NOW);
    }
    if (session == nullptr) session = dlopen(kSessionFile, RTLD_NOW);
    if (session == nullptr) return nullptr;
    return reinterpret_cast<FramingEntry>(dlsym(session, kEntryName));
}
#endif

// Looked up once; the library stays loaded for the process.
FramingEntry Entry() {
    static const FramingEntry entry = Find();
    return entry;
}

}  // namespace

extern "C" {

MEAS_API const char *MEAS_CALL measFrameText(int32_t outcome) {
    switch (outcome) {
        case MEAS_FRAME_FRAMED: return "framed";
        case MEAS_FRAME_DISABLED: return "channel disabled";
        case MEAS_FRAME_NO_SIGNAL: return "no signal";
        case MEAS_FRAME_DC_ONLY: return "DC level only";
        case MEAS_FRAME_CLIPPED: return "clipped at every volts/div";
        case MEAS_FRAME_NO_PERIOD: return "no regular period";
        case MEAS_FRAME_OFF_CENTRE: return "offset beyond the position range, not centred";
        default: return "unknown outcome";
    }
}

MEAS_API int32_t MEAS_CALL measDefaultFrameOptions(MeasFrameOptions *options) {
    if (options == nullptr) return MEAS_ERROR_NULL_POINTER;
    *options = MeasFrameOptions{};
    options->useSdkSearch = 1;
    return MEAS_OK;
}

MEAS_API int32_t MEAS_CALL measAutoset(uint16_t device, ControlData *control, ChannelState *channels,
                                       const TriggerData *trigger, LevelData *levels, uint32_t offsetArg,
                                       const MeasFrameOptions *options, MeasFrameResult *result) {
    return measAutosetCalibrated(device, control, channels, trigger, levels, offsetArg, options, nullptr, result);
}

MEAS_API int32_t MEAS_CALL measAutosetCalibrated(uint16_t device, ControlData *control, ChannelState *channels,
                                                 const TriggerData *trigger, LevelData *levels,
                                                 uint32_t offsetArg, const MeasFrameOptions *options,
                                                 const uint16_t *gainWords, MeasFrameResult *result) {
    if (control == nullptr || channels == nullptr || trigger == nullptr || levels == nullptr)
        return MEAS_ERROR_NULL_POINTER;
    const FramingEntry entry = Entry();
    if (entry == nullptr) return MEAS_ERROR_UNAVAILABLE;
    return entry(device, control, channels, trigger, levels, offsetArg, options, gainWords, result);
}

}  // extern "C"
