#pragma once

namespace twv_test
{
// The sample rates the plug-in carries an HRIR set for, named here apart from the table the build makes
// the sets from (submodules/zub/HrirSets.txt), so that a rate dropped from that table fails the tests
// instead of leaving them fewer rates to check.
inline constexpr int carriedHrirRates[] = {44100, 48000, 88200, 96000, 192000};
} // namespace twv_test
