// Helpers for the castor tests: run a call that must fail, and see what the report said.
#pragma once

#include "castor/matrix.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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
