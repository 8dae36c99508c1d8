#pragma once

// The committed JSON files, read from the source tree as the build embeds them.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace twvtest
{

inline std::string readPresetFile (std::string_view fileName)
{
    const std::string path = std::string (TWV_PRESETS_DIR) + "/" + std::string (fileName);
    std::ifstream in (path, std::ios::binary);
    if (!in)
        throw std::runtime_error ("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace twvtest
