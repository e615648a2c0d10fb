#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

// libjpeg is C: its error exit must not throw through its frames. The exit jumps back to the frame of
// CallJpeg, which returns the message code, and only then does C++ code raise the matching exception.
struct JpegErrorManager {
    jpeg_error_mgr pub;  // first, so that libjpeg's error pointer is also ours
    std::jmp_buf jump;
    // Set by our own data destination when its memory buffer cannot grow.
    bool memoryStreamFull;
    // libjpeg's own formatting, kept for the words of errors and warnings.
    void (*standardFormat)(j_common_ptr cinfo, char* buffer);
    // The different warnings met (corrupt data, premature end, ...), in libjpeg's words, as plain data since a
    // jump may leave any step; later ones beyond the room are dropped.
    static constexpr int kMaxWarnings = 4;
    char warnings[kMaxWarnings][JMSG_LENGTH_MAX];
    int warningCount;
};

// Fills the manager: error exit jumps back, warnings are kept in the manager for whoever wants to tell them
// (decoding goes on with libjpeg's own recovery either way), trace messages are dropped. Returns the pointer to
// store in the libjpeg object's err before jpeg_create_*.
jpeg_error_mgr* InitJpegErrorManager(JpegErrorManager& manager);

// Runs step(context) with the manager's jump target set. Returns 0, or the message code of libjpeg's error.
// step must keep no object with a destructor alive: a jump skips it.
int CallJpeg(JpegErrorManager& manager, void (*step)(void* context), void* context);

// Raises the exception for a failed CallJpeg: "Out of memory while expanding memory stream" for a full memory
// destination, "Out of memory" for an allocation that failed inside libjpeg, else EJPEG with the classic number.
[[noreturn]] void ThrowJpegError(const JpegErrorManager& manager, int messageCode);

// The warnings the manager kept, in libjpeg's words.
std::vector<std::string> JpegWarnings(const JpegErrorManager& manager);

// libjpeg's own words for a message code without parameters ("Arithmetic decoding not supported").
std::string JpegMessageText(int messageCode);
