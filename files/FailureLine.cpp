#include "files/FailureLine.h"

namespace {

void AppendOctal(std::string& out, unsigned char byte)
{
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string EscapedControlCharacters(const std::string& text)
{
    static const char kLetters[] = "abtnvfr";  // for the bytes 7 to 13
    std::string out;
    out.reserve(text.size());
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte >= 7 && byte <= 13) {
            out += '\\';
            out += kLetters[byte - 7];
        } else if (byte < 0x20 || byte == 0x7f) {
            AppendOctal(out, byte);
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            AppendOctal(out, byte);
            AppendOctal(out, next);
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

std::string FailureLine(const std::string& path, const std::string& text)
{
    return EscapedControlCharacters(path + ": " + text);
}
