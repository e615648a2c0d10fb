/*
 * Reads window-description text into a FormObject tree by recursive descent. Document reads one
 * root Object and then allows nothing but blanks. Object reads a header, then properties and
 * nested objects until "end". Value picks a value's kind from its first character. One position
 * and one line counter are shared by every step, and only SkipBlanks advances the line, so each
 * error reports the line the reader has reached.
 */
#include "vcl/FormDescription.h"

#include <cctype>

#include "base/Exceptions.h"
#include "base/HexDigit.h"

namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    FormObject Document()
    {
        FormObject root = Object();
        SkipBlanks();
        if (pos_ < text_.size())
            Fail("text after the last 'end'");
        return root;
    }

private:
    // Reports the current line, which is the line of the token that was just read or the one that
    // was expected.
    [[noreturn]] void Fail(const std::string& what) const { throw EFormDescriptionError(line_, what); }

    void SkipBlanks()
    {
        // The cast to unsigned char keeps isspace defined for bytes above 127.
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
            if (text_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
    }

    // Looks at the next non-blank character without consuming it; false at the end of the text.
    bool At(char c)
    {
        SkipBlanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    void Expect(char c)
    {
        if (!At(c))
            Fail(std::string("'") + c + "' expected");
        ++pos_;
    }

    static bool NameChar(char c, bool first)
    {
        // A name starts with a letter or an underscore; digits and dots may follow. So
        // "Picture.Data" and "Button1" are single names, while "1a" is not a name at all.
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
               (!first && (std::isdigit(static_cast<unsigned char>(c)) || c == '.'));
    }

    std::string Name()
    {
        SkipBlanks();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && NameChar(text_[pos_], pos_ == start))
            ++pos_;
        if (pos_ == start)
            Fail("name expected");
        return text_.substr(start, pos_ - start);
    }

    FormObject Object()
    {
        FormObject object;
        // The header is "object", then a name, a colon and a class name, in that order.
        if (Name() != "object")
            Fail("'object' expected");
        object.line = line_;
        object.name = Name();
        Expect(':');
        object.className = Name();
        for (;;) {
            // The position and the line are saved before Name skips blanks. When the word is
            // "object", both are restored, so the nested Object reads its own keyword and records
            // its own line. Without restoring line_, the skipped newlines would be counted twice.
            const std::size_t mark = pos_;
            const int markLine = line_;
            const std::string word = Name();
            if (word == "end")
                return object;
            if (word == "object") {
                pos_ = mark;
                line_ = markLine;
                object.children.push_back(Object());
                continue;
            }
            FormProperty property;
            property.name = word;
            // The property's line is the line of its name, because Name has already skipped the
            // blanks before it.
            property.line = line_;
            Expect('=');
            property.value = Value();
            object.properties.push_back(std::move(property));
        }
    }

    FormValue Value()
    {
        SkipBlanks();
        if (pos_ >= text_.size())
            Fail("value expected");
        FormValue value;
        const char c = text_[pos_];
        // The first character decides the kind: "'a'" is a string, "[...]" a set, "{...}" binary,
        // "-12" or "+3" or "7" an integer, and anything else an identifier. A character that
        // cannot start a name then fails in Name.
        if (c == '\'') {
            value.kind = FormValue::Kind::String;
            value.text = QuotedString();
        } else if (c == '[') {
            value.kind = FormValue::Kind::Set;
            ++pos_;
            // "[]" gives an empty set. Otherwise the names are separated by commas, with blanks
            // allowed around them.
            if (!At(']')) {
                value.set.push_back(Name());
                while (At(',')) {
                    ++pos_;
                    value.set.push_back(Name());
                }
            }
            Expect(']');
        } else if (c == '{') {
            value.kind = FormValue::Kind::Binary;
            ++pos_;
            value.bytes = HexBytes();
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
            value.kind = FormValue::Kind::Integer;
            value.integer = Integer();
        } else {
            value.kind = FormValue::Kind::Identifier;
            value.text = Name();
        }
        return value;
    }

    std::string QuotedString()
    {
        std::string result;
        ++pos_;
        for (;;) {
            // A string must close on its own line; a newline inside it fails.
            if (pos_ >= text_.size() || text_[pos_] == '\n')
                Fail("unterminated string");
            if (text_[pos_] == '\'') {
                // A doubled quote stands for one quote and does not end the string: 'it''s' reads
                // as it's.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                    result += '\'';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return result;
            }
            result += text_[pos_++];
        }
    }

    long long Integer()
    {
        // The sign is consumed before the digits. A lone "-" or "+" fails with "digits expected".
        const bool negative = text_[pos_] == '-';
        if (text_[pos_] == '-' || text_[pos_] == '+')
            ++pos_;
        if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
            Fail("digits expected");
        long long value = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            value = value * 10 + (text_[pos_++] - '0');
            // The check runs after every digit, so the value never grows past 4294967295 before it
            // fails; "4294967296" fails on its last digit. The accepted range is therefore
            // ±4294967295.
            if (value > 0xffffffffLL)
                Fail("number out of range");
        }
        return negative ? -value : value;
    }

    std::vector<std::uint8_t> HexBytes()
    {
        std::vector<std::uint8_t> bytes;
        for (;;) {
            // Blanks and newlines may come between byte pairs, but not inside a pair.
            SkipBlanks();
            if (pos_ >= text_.size())
                Fail("unterminated binary data");
            if (text_[pos_] == '}') {
                ++pos_;
                return bytes;
            }
            // Each byte is two hexadecimal digits, high then low: "1f" gives 1 × 16 + 15 = 31. An
            // odd digit before "}" fails.
            const int high = HexDigitValue(text_[pos_]);
            const int low = pos_ + 1 < text_.size() ? HexDigitValue(text_[pos_ + 1]) : -1;
            if (high < 0 || low < 0)
                Fail("hexadecimal byte expected");
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
            pos_ += 2;
        }
    }

    const std::string& text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

FormObject ParseFormDescription(const std::string& text)
{
    // The parser keeps a reference to text, which lives until Document returns.
    return Parser(text).Document();
}
