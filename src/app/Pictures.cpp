#include "Pictures.h"

namespace {

#include "glyphs/check.xpm"
#include "glyphs/cross.xpm"
#include "glyphs/run.xpm"
#include "icons/padlock-transparent.xpm"
#include "icons/padlock.xpm"

struct NamedPicture {
    std::string_view name;
    const char* const* data;
};

constexpr NamedPicture pictures[] = {
    {"glyphs/check.xpm", check_xpm},
    {"glyphs/cross.xpm", cross_xpm},
    {"glyphs/run.xpm", run_xpm},
    {"icons/padlock.xpm", padlock_xpm},
    {"icons/padlock-transparent.xpm", padlock_transparent_xpm},
};

} // namespace

const char* const* Picture(std::string_view name)
{
    for (const NamedPicture& picture : pictures) {
        if (picture.name == name)
            return picture.data;
    }
    return nullptr;
}
