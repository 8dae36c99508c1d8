// The plug-in's own table: holds whatever the build registered, and never answers these names.
#include "resources/BinaryData.h"

#include <gtest/gtest.h>

namespace
{

TEST (PluginResourceTable, NullEmptyAndUnsupportedRateNamesAreNotFound)
{
    for (const char* name : {static_cast<const char*> (nullptr), "", "hrtf_vireo_hd_22050_bino"})
    {
        int size = 99;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name ? name : "(null)");
        EXPECT_EQ (size, 0);
    }
}

} // namespace
