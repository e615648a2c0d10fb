#include "cli/JsonLines.h"

#include <unistd.h>

#include <cerrno>

namespace {

const char kHex[] = "0123456789abcdef";

// The length of the valid UTF-8 sequence at text[i], or 0: no overlong forms, no surrogates, nothing above
// U+10FFFF.
std::size_t Utf8Length(const std::string& text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    std::size_t length = 0;
    unsigned long lowest = 0;
    unsigned long code = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        lowest = 0x80;
        code = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        lowest = 0x800;
        code = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        code = first & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string JsonString(const std::string& bytes)
{
    std::string json = "\"";
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            json += "\\u00";
            json += kHex[c >> 4];
            json += kHex[c & 15];
        } else if (c >= 0x80) {
            const std::size_t length = Utf8Length(bytes, i);
            if (length > 0) {
                json.append(bytes, i, length);
                i += length;
                continue;
            }
            json += "\\udc";
            json += kHex[c >> 4];
            json += kHex[c & 15];
        } else {
            json += static_cast<char>(c);
        }
        ++i;
    }
    return json + "\"";
}

std::string JsonLine(const FileRecord& record)
{
    static const char* const statuses[] = {"made", "failed", "up-to-date", "failed-before"};
    const auto number = [](const std::optional<int>& value) { return value ? std::to_string(*value) : "null"; };
    std::string line = "{\"source\":" + JsonString(record.source);
    line += ",\"thumbnail\":" + (record.thumbnail ? JsonString(*record.thumbnail) : std::string("null"));
    if (record.size)
        line += ",\"size\":" + (record.size->box ? "\"" + record.size->Text() + "\"" : record.size->Text());
    line += ",\"status\":\"" + std::string(statuses[record.status]) + "\"";
    line += ",\"width\":" + number(record.width) + ",\"height\":" + number(record.height);
    if (record.status == FileRecord::Failed)
        line += ",\"error\":" + JsonString(record.error);
    line += ",\"warnings\":[";
    for (std::size_t i = 0; i < record.warnings.size(); ++i)
        line += (i > 0 ? "," : "") + JsonString(record.warnings[i]);
    return line + "]}\n";
}

void JsonLines::Write(const FileRecord& record)
{
    if (!enabled_)
        return;
    const std::string line = JsonLine(record);
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}
