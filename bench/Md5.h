#pragma once

#include <string>

// The MD5 digest of text in lower-case hex (RFC 1321): the desktop's thumbnail cache names each thumbnail by the
// digest of its photograph's URI.
std::string Md5Hex(const std::string& text);
