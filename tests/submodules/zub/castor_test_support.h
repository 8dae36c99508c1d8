// Helpers for the castor tests: run a call that must fail, and see what the report said.
#pragma once

#include "castor/matrix.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct CastorFailure
{
    std::string function;
    std::string message;
    std::string report; // what went to standard output
};

// Runs f, which must end in the castor error report; returns what it reported.
inline CastorFailure expectCastorFailure (const std::function<void()>& f)
{
    CastorFailure failure;
    testing::internal::CaptureStdout();
    try
    {
        f();
        ADD_FAILURE() << "expected a castor error report";
    }
    catch (const castor::exception& e)
    {
        failure.function = e.function();
        failure.message = e.what();
    }
    failure.report = testing::internal::GetCapturedStdout();
    return failure;
}

// The ".bino" bytes of an HRIR set: header {rate, Ndir, L, M} as given (it may lie), directions, both
// ears, table and, when given, the flag.
inline std::string hrirSetBytes (std::array<std::int32_t, 4> header, const std::vector<float>& azimuth,
                                 const std::vector<float>& elevation, const std::vector<float>& left,
                                 const std::vector<float>& right, const std::vector<std::int32_t>& table,
                                 std::optional<std::int32_t> flag = 0)
{
    std::string out;
    auto put = [&out] (auto v) { out.append (reinterpret_cast<const char*> (&v), 4); };
    for (std::int32_t v : header)
        put (v);
    for (const auto* floats : {&azimuth, &elevation, &left, &right})
        for (float v : *floats)
            put (v);
    for (std::int32_t v : table)
        put (v);
    if (flag)
        put (*flag);
    return out;
}
