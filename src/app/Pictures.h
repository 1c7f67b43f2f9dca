#pragma once
// The form description's pictures, compiled in. XPM is C source, so the
// files are built into the program as they stand and Qt reads them from
// memory with its own XPM reader: no image plugin is loaded for them.

#include <string_view>

// The XPM data of a picture named as in the form description
// ("glyphs/check.xpm"), for QPixmap(const char* const[]); null for a name
// that is not one of them.
const char* const* Picture(std::string_view name);
