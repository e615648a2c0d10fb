#include "ThumbFixture.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

void ThumbFixture::TearDown()
{
    std::error_code ignored;
    fs::remove_all(dir.path().toStdString(), ignored);
}

std::string ThumbFixture::Photo(const std::string& name, const fixtures::JpegRecipe& recipe)
{
    return File(name, fixtures::MakeJpeg(recipe));
}

std::string ThumbFixture::File(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = Path(name);
    fs::create_directories(fs::path(path).parent_path());
    fixtures::WriteFileBytes(path, bytes);
    return path;
}

void ThumbFixture::Folder(const std::string& name)
{
    fs::create_directories(Path(name));
}

std::set<std::string> ThumbFixture::Listing() const
{
    std::set<std::string> names;
    const fs::path root = dir.path().toStdString();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // A link by its own name, not followed: it may lead nowhere, or back to itself.
        std::string name = entry.path().lexically_relative(root).string();
        if (!entry.is_symlink() && entry.is_directory())
            name += "/";
        names.insert(name);
    }
    return names;
}

std::pair<int, int> ThumbFixture::SizeOf(const std::string& path)
{
    const fixtures::Decoded decoded = fixtures::DecodeJpeg(fixtures::ReadFileBytes(path));
    return {decoded.width, decoded.height};
}

ThumbRun Thumb(const std::vector<std::string>& args, const std::string& input)
{
    ThumbCall call;
    call.args = args;
    call.input = input;
    return RunThumb(call);
}

bool IsSummary(const std::string& text, const std::string& head)
{
    if (text.compare(0, head.size(), head) != 0)
        return false;
    std::string::size_type i = head.size();
    const auto digits = [&] {
        const std::string::size_type start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (digits() == 0 || i >= text.size() || text[i++] != '.' || digits() != 1)
        return false;
    return text.compare(i, std::string::npos, " s\n") == 0;
}

fixtures::JpegRecipe DetailRecipe(int width, int height)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(width, height);
    recipe.quality = 98;
    recipe.pixel = [](int x, int y, std::uint8_t* rgb) {
        const unsigned h = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u;
        rgb[0] = static_cast<std::uint8_t>(h >> 7);
        rgb[1] = static_cast<std::uint8_t>(x * 3 + (h >> 13 & 31));
        rgb[2] = static_cast<std::uint8_t>(y * 5 + (h >> 19 & 31));
    };
    return recipe;
}

fixtures::JpegRecipe QuadrantsRecipe(int width, int height, fixtures::Coding coding)
{
    fixtures::JpegRecipe recipe = fixtures::Recipe(width, height, fixtures::Colour::YCbCr, coding);
    recipe.quality = 100;
    recipe.pixel = [width, height](int x, int y, std::uint8_t* rgb) {
        static const std::uint8_t kColours[4][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 220}, {240, 240, 240}};
        const std::uint8_t* c = kColours[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
        std::copy(c, c + 3, rgb);
    };
    return recipe;
}
