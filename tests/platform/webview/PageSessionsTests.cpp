#include "platform/webview/BridgeProtocol.h"
#include "platform/webview/PageSessions.h"

#include <gtest/gtest.h>

namespace
{
using namespace std::chrono_literals;
using ZK::bridge::PageSessions;

TEST (PageSessions, ACallersPageGetsItsCompletionEvenBeforeItsStreamOpens)
{
    PageSessions pages;
    const auto id = pages.open();
    EXPECT_TRUE (pages.send (id, "done"));
    pages.broadcast ("event"); // only pages with an open stream take events
    auto page = pages.attach (id);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (pages.attach (id), nullptr); // one stream per page
    std::vector<std::string> taken;
    ASSERT_TRUE (pages.takeMessages (*page, 0ms, taken));
    EXPECT_EQ (taken, std::vector<std::string>{"done"});
}

TEST (PageSessions, APageThatStopsReadingLosesWhatDoesNotFit)
{
    PageSessions pages;
    const auto id = pages.open();
    auto page = pages.attach (id);
    for (std::size_t i = 0; i < ZK::bridge::maxQueuedPerPage + 5; ++i)
        pages.broadcast (std::to_string (i));
    EXPECT_FALSE (pages.send (id, "late"));
    std::vector<std::string> taken;
    ASSERT_TRUE (pages.takeMessages (*page, 0ms, taken));
    ASSERT_EQ (taken.size(), ZK::bridge::maxQueuedPerPage);
    EXPECT_EQ (taken.back(), std::to_string (ZK::bridge::maxQueuedPerPage - 1));
}

TEST (PageSessions, ClosingEndsAWaitingStreamAndForgetsEveryPage)
{
    PageSessions pages;
    const auto id = pages.open();
    auto page = pages.attach (id);
    std::thread closer ([&] { pages.closeAll(); });
    std::vector<std::string> taken;
    EXPECT_FALSE (pages.takeMessages (*page, 10s, taken)); // returns at the close, not after 10 s
    closer.join();
    EXPECT_FALSE (pages.isKnown (id));
    EXPECT_TRUE (pages.open().empty());
}

} // namespace
