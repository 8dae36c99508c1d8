/*
 * Hashes a resource name with the shared step and passes the hash to the generated table.
 */
#include "resources/BinaryData.h"

#include "resources/ResourceNames.h"
#include "resources/ResourceTable.h"

namespace BinaryData
{

const char* getNamedResource (const char* name, int& size) noexcept
{
    // Zeroed first, because findByHash leaves size alone on a miss.
    size = 0;
    if (name == nullptr || *name == '\0')
        return nullptr;
    std::uint32_t hash = 0;
    for (const char* c = name; *c != '\0'; ++c)
        hash = resourceHashStep (hash, *c);
    return detail::findByHash (hash, size);
}

} // namespace BinaryData
