#pragma once

// External data handed to the adapter at construction: named blocks of bytes. This plug-in passes an
// empty one (the patch loads no external data).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace RNBO
{

class BinaryDataImpl
{
public:
    BinaryDataImpl() = default;
    void add (std::string name, std::vector<std::uint8_t> bytes)
    {
        blocks[std::move (name)] = std::move (bytes);
    }
    const std::vector<std::uint8_t>* find (const std::string& name) const
    {
        auto it = blocks.find (name);
        return it == blocks.end() ? nullptr : &it->second;
    }
    bool empty() const noexcept { return blocks.empty(); }
    std::size_t size() const noexcept { return blocks.size(); }

private:
    std::map<std::string, std::vector<std::uint8_t>> blocks;
};

} // namespace RNBO
