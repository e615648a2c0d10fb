#include "codec/JpegErrorManager.h"

#include <cstring>

#include <jerror.h>

#include "base/Exceptions.h"
#include "codec/JpegErrorNumbers.h"

namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

// Level -1 is a warning; the others are trace messages.
void KeepWarning(j_common_ptr cinfo, int level)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level >= 0)
        return;
    char text[JMSG_LENGTH_MAX];
    manager->standardFormat(cinfo, text);
    for (int i = 0; i < manager->warningCount; ++i)
        if (std::strcmp(manager->warnings[i], text) == 0)
            return;
    if (manager->warningCount < JpegErrorManager::kMaxWarnings)
        std::memcpy(manager->warnings[manager->warningCount++], text, sizeof text);
}

void IgnoreOutput(j_common_ptr) {}
void IgnoreFormat(j_common_ptr, char* buffer)
{
    buffer[0] = '\0';
}

// The standard formatter reads only the error manager of the object it is given.
std::string Formatted(const JpegErrorManager& manager)
{
    jpeg_common_struct common{};
    common.err = const_cast<jpeg_error_mgr*>(&manager.pub);
    char text[JMSG_LENGTH_MAX];
    manager.standardFormat(&common, text);
    return text;
}

}  // namespace

jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager)
{
    jpeg_error_mgr* pub = jpeg_std_error(&manager.pub);
    manager.standardFormat = pub->format_message;
    pub->error_exit = ErrorExit;
    pub->emit_message = KeepWarning;
    pub->output_message = IgnoreOutput;
    pub->format_message = IgnoreFormat;
    manager.memoryStreamFull = false;
    manager.warningCount = 0;
    return pub;
}

int CallJpeg(JpegErrorManager& manager, void (*step)(void* context), void* context)
{
    if (setjmp(manager.jump) != 0)
        return manager.pub.msg_code != 0 ? manager.pub.msg_code : -1;
    step(context);
    return 0;
}

void ThrowJpegError(const JpegErrorManager& manager, int messageCode)
{
    if (manager.memoryStreamFull)
        throw EMemoryStreamError();
    if (messageCode == JERR_OUT_OF_MEMORY)
        throw EOutOfMemory();
    throw EJPEG(ClassicJpegErrorNumber(messageCode), Formatted(manager));
}

std::vector<std::string> JpegWarnings(const JpegErrorManager& manager)
{
    return std::vector<std::string>(manager.warnings, manager.warnings + manager.warningCount);
}

std::string JpegMessageText(int messageCode)
{
    JpegErrorManager manager;
    InitJpegErrorManager(manager);
    manager.pub.msg_code = messageCode;
    return Formatted(manager);
}
